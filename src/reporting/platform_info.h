#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/filesystem/path.hpp>

namespace pellix::detail {

std::string os_name();
std::string os_version();
std::string platform_name();
std::string cpu_arch();
std::optional<std::string> cpu_vendor();
std::optional<std::string> cpu_brandstring();
std::int32_t gpu_count();
std::optional<std::string> gpu_vendor(int index);
std::optional<std::string> gpu_brandstring(int index);
std::optional<std::int64_t> mem_total_bytes();
std::optional<std::int64_t> mem_free_bytes();
boost::filesystem::path executable_path();
std::int32_t thread_id();
std::string thread_name();
std::string platform_symbol_format_name();

// The parsers behind the functions above, on given files, for tests.
namespace platform {
std::optional<std::string> os_release_value(const boost::filesystem::path& file, const std::string& key);
std::string os_name_from(const boost::filesystem::path& file);

struct cpu {
    std::string vendor;
    std::string model_name;
};
std::vector<cpu> cpus_from(const boost::filesystem::path& cpuinfo);

struct gpu {
    std::string vendor;
    std::string name;
};
// Graphics adapters under a DRM class folder ("card<N>" entries with a PCI device).
std::vector<gpu> gpus_from(const boost::filesystem::path& drm_folder);

// "MemTotal" or "MemAvailable" of a meminfo file, in bytes.
std::optional<std::int64_t> meminfo_bytes(const boost::filesystem::path& meminfo, const std::string& key);
} // namespace platform

} // namespace pellix::detail
