#include "mapping.h"

#include <elf.h>
#include <exception>
#include <fstream>
#include <link.h>
#include <sstream>

#include <boost/filesystem/operations.hpp>
#include <boost/json.hpp>

#include "platform_info.h"

namespace fs = boost::filesystem;
namespace json = boost::json;

namespace pellix::detail::mapping {

bool operator==(const object& a, const object& b)
{
    return a.get_uuid() == b.get_uuid() && a.get_image_base_addr() == b.get_image_base_addr() && a.path() == b.path();
}

std::string mapping_range::permissions_rwx() const
{
    std::string text;
    if (m_permissions & readable) {
        text += 'r';
    }
    if (m_permissions & executable) {
        text += 'x';
    }
    return text;
}

bool operator==(const mapping_range& a, const mapping_range& b)
{
    return a.size() == b.size() && a.start == b.start && a.file_offset() == b.file_offset() && a.permissions() == b.permissions();
}

namespace {

// Two neighbours join when addresses, permissions and (where both have one) file offsets are contiguous.
bool joins(const mapping_range& lower, const mapping_range& upper)
{
    if (lower.start + lower.size() != upper.start || lower.permissions() != upper.permissions()) {
        return false;
    }
    if (lower.file_offset() && upper.file_offset()) {
        return *lower.file_offset() + lower.size() == *upper.file_offset();
    }
    return true;
}

std::uint8_t permission_bits(std::string_view word)
{
    std::uint8_t bits = 0;
    if (word.find('r') != std::string_view::npos) {
        bits |= mapping_range::readable;
    }
    if (word.find('x') != std::string_view::npos) {
        bits |= mapping_range::executable;
    }
    return bits;
}

std::string hex(std::uint64_t value)
{
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

} // namespace

mem_mapping_collection::mem_mapping_collection()
    : m_logger(log_setup::create())
{
}

object& mem_mapping_collection::object_for_file(fs::path path)
{
    fs::path name = path.filename();
    if (auto found = m_path_to_obj.find(name); found != m_path_to_obj.end()) {
        return found->second.get_obj();
    }
    object& created = m_objects.emplace_front(name);
    m_ranges.emplace(object_key(created), range_map{});
    m_path_to_obj.emplace(name, object_key(created));
    return created;
}

void mem_mapping_collection::add_range(object& obj, mapping_range range)
{
    auto entry = m_ranges.find(object_key(obj));
    if (entry == m_ranges.end()) {
        PELLIX_LOG(m_logger, error) << "trying to add range for nonexistent object";
        return;
    }
    range_map& ranges = entry->second;
    if (auto same = ranges.find(range.start); same != ranges.end()) {
        same->second.set_size(std::max(same->second.size(), range.size()));
        return;
    }
    range_map::iterator current;
    auto after = ranges.upper_bound(range.start);
    if (after != ranges.begin() && joins(std::prev(after)->second, range)) {
        current = std::prev(after);
        current->second.set_size(current->second.size() + range.size());
    } else {
        auto [inserted, ok] = ranges.emplace(range.start, range);
        if (!ok) {
            PELLIX_LOG(m_logger, error) << "mapping: map insert failed";
            return;
        }
        current = inserted;
        m_range_start_to_obj.emplace(range.start, object_key(obj));
    }
    auto successor = std::next(current);
    if (successor != ranges.end() && joins(current->second, successor->second)) {
        current->second.set_size(current->second.size() + successor->second.size());
        m_range_start_to_obj.erase(successor->first);
        ranges.erase(successor);
    }
}

std::optional<std::reference_wrapper<object>> mem_mapping_collection::addr_to_object(const void* address)
{
    const auto addr = reinterpret_cast<std::uint64_t>(address);
    if (m_range_start_to_obj.empty()) {
        return std::nullopt;
    }
    auto it = m_range_start_to_obj.upper_bound(addr);
    if (it != m_range_start_to_obj.begin()) {
        --it;
    }
    object& obj = it->second.get_obj();
    auto entry = m_ranges.find(object_key(obj));
    if (entry == m_ranges.end()) {
        PELLIX_LOG(m_logger, error) << "inconsistencies in mappings of " << obj.path();
        return std::nullopt;
    }
    const range_map& ranges = entry->second;
    if (ranges.empty()) {
        return std::nullopt;
    }
    auto range = ranges.upper_bound(addr);
    if (range != ranges.begin()) {
        --range;
    }
    if (range->second.contains(addr)) {
        return std::ref(obj);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> mem_mapping_collection::addr_to_image_local(const void* address)
{
    auto obj = addr_to_object(address);
    if (!obj) {
        return std::nullopt;
    }
    return reinterpret_cast<std::uint64_t>(address) - obj->get().get_image_base_addr();
}

void mem_mapping_collection::dump()
{
    PELLIX_LOG(m_logger, debug) << "objects: ";
    for (const object& obj : m_objects) {
        PELLIX_LOG(m_logger, debug) << " " << obj.path() << "\n  @ " << hex(obj.get_image_base_addr()) << "\n  w/ "
                                    << obj.get_uuid();
    }
    PELLIX_LOG(m_logger, debug) << "mappings: ";
    for (const auto& [key, ranges] : m_ranges) {
        std::ostringstream record;
        record << " name: " << key.get_obj().path();
        for (const auto& [start, range] : ranges) {
            record << "\n  " << hex(start) << " : " << hex(range.size())
                   << " | file off: " << (range.file_offset() ? hex(*range.file_offset()) : std::string("[nullopt]"))
                   << " | p: " << range.permissions_rwx();
        }
        PELLIX_LOG(m_logger, debug) << record.str();
    }
    PELLIX_LOG(m_logger, debug) << "end dump";
}

bool operator==(mem_mapping_collection& a, mem_mapping_collection& b)
{
    for (const object& obj : a.get_objects()) {
        bool found = false;
        for (const object& other : b.get_objects()) {
            if (obj == other) {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    for (const auto& [key, ranges] : a.get_ranges()) {
        object& counterpart = b.object_for_file(key.get_obj().path());
        auto entry = b.get_ranges().find(object_key(counterpart));
        if (entry == b.get_ranges().end()) {
            return false;
        }
        for (const auto& [start, range] : ranges) {
            auto match = entry->second.find(start);
            if (match == entry->second.end() || !(match->second == range)) {
                return false;
            }
        }
    }
    return true;
}

std::string debug_id_from_build_id(const unsigned char* descriptor, std::size_t size)
{
    const std::size_t n = std::min<std::size_t>(size, 16);
    unsigned char buffer[16] = {};
    std::copy(descriptor, descriptor + n, buffer);
    std::reverse(buffer, buffer + 4);
    std::reverse(buffer + 4, buffer + 6);
    std::reverse(buffer + 6, buffer + 8);
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += digits[buffer[i] >> 4];
        text += digits[buffer[i] & 0xF];
    }
    return text + "0";
}

namespace {

struct module_walk {
    mem_mapping_collection* collection;
    std::exception_ptr error;
};

int visit_module(dl_phdr_info* info, std::size_t size, void* data)
{
    auto* walk = static_cast<module_walk*>(data);
    if (size < 64) {
        return 0;
    }
    // An exception must not unwind through the loader's iteration: it is kept and raised afterwards.
    try {
        fs::path path = info->dlpi_name && *info->dlpi_name ? fs::path(info->dlpi_name) : executable_path();
        if (fs::is_symlink(fs::symlink_status(path))) {
            path = fs::read_symlink(path);
        }
        object& obj = walk->collection->object_for_file(path);
        walk->collection->set_image_base_addr(obj, info->dlpi_addr);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& header = info->dlpi_phdr[i];
            if (header.p_type != PT_NOTE) {
                continue;
            }
            const auto* start = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
            const unsigned char* end = start + header.p_memsz;
            const unsigned char* note = start;
            while (note + sizeof(ElfW(Nhdr)) <= end) {
                const auto* nhdr = reinterpret_cast<const ElfW(Nhdr)*>(note);
                const std::size_t name_size = (nhdr->n_namesz + 3u) & ~3u;
                const std::size_t desc_size = (nhdr->n_descsz + 3u) & ~3u;
                const unsigned char* name = note + sizeof(ElfW(Nhdr));
                const unsigned char* desc = name + name_size;
                // A note that would run past its segment ends the walk.
                if (desc + nhdr->n_descsz > end) {
                    break;
                }
                if (nhdr->n_namesz == 4 && std::string_view(reinterpret_cast<const char*>(name), 3) == "GNU" &&
                    nhdr->n_type == NT_GNU_BUILD_ID) {
                    walk->collection->set_uuid(obj, debug_id_from_build_id(desc, nhdr->n_descsz));
                }
                note = desc + desc_size;
            }
        }
    } catch (...) {
        walk->error = std::current_exception();
        return 1;
    }
    return 0;
}

} // namespace

void collect_to(mem_mapping_collection& collection)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        char dash = 0;
        std::string permissions;
        std::uint64_t offset = 0;
        std::string device;
        std::uint64_t inode = 0;
        std::string path;
        fields >> std::hex >> start >> dash >> end >> permissions >> offset >> device >> std::dec >> inode >> path;
        if (path.empty() || inode == 0 || permission_bits(permissions) == 0 || end < start) {
            continue;
        }
        object& obj = collection.object_for_file(fs::path(path));
        collection.add_range(obj, mapping_range(start, end - start, offset, permission_bits(permissions)));
    }
    module_walk walk{&collection, nullptr};
    dl_iterate_phdr(&visit_module, &walk);
    if (walk.error) {
        std::rethrow_exception(walk.error);
    }
}

void tag_invoke(json::value_from_tag, json::value& target, const collection_guard& collection)
{
    json::object result;
    json::array libraries;
    for (const object& obj : collection->get_objects()) {
        if (!obj.is_valid_library()) {
            continue;
        }
        libraries.push_back(json::object{{"filename", obj.path().generic_string()},
                                         {"debugId", obj.get_uuid()},
                                         {"imageBaseAddress", obj.get_image_base_addr()}});
    }
    json::array mappings;
    for (const auto& [key, ranges] : collection->get_ranges()) {
        for (const auto& [start, range] : ranges) {
            json::object element;
            element["filename"] = key.get_obj().path().generic_string();
            if (range.file_offset()) {
                element["fileOffset"] = *range.file_offset();
            }
            element["memoryAddr"] = start;
            element["size"] = range.size();
            element["permissions"] = range.permissions_rwx();
            mappings.push_back(std::move(element));
        }
    }
    result["libraries"] = std::move(libraries);
    result["fileMappings"] = std::move(mappings);
    result["symbolFormat"] = platform_symbol_format_name();
    target = std::move(result);
}

collection_ptr tag_invoke(json::value_to_tag<collection_ptr>, const json::value& source)
{
    auto collection = collection_guard::share(new mem_mapping_collection());
    const json::object& root = source.as_object();
    for (const json::value& element : root.at("libraries").as_array()) {
        const json::object& library = element.as_object();
        object& obj = collection->object_for_file(std::string_view(library.at("filename").as_string()));
        obj.set_image_base_addr(library.at("imageBaseAddress").to_number<std::uint64_t>());
        obj.set_uuid(library.at("debugId").as_string());
    }
    for (const json::value& element : root.at("fileMappings").as_array()) {
        const json::object& range = element.as_object();
        object& obj = collection->object_for_file(std::string_view(range.at("filename").as_string()));
        std::optional<std::uint64_t> offset;
        if (const json::value* value = range.if_contains("fileOffset")) {
            offset = value->to_number<std::uint64_t>();
        }
        collection->add_range(obj,
                              mapping_range(range.at("memoryAddr").to_number<std::uint64_t>(),
                                            range.at("size").to_number<std::uint64_t>(), offset,
                                            permission_bits(range.at("permissions").as_string())));
    }
    return collection_ptr(collection.get());
}

} // namespace pellix::detail::mapping

namespace pellix::detail {
void store_mapping_to(mapping::mem_mapping_collection& collection) { mapping::collect_to(collection); }
} // namespace pellix::detail
