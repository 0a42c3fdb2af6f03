#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/iostreams/filtering_stream.hpp>

namespace pellix::detail {

namespace util {

// Creates an empty file or empties an existing one; false when it cannot be opened.
bool touch(const boost::filesystem::path& path);
// Creates an empty file when none exists; an existing one keeps its content.
bool touch_if_missing(const boost::filesystem::path& path);

// Replaces the file's content through a temporary file and a rename, so that a crash mid-write
// leaves either the old or the new content. Raises std::runtime_error when anything fails.
void write_file_atomic(const boost::filesystem::path& path, std::string_view content);

// The file's content; raises std::runtime_error when it cannot be read.
std::string read_file(const boost::filesystem::path& path);

enum class store_preference : std::uint8_t { compressed = 0, raw = 1 };

// One piece of content kept raw, gzip-compressed, or both.
class gzipped_file {
public:
    using writer = std::function<void(boost::iostreams::filtering_ostream&)>;

    explicit gzipped_file(store_preference preference = store_preference::compressed, boost::filesystem::path raw = {},
                          std::vector<boost::filesystem::path> sources = {});
    gzipped_file(gzipped_file&&) noexcept = default;
    gzipped_file& operator=(gzipped_file&&) noexcept = default;
    gzipped_file(const gzipped_file&) = delete;
    gzipped_file& operator=(const gzipped_file&) = delete;

    void resident_path(boost::filesystem::path raw);
    boost::filesystem::path raw() const { return m_raw; }
    boost::filesystem::path compressed() const { return m_compressed; }

    void storage_preference(store_preference preference) { m_preference = preference; }
    store_preference preference() const { return m_preference; }

    void sources(std::vector<boost::filesystem::path> paths) { m_sources = std::move(paths); }
    void source_callable(writer fn) { m_sources = std::move(fn); }
    void clear_sources() { m_sources = std::monostate{}; }
    bool has_source_paths() const;
    const std::vector<boost::filesystem::path>& get_source_paths() const;
    bool has_source_fun() const { return std::holds_alternative<writer>(m_sources); }
    const writer& get_source_fun() const;
    bool has_sources() const { return has_source_paths() || has_source_fun(); }

    bool exists() const;
    static bool exists(const boost::filesystem::path& path);
    bool raw_file_exists() const { return exists(m_raw); }
    bool comp_file_exists() const { return exists(m_compressed); }

    // Writes pending sources, then makes the wanted form exist. Raises on I/O and gzip errors.
    bool ensure(store_preference wanted);
    bool ensure_raw() { return ensure(store_preference::raw); }
    bool ensure_compressed() { return ensure(store_preference::compressed); }

    // Writes pending sources, keeps only the preferred form. Never raises. The other form is kept
    // when the preferred one could not be made, so the only copy is never lost.
    bool normalize_storage() noexcept;
    // Whether the last write of a form failed (full disk, I/O error): the content is not on disk.
    bool write_failed() const { return m_write_failed; }

    bool erase();

private:
    bool write_pending();
    bool concat_copy_from_source_paths();
    bool copy_from_source_fun();
    bool ensure_desired_resident(store_preference wanted);
    const boost::filesystem::path& path_of(store_preference form) const;

    std::variant<std::monostate, std::vector<boost::filesystem::path>, writer> m_sources;
    boost::filesystem::path m_raw;
    boost::filesystem::path m_compressed;
    store_preference m_preference;
    bool m_write_failed = false;
};

} // namespace util

// A file replaced through a staging copy ("<name>.new"), so readers always find a complete version.
class backed_up_file {
public:
    class reference {
    public:
        explicit reference(const backed_up_file& file);
        boost::filesystem::path get() const { return m_file->get_any(); }

    private:
        const backed_up_file* m_file;
        std::shared_lock<std::shared_mutex> m_lock;
    };

    class write_reference {
    public:
        explicit write_reference(backed_up_file& file);
        write_reference(write_reference&& other) noexcept;
        write_reference(const write_reference&) = delete;
        ~write_reference();
        const boost::filesystem::path& get() const { return m_file->m_staging; }
        void discard() { m_commit = false; }

    private:
        backed_up_file* m_file;
        std::unique_lock<std::mutex> m_lock;
        bool m_commit = true;
    };

    explicit backed_up_file(const boost::filesystem::path& path);

    reference read() const { return reference(*this); }
    write_reference write() { return write_reference(*this); }
    bool has_any() const { return m_has_staging || m_has_main; }
    boost::filesystem::path get_any() const;
    const boost::filesystem::path& main_path() const { return m_main; }

private:
    void commit();

    mutable std::shared_mutex m_rw;
    std::mutex m_writer;
    boost::filesystem::path m_main;
    bool m_has_main = false;
    boost::filesystem::path m_staging;
    bool m_has_staging = false;
};

} // namespace pellix::detail
