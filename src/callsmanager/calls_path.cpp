#include "calls_path.h"

#include <QCoreApplication>
#include <QString>

#include <fmt/format.h>

#include <string>
#include <system_error>

#include "foundation/check_exception.h"
#include "log.h"

namespace Calls::Native {

std::filesystem::path callsSDKPath(std::string_view name)
{
    if (QCoreApplication::instance() == nullptr) {
        throw Utilities::CheckException("Qt application is null");
    }
    return programPathIn(QCoreApplication::applicationDirPath().toStdU16String(), name);
}

std::filesystem::path programPathIn(std::u16string_view applicationDirectory, std::string_view name)
{
    return std::filesystem::path(applicationDirectory) / std::filesystem::path(fmt::format("{}/bin/{}", name, name));
}

std::filesystem::path callsBinaryPath(std::string_view name)
{
    const auto path = callsSDKPath(name);
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    if (error) {
        CALLS_LOG_PATH(Logger::Severity::Error, "CallsPath", "components/calls/native/src/calls_path", "callsBinaryPath",
                       fmt::format("binary path is invalid, error - {}; ", error.message()), path);
        return {};
    }
    return canonical;
}

} // namespace Calls::Native
