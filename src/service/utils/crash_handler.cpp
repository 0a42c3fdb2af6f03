#include "utils/crash_handler.h"

#include <QDebug>
#include <QList>
#include <QString>

#include <csignal>
#include <cstring>
#include <string_view>

#include "app/build_config.h"
#include "foundation/assert.h"
#include "pellix/pellix.h"
#include "settings/config.h"
#include "settings/path_manager.h"
#include "utils/locale.h"
#include "utils/log_filters.h"

namespace Utils {

namespace {

constexpr const char* kEnvironment = "release";
constexpr const char* kVendor = "Rudiv";

// Set while the thread is inside the SDK's log call or passes on one of the SDK's own lines.
thread_local bool t_sdkOnStack = false;

std::uint32_t versionPart(const QList<QStringView>& parts, qsizetype index)
{
    bool ok = false;
    const unsigned long value = index < parts.size() ? parts[index].toULong(&ok, 10) : 0;
    if (!ok) {
        ::std_utils::assertFailed(::std_utils::assertStackTraceEnabled, "ok",
                                  boost::source_location("CrashHandlerUtils", __LINE__, "getVersionCode"),
                                  ::ui_utils::qtAssertHandler, "failed to convert a version part to a number");
        return 0;
    }
    return static_cast<std::uint32_t>(value % 100000u);
}

} // namespace

PellixLogSink::PellixLogSink(Writer writer)
    : m_writer(writer ? std::move(writer) : Writer([](const char* line) { pellix_log(line); }))
{
    formatter_ = Logger::makeRedactionChain();
}

bool PellixLogSink::enable() { return m_enabled.exchange(true); }

PellixLogSink::SdkLineScope::SdkLineScope()
    : m_previous(t_sdkOnStack)
{
    t_sdkOnStack = true;
}

PellixLogSink::SdkLineScope::~SdkLineScope() { t_sdkOnStack = m_previous; }

void PellixLogSink::sink_it_(const spdlog::details::log_msg& msg)
{
    if (!m_enabled.load(std::memory_order_acquire) || t_sdkOnStack) {
        return;
    }
    spdlog::memory_buf_t formatted;
    {
        std::lock_guard lock(m_formatMutex);
        formatter_->format(msg, formatted);
    }
    formatted.push_back('\0');
    const SdkLineScope scope;
    m_writer(formatted.data());
}

void PellixLogSink::set_pattern_(const std::string&)
{
    std::lock_guard lock(m_formatMutex);
    formatter_ = Logger::makeRedactionChain();
}

void PellixLogSink::set_formatter_(std::unique_ptr<spdlog::formatter>)
{
    std::lock_guard lock(m_formatMutex);
    formatter_ = Logger::makeRedactionChain();
}

CrashHandler::CrashHandler()
    : m_logSink(std::make_shared<PellixLogSink>())
{
}

CrashHandler& CrashHandler::instance()
{
    static CrashHandler handler;
    return handler;
}

void CrashHandler::init(const std::filesystem::path& workingFolder, const std::string& appToken, const std::string& appName,
                        const std::string& deviceId, const std::string& version, const std::string& environment,
                        const std::string& osName, std::uint32_t versionCode, bool reestablishCrashClient,
                        SdkLogCallback sdkLogCallback)
{
    pellix_enable_logging_to_callable(sdkLogCallback);
    pellix_init(appToken.c_str(), workingFolder.string().c_str());
    // Uploads connect directly, whatever the proxy variables of the environment say.
    pellix_set_proxy_info(1, nullptr, false, nullptr, nullptr);
    pellix_set_environment(environment.c_str());
    pellix_set_platform_info(version.c_str(), static_cast<int>(versionCode), appName.c_str(), kVendor, osName.c_str());
    pellix_set_key("device_id", deviceId.c_str());
    pellix_install_crash_handler();
    if (reestablishCrashClient) {
        pellix_hardfix_crashclient();
    }
    // What earlier runs left behind, such as the report of the last crash.
    pellix_upload_async();
    m_logSink->enable();
}

void CrashHandler::setUserId(const char* userId)
{
    if (!userId) {
        return;
    }
    pellix_set_key("user_id", userId);
    pellix_set_userid(userId);
}

bool CrashHandler::sendReport(const char* tag, const std::filesystem::path& report,
                              const std::map<std::string, std::string>& properties)
{
    for (const auto& [key, value] : properties) {
        pellix_set_user_sample_custom_property(key.c_str(), value.c_str());
    }
    if (pellix_collect_user_sample(report.string().c_str(), 0, 0, tag) == 0) {
        qWarning().noquote() << QString::fromStdString(
            fmt::format("CrashHandler: the reporting SDK did not store diagnostic report {} under tag {}", report.string(), tag));
        return false;
    }
    pellix_upload_async();
    qInfo().noquote() << QString::fromStdString(
        fmt::format("CrashHandler: Sent diagnostic report {} under tag {}", report.string(), tag));
    return true;
}

void CrashHandler::crash()
{
    qCritical() << "CrashHandler::crash() called";
    std::raise(SIGSEGV);
    // A handler that returned leaves the default action.
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    std::abort();
}

std::uint32_t getVersionCode(QStringView versionText)
{
    const QList<QStringView> parts = versionText.split(u'.');
    const std::uint32_t major = versionPart(parts, 0) % 100u;
    const std::uint32_t minor = versionPart(parts, 1) % 100u;
    const std::uint32_t build = versionPart(parts, 3);
    return major * 10000000u + minor * 100000u + build;
}

void initCrashHandler(CrashHandler& handler, const DesktopAppModels::PathManager& paths)
{
    const QStringView version = Config::appVersionExtended();
    handler.init(std::filesystem::path(paths.getPellixFolderPath().toStdString()),
                 Config::PellixApi::appToken().toString().toStdString(), Config::Ui::appName(), deviceId().toStdString(),
                 version.toString().toStdString(), kEnvironment, Config::device().toStdString(), getVersionCode(version), false,
                 &Detail::writeSdkLogLine);
}

namespace Detail {

void writeSdkLogLine(const char* line)
{
    if (!line) {
        return;
    }
    const PellixLogSink::SdkLineScope scope;
    const std::string_view text(line);
    std::string_view severity;
    const std::size_t first = text.find('[');
    const std::size_t second = first == std::string_view::npos ? first : text.find('[', first + 1);
    if (second != std::string_view::npos) {
        const std::size_t end = text.find(']', second + 1);
        if (end != std::string_view::npos) {
            severity = text.substr(second + 1, end - second - 1);
        }
    }
    const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (severity == "trace" || severity == "debug") {
        qDebug().noquote() << "[pellix]" << message;
    } else if (severity == "info") {
        qInfo().noquote() << "[pellix]" << message;
    } else if (severity == "warning") {
        qWarning().noquote() << "[pellix]" << message;
    } else if (severity == "error" || severity == "fatal") {
        qCritical().noquote() << "[pellix]" << message;
    } else {
        qWarning().noquote() << "[pellix(severity unknown)]: " << message;
    }
}

} // namespace Detail

} // namespace Utils
