#include "log_folder_sink.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <system_error>
#include <vector>

namespace Logger {
namespace {

struct LogFile {
    std::uint64_t number;
    std::filesystem::path path;
    std::uint64_t size;
};

std::vector<LogFile> listLogFiles(const std::filesystem::path& folder)
{
    std::vector<LogFile> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statError;
        if (!it->is_regular_file(statError))
            continue;
        const auto number = LogFolderSink::logFileNumber(it->path().filename().native());
        if (!number)
            continue;
        const auto size = it->file_size(statError);
        files.push_back({*number, it->path(), statError ? 0 : size});
    }
    std::sort(files.begin(), files.end(),
              [](const LogFile& a, const LogFile& b) { return a.number != b.number ? a.number < b.number : a.path < b.path; });
    return files;
}

} // namespace

LogFolderSink::LogFolderSink(std::filesystem::path folder, std::uint64_t maxFileSize, std::uint64_t maxTotalSize)
    : m_folder(std::move(folder))
    , m_maxFileSize(std::max<std::uint64_t>(maxFileSize, 1))
    , m_maxTotalSize(maxTotalSize)
{
    std::filesystem::create_directories(m_folder);
    const auto existing = listLogFiles(m_folder);
    m_number = existing.empty() ? 0 : existing.back().number;
    openNext();
}

std::optional<std::uint64_t> LogFolderSink::logFileNumber(std::string_view name)
{
    constexpr std::string_view prefix = "log_";
    constexpr std::string_view suffix = "].txt";
    if (!name.starts_with(prefix) || !name.ends_with(suffix))
        return std::nullopt;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc{} || end == first)
        return std::nullopt;
    const std::string_view rest(end, static_cast<std::size_t>(last - end));
    if (!rest.starts_with("_[") || rest.size() < 2 + suffix.size())
        return std::nullopt;
    return number;
}

std::filesystem::path LogFolderSink::currentFile()
{
    std::lock_guard lock(mutex_);
    return m_file.filename();
}

void LogFolderSink::openNext()
{
    ++m_number;
    const auto started = fmt::localtime(std::time(nullptr));
    const auto name = fmt::format("log_{}_[{:%Y-%m-%d_%H-%M-%S}_{}].txt", m_number, started, ::getpid());
    m_file.close();
    m_file.open((m_folder / name).native(), false);
    removeOldFiles();
}

void LogFolderSink::removeOldFiles()
{
    auto files = listLogFiles(m_folder);
    std::uint64_t total = 0;
    for (const auto& file : files)
        total += file.size;
    const std::filesystem::path current = m_file.filename();
    for (const auto& file : files) {
        if (total <= m_maxTotalSize)
            break;
        if (file.path == current)
            continue;
        std::error_code error;
        if (std::filesystem::remove(file.path, error))
            total -= file.size;
    }
}

void LogFolderSink::sink_it_(const spdlog::details::log_msg& msg)
{
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    if (m_file.size() > 0 && m_file.size() + formatted.size() > m_maxFileSize)
        openNext();
    m_file.write(formatted);
}

void LogFolderSink::flush_() { m_file.flush(); }

} // namespace Logger
