#pragma once

#include <cstdint>
#include <forward_list>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/filesystem/path.hpp>
#include <boost/json/fwd.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

#include "log_setup.h"
#include "refcount.h"

namespace pellix::detail::mapping {

class object {
public:
    explicit object(boost::filesystem::path path)
        : m_path(std::move(path))
    {
    }

    const boost::filesystem::path& path() const { return m_path; }
    std::string_view get_uuid() const { return m_uuid; }
    void set_uuid(std::string_view uuid) { m_uuid = uuid; }
    void clear_uuid() { m_uuid.clear(); }
    std::uint64_t get_image_base_addr() const { return m_image_base_addr; }
    void set_image_base_addr(std::uint64_t addr) { m_image_base_addr = addr; }
    bool is_valid_library() const { return m_image_base_addr != 0; }

private:
    boost::filesystem::path m_path;
    std::string m_uuid;
    std::uint64_t m_image_base_addr = 0;
};

bool operator==(const object& a, const object& b);

// Names an object of the same collection by identity, never by content.
class object_key {
public:
    explicit object_key(object& obj)
        : m_obj(&obj)
    {
    }
    object& get_obj() const { return *m_obj; }
    bool operator==(const object_key& other) const { return m_obj == other.m_obj; }

private:
    object* m_obj;
};

struct object_key_hash {
    std::size_t operator()(const object_key& key) const { return std::hash<const object*>{}(&key.get_obj()); }
};

struct path_hash {
    std::size_t operator()(const boost::filesystem::path& p) const { return std::hash<std::string>{}(p.string()); }
};

class mapping_range {
public:
    static constexpr std::uint8_t readable = 1;
    static constexpr std::uint8_t executable = 2;

    mapping_range(std::uint64_t start, std::uint64_t size, std::optional<std::uint64_t> file_offset, std::uint8_t permissions)
        : start(start)
        , m_size(size)
        , m_file_offset(file_offset)
        , m_permissions(permissions)
    {
    }

    std::uint64_t size() const { return m_size; }
    void set_size(std::uint64_t size) { m_size = size; }
    const std::optional<std::uint64_t>& file_offset() const { return m_file_offset; }
    std::uint8_t permissions() const { return m_permissions; }
    bool contains(std::uint64_t address) const { return start <= address && address - start < m_size; }
    std::string permissions_rwx() const;

    std::uint64_t start;

private:
    std::uint64_t m_size;
    std::optional<std::uint64_t> m_file_offset;
    std::uint8_t m_permissions;
};

bool operator==(const mapping_range& a, const mapping_range& b);

// The files mapped into the process, their load addresses, build ids and address ranges.
class mem_mapping_collection : public util::intrusive_refcount {
public:
    using range_map = std::map<std::uint64_t, mapping_range>;

    mem_mapping_collection();

    object& object_for_file(boost::filesystem::path path);
    object& object_for_file(std::string_view path) { return object_for_file(boost::filesystem::path(std::string(path))); }
    void add_range(object& obj, mapping_range range);
    void set_image_base_addr(object& obj, std::uint64_t addr) { obj.set_image_base_addr(addr); }
    void set_uuid(object& obj, std::string_view uuid) { obj.set_uuid(uuid); }
    std::optional<std::reference_wrapper<object>> addr_to_object(const void* address);
    std::optional<std::uint64_t> addr_to_image_local(const void* address);
    void dump();

    const std::forward_list<object>& get_objects() const { return m_objects; }
    const std::unordered_map<object_key, range_map, object_key_hash>& get_ranges() const { return m_ranges; }
    const std::map<std::uint64_t, object_key>& get_range_start_to_obj() const { return m_range_start_to_obj; }

private:
    sdk_logger m_logger;
    std::forward_list<object> m_objects;
    std::unordered_map<boost::filesystem::path, object_key, path_hash> m_path_to_obj;
    std::unordered_map<object_key, range_map, object_key_hash> m_ranges;
    std::map<std::uint64_t, object_key> m_range_start_to_obj;
};

using collection_guard = util::reference_guard<mem_mapping_collection>;
using collection_ptr = util::atomic_ptr<mem_mapping_collection>;

// Only a's objects and ranges are looked for in b.
bool operator==(mem_mapping_collection& a, mem_mapping_collection& b);

void collect_to(mem_mapping_collection& collection);

// The debug id of a build-id note, in the module identifier form of symbol files.
std::string debug_id_from_build_id(const unsigned char* descriptor, std::size_t size);

void tag_invoke(boost::json::value_from_tag, boost::json::value& target, const collection_guard& collection);
collection_ptr tag_invoke(boost::json::value_to_tag<collection_ptr>, const boost::json::value& source);

} // namespace pellix::detail::mapping

namespace pellix::detail {
void store_mapping_to(mapping::mem_mapping_collection& collection);
} // namespace pellix::detail
