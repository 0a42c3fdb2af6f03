#include "file_utils.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/device/file.hpp>
#include <boost/iostreams/filter/gzip.hpp>

namespace fs = boost::filesystem;
namespace io = boost::iostreams;

namespace pellix::detail {

namespace {

constexpr std::size_t kChunk = 4096;

// Writes straight to a descriptor and remembers any failure, so that a full disk is seen at the
// write that hit it instead of being lost in a buffer.
struct sink_state {
    int fd = -1;
    bool failed = false;
};

class checked_sink {
public:
    using char_type = char;
    struct category : io::sink_tag, io::closable_tag {};

    explicit checked_sink(std::shared_ptr<sink_state> state)
        : m_state(std::move(state))
    {
    }

    std::streamsize write(const char* data, std::streamsize size)
    {
        std::streamsize done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_state->fd, data + done, static_cast<std::size_t>(size - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                m_state->failed = true;
                throw std::ios_base::failure("write failed");
            }
            done += n;
        }
        return done;
    }

    void close()
    {
        if (m_state->fd >= 0) {
            if (::close(m_state->fd) != 0) {
                m_state->failed = true;
            }
            m_state->fd = -1;
        }
    }

private:
    std::shared_ptr<sink_state> m_state;
};

// Writes one form of a gzipped_file; the fill's result is returned. A failed write removes the
// partial file and raises.
bool write_form(const fs::path& target, bool compress, const std::function<bool(io::filtering_ostream&)>& fill)
{
    auto state = std::make_shared<sink_state>();
    state->fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (state->fd < 0) {
        throw std::runtime_error("failed to open " + target.string() + " for writing");
    }
    bool result = false;
    try {
        io::filtering_ostream out;
        if (compress) {
            out.push(io::gzip_compressor(io::gzip_params(1, io::zlib::deflated, 15, 8, io::zlib::default_strategy), kChunk));
        }
        out.push(checked_sink(state));
        result = fill(out);
        out.flush();
        out.reset();
    } catch (const std::exception&) {
        state->failed = true;
    }
    if (state->fd >= 0) {
        ::close(state->fd);
        state->fd = -1;
    }
    if (state->failed) {
        boost::system::error_code ec;
        fs::remove(target, ec);
        throw std::runtime_error("failed to write " + target.string());
    }
    return result;
}

void copy_stream(std::istream& in, std::ostream& out)
{
    std::array<char, kChunk> buffer{};
    while (in) {
        in.read(buffer.data(), buffer.size());
        const std::streamsize n = in.gcount();
        if (n <= 0) {
            break;
        }
        out.write(buffer.data(), n);
    }
}

} // namespace

namespace util {

bool touch(const fs::path& path)
{
    if (path.empty()) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool touch_if_missing(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

void write_file_atomic(const fs::path& path, std::string_view content)
{
    // A per-writer name keeps two processes that rewrite the same file from sharing a temporary.
    thread_local std::mt19937_64 random{std::random_device{}()};
    const fs::path temporary = path.string() + ".tmp" + std::to_string(random() % 1000000);
    auto state = std::make_shared<sink_state>();
    state->fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (state->fd < 0) {
        throw std::runtime_error("failed to open " + temporary.string() + " for writing");
    }
    try {
        checked_sink sink(state);
        sink.write(content.data(), static_cast<std::streamsize>(content.size()));
        sink.close();
    } catch (const std::exception&) {
        state->failed = true;
    }
    if (state->fd >= 0) {
        ::close(state->fd);
    }
    if (state->failed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("failed to write " + path.string());
    }
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    if (!in) {
        throw std::runtime_error("failed to open " + path.string());
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("failed to read " + path.string());
    }
    return content;
}

gzipped_file::gzipped_file(store_preference preference, fs::path raw, std::vector<fs::path> sources)
    : m_sources(std::move(sources))
    , m_preference(preference)
{
    resident_path(std::move(raw));
}

void gzipped_file::resident_path(fs::path raw)
{
    m_raw = std::move(raw);
    m_compressed = m_raw.empty() ? fs::path() : fs::path(m_raw.string() + ".gz");
}

bool gzipped_file::has_source_paths() const
{
    const auto* paths = std::get_if<std::vector<fs::path>>(&m_sources);
    return paths && !paths->empty();
}

const std::vector<fs::path>& gzipped_file::get_source_paths() const { return std::get<std::vector<fs::path>>(m_sources); }

const gzipped_file::writer& gzipped_file::get_source_fun() const { return std::get<writer>(m_sources); }

bool gzipped_file::exists() const
{
    if (m_raw.empty()) {
        return false;
    }
    return raw_file_exists() || comp_file_exists();
}

bool gzipped_file::exists(const fs::path& path)
{
    if (path.empty()) {
        return false;
    }
    try {
        return fs::exists(path);
    } catch (const std::exception&) {
        return false;
    }
}

const fs::path& gzipped_file::path_of(store_preference form) const
{
    return form == store_preference::raw ? m_raw : m_compressed;
}

bool gzipped_file::concat_copy_from_source_paths()
{
    const std::vector<fs::path> paths = get_source_paths();
    bool all_opened = true;
    bool any_opened = false;
    write_form(path_of(m_preference), m_preference == store_preference::compressed, [&](io::filtering_ostream& out) {
        for (const fs::path& source : paths) {
            std::ifstream in(source.string(), std::ios::binary);
            if (!in) {
                all_opened = false;
                continue;
            }
            any_opened = true;
            copy_stream(in, out);
        }
        return true;
    });
    m_sources = std::monostate{};
    if (!any_opened) {
        // None of the content exists: an empty file would pass for an attachment.
        boost::system::error_code ec;
        fs::remove(path_of(m_preference), ec);
    }
    return all_opened;
}

bool gzipped_file::copy_from_source_fun()
{
    const writer fn = get_source_fun();
    write_form(path_of(m_preference), m_preference == store_preference::compressed, [&](io::filtering_ostream& out) {
        fn(out);
        return true;
    });
    m_sources = std::monostate{};
    return true;
}

bool gzipped_file::write_pending()
{
    m_write_failed = false;
    try {
        if (has_source_paths()) {
            return concat_copy_from_source_paths();
        }
        if (has_source_fun()) {
            return copy_from_source_fun();
        }
    } catch (...) {
        m_write_failed = true;
        throw;
    }
    return true;
}

bool gzipped_file::ensure_desired_resident(store_preference wanted)
{
    const fs::path& target = path_of(wanted);
    if (exists(target)) {
        return true;
    }
    const store_preference other = wanted == store_preference::raw ? store_preference::compressed : store_preference::raw;
    const fs::path& source = path_of(other);
    if (target.empty() || !exists(source)) {
        return false;
    }
    io::filtering_istream in;
    if (other == store_preference::compressed) {
        in.push(io::gzip_decompressor(15, kChunk));
    }
    in.push(io::file_source(source.string(), std::ios::in | std::ios::binary));
    try {
        write_form(target, wanted == store_preference::compressed, [&](io::filtering_ostream& out) {
            copy_stream(in, out);
            // A damaged or truncated compressed form shows as a bad stream, never as an early end.
            if (in.bad()) {
                throw std::runtime_error("failed to read " + source.string());
            }
            return true;
        });
    } catch (...) {
        m_write_failed = true;
        throw;
    }
    return true;
}

bool gzipped_file::ensure(store_preference wanted)
{
    if (!write_pending()) {
        return false;
    }
    if (exists(path_of(wanted))) {
        return true;
    }
    return ensure_desired_resident(wanted);
}

bool gzipped_file::normalize_storage() noexcept
{
    try {
        bool result = write_pending();
        if (!exists(path_of(m_preference)) && result) {
            result = ensure_desired_resident(m_preference);
        }
        // The other form goes only once the preferred one is there: it may be the only copy.
        if (exists(path_of(m_preference))) {
            const fs::path& other = m_preference == store_preference::raw ? m_compressed : m_raw;
            if (!other.empty()) {
                fs::remove(other);
            }
        }
        return result;
    } catch (const std::exception&) {
        return false;
    }
}

bool gzipped_file::erase()
{
    if (!m_raw.empty()) {
        fs::remove(m_raw);
    }
    if (!m_compressed.empty()) {
        fs::remove(m_compressed);
    }
    return true;
}

} // namespace util

backed_up_file::reference::reference(const backed_up_file& file)
    : m_file(&file)
    , m_lock(file.m_rw)
{
}

backed_up_file::write_reference::write_reference(backed_up_file& file)
    : m_file(&file)
    , m_lock(file.m_writer)
{
}

backed_up_file::write_reference::write_reference(write_reference&& other) noexcept
    : m_file(other.m_file)
    , m_lock(std::move(other.m_lock))
    , m_commit(other.m_commit)
{
    other.m_commit = false;
}

backed_up_file::write_reference::~write_reference()
{
    if (!m_lock.owns_lock()) {
        return;
    }
    if (m_commit) {
        m_file->commit();
    } else {
        boost::system::error_code ec;
        fs::remove(m_file->m_staging, ec);
    }
}

backed_up_file::backed_up_file(const fs::path& path)
    : m_main(path)
    , m_staging(path.string() + ".new")
{
    boost::system::error_code ec;
    m_has_staging = fs::exists(m_staging, ec) && !ec;
    m_has_main = fs::exists(m_main, ec) && !ec;
}

fs::path backed_up_file::get_any() const
{
    if (m_has_main) {
        return m_main;
    }
    if (m_has_staging) {
        return m_staging;
    }
    return {};
}

void backed_up_file::commit()
{
    std::unique_lock lock(m_rw);
    boost::system::error_code ec;
    const bool staging = fs::exists(m_staging, ec);
    if (!ec) {
        m_has_staging = staging;
    }
    if (!m_has_staging) {
        return;
    }
    // Renaming over the main file replaces it in one step; there is no moment without a version.
    fs::rename(m_staging, m_main, ec);
    if (!ec) {
        m_has_staging = false;
        m_has_main = true;
    }
}

} // namespace pellix::detail
