#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/json/fwd.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

#include "file_utils.h"
#include "log_setup.h"
#include "mapping.h"
#include "stack.h"

namespace pellix::detail {

// A session's record of the process memory mapping: in memory, and in its "mem_mapping" file.
class mapping_container {
public:
    explicit mapping_container(const boost::filesystem::path& path);

    void update_from_process_mem();
    void copy(const mapping_container& other);
    void write(const mapping::collection_guard& mapping);
    bool exists() const { return static_cast<bool>(m_held.raw_load()); }
    bool file_exists() const { return m_file.has_any(); }
    mapping::collection_guard get_mapping() const { return m_held.raw_load(); }
    backed_up_file::reference get_file() const { return m_file.read(); }
    // Raises when the stored file does not hold a mapping.
    void read_from_file();

private:
    sdk_logger m_logger;
    backed_up_file m_file;
    mapping::collection_ptr m_held;
};

namespace stacktrace {

// One captured thread with the mapping that explains its addresses.
class stacktrace_container {
public:
    stacktrace_container(mapping::thread captured, mapping::collection_guard memory);

    const mapping::thread& thread() const { return m_thread; }
    mapping::collection_guard mapping() const { return m_memory.raw_load(); }

private:
    mapping::thread m_thread;
    mapping::collection_ptr m_memory;
};

void tag_invoke(boost::json::value_from_tag, boost::json::value& target, const stacktrace_container& container);
stacktrace_container tag_invoke(boost::json::value_to_tag<stacktrace_container>, const boost::json::value& source);

} // namespace stacktrace

} // namespace pellix::detail
