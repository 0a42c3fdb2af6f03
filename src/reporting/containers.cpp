#include "containers.h"

#include <fstream>

#include <boost/filesystem/operations.hpp>
#include <boost/json.hpp>

#include "file_utils.h"

namespace fs = boost::filesystem;
namespace json = boost::json;

namespace pellix::detail {

mapping_container::mapping_container(const fs::path& path)
    : m_logger(log_setup::create())
    , m_file(path)
{
    // The stored file comes from disk: one that does not hold a mapping counts as none, so the
    // session that owns it still opens.
    try {
        read_from_file();
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to read stored mapping @ " << path << " , what: " << e.what();
    }
}

void mapping_container::read_from_file()
{
    if (!m_file.has_any()) {
        return;
    }
    auto reference = m_file.read();
    const json::value stored = json::parse(util::read_file(reference.get()));
    auto read = json::value_to<mapping::collection_ptr>(stored);
    m_held.raw_store(read.raw_load().get());
}

void mapping_container::update_from_process_mem()
{
    auto collection = mapping::collection_guard::share(new mapping::mem_mapping_collection());
    try {
        store_mapping_to(*collection);
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "mapping update failed with " << e.what();
        return;
    }
    m_held.raw_store(collection.get());
    write(collection);
}

void mapping_container::copy(const mapping_container& other)
{
    m_held.raw_store(other.m_held.raw_load().get());
    if (other.m_file.has_any()) {
        auto source = other.m_file.read();
        auto target = m_file.write();
        try {
            fs::copy_file(source.get(), target.get());
            return;
        } catch (const std::exception& e) {
            PELLIX_LOG(m_logger, error) << "mapping copy failed with " << e.what();
            target.discard();
        }
    }
    if (auto held = m_held.raw_load()) {
        write(held);
    }
}

void mapping_container::write(const mapping::collection_guard& mapping)
{
    if (!mapping) {
        return;
    }
    try {
        auto target = m_file.write();
        try {
            util::write_file_atomic(target.get(), json::serialize(json::value_from(mapping)));
        } catch (...) {
            target.discard();
            throw;
        }
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "mapping write failed with " << e.what();
    }
}

namespace stacktrace {

stacktrace_container::stacktrace_container(mapping::thread captured, mapping::collection_guard memory)
    : m_thread(std::move(captured))
    , m_memory(memory.get())
{
}

void tag_invoke(json::value_from_tag, json::value& target, const stacktrace_container& container)
{
    json::array threads;
    threads.push_back(json::value_from(container.thread()));
    json::object result;
    result["threads"] = std::move(threads);
    auto memory = container.mapping();
    if (!memory) {
        // Without a recorded mapping the report still carries its stack, with an empty mapping.
        memory = mapping::collection_guard::share(new mapping::mem_mapping_collection());
    }
    result["memory"] = json::value_from(memory);
    target = std::move(result);
}

stacktrace_container tag_invoke(json::value_to_tag<stacktrace_container>, const json::value& source)
{
    const json::object& root = source.as_object();
    const json::array& threads = root.at("threads").as_array();
    if (threads.empty()) {
        throw std::out_of_range("stacktrace container without threads");
    }
    auto captured = json::value_to<mapping::thread>(threads.front());
    auto memory = json::value_to<mapping::collection_ptr>(root.at("memory"));
    return stacktrace_container(std::move(captured), memory.raw_load());
}

} // namespace stacktrace

} // namespace pellix::detail
