#include <zip.h>

#include <fmt/format.h>

#include "diagnostics/diagnostics_log.h"
#include "diagnostics/diagnostics_support.h"

namespace fs = std::filesystem;

namespace Common::DiagnosticsSupport {

namespace {

std::string archiveError(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

} // namespace

bool ZipArchiver::archiveReportDir(const fs::path& root, const fs::path& zipPath)
{
    std::error_code error;
    const fs::file_status status = fs::status(root, error);
    if (error || !fs::exists(status)) {
        logError(fmt::format("ZipArchiver: Root directory does not exist: {}", Util::getUtf8Path(root)));
        return false;
    }
    if (!fs::is_directory(status)) {
        logError(fmt::format("ZipArchiver: Root path is not a directory: {}", Util::getUtf8Path(root)));
        return false;
    }

    int openError = 0;
    zip_t* archive = zip_open(Util::getUtf8Path(zipPath).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (!archive) {
        zip_error_t failure;
        zip_error_init_with_code(&failure, openError);
        logError(fmt::format("ZipArchiver: {} : {}", "zip_open failed", zip_error_strerror(&failure)));
        zip_error_fini(&failure);
        return false;
    }
    const auto fail = [archive](const std::string& text) {
        logError(text);
        zip_discard(archive);
        return false;
    };

    const fs::path top = root.filename();
    fs::recursive_directory_iterator it(root, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code entryError;
        if (!fs::is_regular_file(it->status(entryError)) || entryError) {
            continue;
        }
        const fs::path relative = fs::relative(it->path(), root, entryError);
        if (entryError) {
            return fail(fmt::format("ZipArchiver: Failed to compute relative path for '{}': {}", Util::getUtf8Path(it->path()),
                                    entryError.message()));
        }
        const std::string name = Util::getGenericUtf8Path(top / relative);
        zip_source_t* source = zip_source_file(archive, Util::getUtf8Path(it->path()).c_str(), 0, 0);
        if (!source) {
            return fail(fmt::format("ZipArchiver: {}: {}", "zip_source_file failed for " + Util::getUtf8Path(it->path()),
                                    archiveError(archive)));
        }
        if (zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            return fail(fmt::format("ZipArchiver: {}: {}", "zip_file_add failed for " + name, archiveError(archive)));
        }
    }
    if (error) {
        return fail(fmt::format("ZipArchiver: Failed to iterate directory '{}': {}", Util::getUtf8Path(root), error.message()));
    }
    if (zip_close(archive) != 0) {
        return fail(fmt::format("ZipArchiver: {}: {}", "zip_close failed", archiveError(archive)));
    }
    return true;
}

} // namespace Common::DiagnosticsSupport
