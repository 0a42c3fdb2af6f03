#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

// File work of the messenger components: an accessor that a substitute can stand in for, and free
// functions for temporary files, unique names, listings and an atomic move. Failures come back as
// fallback results (false, 0, an empty path or vector) with a log line, not as exceptions, unless
// an operation says it may throw.
namespace Utilities::Filesystem {

using Path = std::filesystem::path;
using Bytes = std::vector<char>;

class IFsAccessor {
public:
    virtual ~IFsAccessor() = default;

    // Creates or truncates the file; a file that cannot be opened is silently not written.
    virtual void writeToFile(const Path& path, std::span<const char> bytes) = 0;
    virtual Bytes readFile(const Path& path) = 0;
    // The last `count` bytes, or the whole of a shorter file.
    virtual Bytes readFileEnd(const Path& path, std::uint64_t count) = 0;
    virtual void deleteFile(const Path& path) noexcept = 0;
    virtual void deleteAll(const Path& path) noexcept = 0;
    virtual void createDirs(const Path& path) noexcept = 0;
    // Every entry below the folder, folders too, depth first; links to folders are not followed.
    virtual std::vector<Path> getDirContent(const Path& path) const = 0;
    virtual bool exists(const Path& path) const noexcept = 0;
    // One rename, which replaces a file at `to`.
    virtual bool tryMoveFile(const Path& from, const Path& to) noexcept = 0;
    // A rename, else a copy that never overwrites followed by deleting `from`.
    virtual bool moveFile(const Path& from, const Path& to) noexcept = 0;
    // Overwrites `to`.
    virtual bool copyFile(const Path& from, const Path& to) noexcept = 0;
    virtual std::uint64_t getFileSize(const Path& path) const noexcept = 0;
    virtual std::filesystem::file_time_type getFileTimestamp(const Path& path) const noexcept = 0;
    virtual Path tempFilePath(const Path& extension) const noexcept = 0;
    virtual bool isDirectory(const Path& path) const noexcept = 0;
    virtual std::vector<std::filesystem::directory_entry> entryList(const Path& path) const noexcept = 0;
    virtual Path tempDirPath() const noexcept = 0;
    virtual bool isReadableFile(const Path& path) const noexcept = 0;
};

class FsAccessor final : public IFsAccessor {
public:
    void writeToFile(const Path& path, std::span<const char> bytes) override;
    Bytes readFile(const Path& path) override;
    Bytes readFileEnd(const Path& path, std::uint64_t count) override;
    void deleteFile(const Path& path) noexcept override;
    void deleteAll(const Path& path) noexcept override;
    void createDirs(const Path& path) noexcept override;
    std::vector<Path> getDirContent(const Path& path) const override;
    bool exists(const Path& path) const noexcept override;
    bool tryMoveFile(const Path& from, const Path& to) noexcept override;
    bool moveFile(const Path& from, const Path& to) noexcept override;
    bool copyFile(const Path& from, const Path& to) noexcept override;
    std::uint64_t getFileSize(const Path& path) const noexcept override;
    std::filesystem::file_time_type getFileTimestamp(const Path& path) const noexcept override;
    Path tempFilePath(const Path& extension) const noexcept override;
    bool isDirectory(const Path& path) const noexcept override;
    std::vector<std::filesystem::directory_entry> entryList(const Path& path) const noexcept override;
    Path tempDirPath() const noexcept override;
    bool isReadableFile(const Path& path) const noexcept override;
};

// The system's temporary folder; empty (logged) when it cannot be found.
Path tempFolder();
// The temporary folder joined with `id`, its extension replaced by `extension` when that is given.
Path tempFilePathFromId(std::string_view id, const Path& extension);
// A fresh random name in the temporary folder.
Path tempFilePath(const Path& extension);
// Copies the file to a new temporary file, created exclusively (an existing name or a link there
// is never written through); empty on failure.
Path copyToTempFile(const Path& source);
std::uint64_t getFileSize(const Path& path);
// Renames `from` onto `to`; across file systems through "<to>.temporary", created exclusively.
// When the last rename fails the content goes back to `from`.
bool moveFileAtomically(IFsAccessor& accessor, const Path& from, const Path& to);
std::vector<std::filesystem::directory_entry> entryList(const Path& path) noexcept;
// Regular files of the folder; links count by their target.
std::vector<std::filesystem::directory_entry> filesList(const Path& path);
// The path, or "<stem> (N)<extension>" with the first N that is free.
Path makeUniqueFilePath(const Path& path);
// True when the path exists, whatever it is; permissions are not tested.
bool isReadableFile(const Path& path) noexcept;
// Copies `from` to a new file at `to`, which must not exist (not even as a link).
bool copyToNewFile(const Path& from, const Path& to, std::error_code& error);

} // namespace Utilities::Filesystem
