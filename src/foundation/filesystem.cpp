#include "foundation/filesystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gsl/narrow>

#include <algorithm>
#include <fstream>
#include <string>

#include "foundation/check_exception.h"
#include "foundation/identifiers.h"
#include "foundation/utf_utils.h"
#include "platform/logger.h"

namespace fs = std::filesystem;

namespace Utilities::Filesystem {

namespace {

constexpr std::string_view kAccessorCategory = "FsAccessor";

void logAccessorFailure(const char* function, std::string_view pattern, const std::error_code& error, const Path& path,
                        const Path* second = nullptr)
{
    if (!Logger::needWriteSeverity(Logger::Severity::Error)) {
        return;
    }
    std::u16string text = UtfUtils::toUtf16(fmt::format(fmt::runtime(pattern), error.message()));
    text += UtfUtils::toUtf16(path.native());
    if (second) {
        text += u" -> ";
        text += UtfUtils::toUtf16(second->native());
    }
    Logger::writeMessage(Logger::Severity::Error, kAccessorCategory, text, __FILE__, __LINE__, function);
}

void logMissingFile(const char* function, const Path& path)
{
    if (Logger::needWriteSeverity(Logger::Severity::Error)) {
        Logger::writeMessage(Logger::Severity::Error, kAccessorCategory,
                             u"Could not open file for reading, not exists; " + UtfUtils::toUtf16(path.native()), __FILE__,
                             __LINE__, function);
    }
}

void logFreeFunction(const char* function, std::string_view prefix, std::string_view description)
{
    if (Logger::needWriteSeverity(Logger::Severity::Error)) {
        Logger::writeMessage(Logger::Severity::Error, "Utilities::Filesystem", fmt::format("{}{}", prefix, description), __FILE__,
                             __LINE__, function);
    }
}

bool fileExists(const Path& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        logFreeFunction("fileExists", "Utilities::Filesystem",
                        fmt::format("Failed to check existance {}, with message {}", path.string(), error.message()));
        return false;
    }
    return fs::exists(status);
}

bool startsWithProcOrSys(const Path& path)
{
    const std::string& text = path.native();
    return text.rfind("/proc", 0) == 0 || text.rfind("/sys", 0) == 0;
}

// A descriptor that closes itself.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

bool copyToNewFile(const Path& from, const Path& to, std::error_code& error)
{
    const FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    // O_EXCL also refuses a link at the name, dangling or not.
    const FileDescriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (target.get() < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error.assign(errno, std::generic_category());
            ::unlink(to.c_str());
            return false;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(target.get(), buffer + written, static_cast<std::size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error.assign(errno, std::generic_category());
                ::unlink(to.c_str());
                return false;
            }
            written += put;
        }
    }
    error.clear();
    return true;
}

void FsAccessor::writeToFile(const Path& path, std::span<const char> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(bytes.data(), gsl::narrow<std::streamsize>(bytes.size()));
    }
}

Bytes FsAccessor::readFile(const Path& path)
{
    if (!exists(path)) {
        logMissingFile("readFile", path);
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::uint64_t size = 0;
    if (startsWithProcOrSys(path)) {
        // Such files report no useful size.
        size = gsl::narrow<std::uint64_t>(std::distance(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        in.clear();
        in.seekg(0);
    } else {
        size = getFileSize(path);
    }
    Bytes bytes(gsl::narrow<std::size_t>(size), '\0');
    in.read(bytes.data(), gsl::narrow<std::streamsize>(bytes.size()));
    return bytes;
}

Bytes FsAccessor::readFileEnd(const Path& path, std::uint64_t count)
{
    if (!exists(path)) {
        logMissingFile("readFileEnd", path);
        return {};
    }
    const auto wanted = gsl::narrow<std::int64_t>(count);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const std::int64_t size = in.tellg();
    const std::int64_t take = std::min(size, wanted);
    in.seekg(size - take);
    Bytes bytes(gsl::narrow<std::size_t>(take), '\0');
    in.read(bytes.data(), take);
    bytes.resize(gsl::narrow<std::size_t>(in.gcount()));
    return bytes;
}

void FsAccessor::deleteFile(const Path& path) noexcept
{
    std::error_code error;
    fs::remove(path, error);
    if (error) {
        logAccessorFailure("deleteFile", "Failed to delete file with message {}; ", error, path);
    }
}

void FsAccessor::deleteAll(const Path& path) noexcept
{
    std::error_code error;
    fs::remove_all(path, error);
    if (error) {
        logAccessorFailure("deleteAll", "Failed to delete path with message {}; ", error, path);
    }
}

void FsAccessor::createDirs(const Path& path) noexcept
{
    std::error_code error;
    fs::create_directories(path, error);
    if (error) {
        logAccessorFailure("createDirs", "Failed to create directories with message {}; ", error, path);
    }
}

std::vector<Path> FsAccessor::getDirContent(const Path& path) const
{
    std::error_code error;
    fs::recursive_directory_iterator it(path, error);
    if (error) {
        logAccessorFailure("getDirContent", "Failed get dir content with message {}; ", error, path);
        return {};
    }
    std::vector<Path> content;
    for (; it != fs::recursive_directory_iterator(); ++it) {
        content.push_back(it->path());
    }
    return content;
}

bool FsAccessor::exists(const Path& path) const noexcept
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
        logAccessorFailure("exists", "Failed to check existance with message {}; ", error, path);
        return false;
    }
    return fs::exists(status);
}

bool FsAccessor::tryMoveFile(const Path& from, const Path& to) noexcept
{
    try {
        fs::rename(from, to);
        return true;
    } catch (...) {
        if (Logger::needWriteSeverity(Logger::Severity::Error)) {
            Logger::writeMessage(Logger::Severity::Error, "FsAccessor::tryMoveFile", GetCurrentExceptionInfo(), __FILE__,
                                 __LINE__, "tryMoveFile");
        }
        return false;
    }
}

bool FsAccessor::moveFile(const Path& from, const Path& to) noexcept
{
    if (tryMoveFile(from, to)) {
        return true;
    }
    std::error_code error;
    if (!copyToNewFile(from, to, error)) {
        logAccessorFailure("moveFile", "Failed to move with message {}; ", error, from, &to);
        return false;
    }
    deleteFile(from);
    return true;
}

bool FsAccessor::copyFile(const Path& from, const Path& to) noexcept
{
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) {
        logAccessorFailure("copyFile", "Failed copy with message {}; ", error, from, &to);
        return false;
    }
    return true;
}

std::uint64_t FsAccessor::getFileSize(const Path& path) const noexcept
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        logAccessorFailure("getFileSize", "Failed to get file size with message {}; ", error, path);
        return 0;
    }
    return size;
}

fs::file_time_type FsAccessor::getFileTimestamp(const Path& path) const noexcept
{
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(path, error);
    if (error) {
        logAccessorFailure("getFileTimestamp", "Failed to get file timestamp with message {}; ", error, path);
        return {};
    }
    return time;
}

Path FsAccessor::tempFilePath(const Path& extension) const noexcept { return Filesystem::tempFilePath(extension); }

bool FsAccessor::isDirectory(const Path& path) const noexcept
{
    std::error_code error;
    const bool directory = fs::is_directory(path, error);
    if (error) {
        logAccessorFailure("isDirectory", "Failed to check is directory with message {}; ", error, path);
        return false;
    }
    return directory;
}

std::vector<fs::directory_entry> FsAccessor::entryList(const Path& path) const noexcept { return Filesystem::entryList(path); }

Path FsAccessor::tempDirPath() const noexcept
{
    std::error_code error;
    Path folder = fs::temp_directory_path(error);
    return error ? Path() : folder;
}

bool FsAccessor::isReadableFile(const Path& path) const noexcept { return Filesystem::isReadableFile(path); }

Path tempFolder()
{
    std::error_code error;
    Path folder = fs::temp_directory_path(error);
    if (error) {
        logFreeFunction("tempFolder", "Utilities::Filesystem: Failed to get temp file path, with message ", error.message());
        return {};
    }
    return folder;
}

Path tempFilePathFromId(std::string_view id, const Path& extension)
{
    try {
        Path path = tempFolder() / Path(id);
        if (!extension.empty()) {
            path.replace_extension(extension);
        }
        return path;
    } catch (...) {
        logFreeFunction("tempFilePathFromId", "Utilities::Filesystem: Failed to replace extension, with message ",
                        GetCurrentExceptionInfo());
        return {};
    }
}

Path tempFilePath(const Path& extension) { return tempFilePathFromId(generateUuid(), extension); }

Path copyToTempFile(const Path& source)
{
    const Path target = tempFilePath(source.extension());
    std::error_code error;
    if (target.empty() || !copyToNewFile(source, target, error)) {
        logFreeFunction("copyToTempFile", "Utilities::Filesystem: Failed to copy file to temp, with message ", error.message());
        return {};
    }
    return target;
}

std::uint64_t getFileSize(const Path& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        logFreeFunction("getFileSize", "Utilities::Filesystem: Failed to get size with message ", error.message());
        return 0;
    }
    return size;
}

bool moveFileAtomically(IFsAccessor& accessor, const Path& from, const Path& to)
{
    if (accessor.tryMoveFile(from, to)) {
        return true;
    }
    const Path staging = Path(to.native() + ".temporary");
    if (!accessor.moveFile(from, staging)) {
        // The source is still in place; the staging name holds at most a partial copy.
        accessor.deleteFile(staging);
        return false;
    }
    if (accessor.tryMoveFile(staging, to)) {
        return true;
    }
    // The content is only in the staging file now: it goes back where it came from.
    accessor.moveFile(staging, from);
    return false;
}

std::vector<fs::directory_entry> entryList(const Path& path) noexcept
{
    std::vector<fs::directory_entry> entries;
    try {
        std::error_code error;
        fs::directory_iterator it(path, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            entries.push_back(*it);
        }
    } catch (...) {
    }
    return entries;
}

std::vector<fs::directory_entry> filesList(const Path& path)
{
    std::vector<fs::directory_entry> files;
    for (const fs::directory_entry& entry : entryList(path)) {
        std::error_code error;
        fs::file_status status = entry.symlink_status(error);
        if (error || fs::is_symlink(status) || status.type() == fs::file_type::none) {
            status = fs::status(entry.path(), error);
            if (error && error != std::errc::no_such_file_or_directory) {
                throw fs::filesystem_error("filesList", entry.path(), error);
            }
        }
        if (fs::is_regular_file(status)) {
            files.push_back(entry);
        }
    }
    return files;
}

Path makeUniqueFilePath(const Path& path)
{
    if (!fileExists(path)) {
        return path;
    }
    const Path parent = path.parent_path();
    const std::string stem = path.stem().string();
    const std::string extension = path.extension().string();
    for (std::uint64_t number = 1;; ++number) {
        Path candidate = parent / fmt::format("{} ({}){}", stem, number, extension);
        if (!fileExists(candidate)) {
            return candidate;
        }
    }
}

bool isReadableFile(const Path& path) noexcept
{
    std::error_code error;
    return fs::exists(path, error) && !error;
}

} // namespace Utilities::Filesystem
