#include "platform_info.h"

#include <array>
#include <fstream>
#include <pthread.h>
#include <regex>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

#include <boost/dll/runtime_symbol_info.hpp>
#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace pellix::detail {

namespace platform {

std::optional<std::string> os_release_value(const fs::path& file, const std::string& key)
{
    std::ifstream in(file.string());
    if (!in) {
        return std::nullopt;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) {
            continue;
        }
        // A line of the key alone has no value; it reads as empty.
        std::string value = line.size() > key.size() ? line.substr(key.size() + 1) : std::string();
        if (!value.empty() && value.front() == '"' && value.back() == '"') {
            value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
        }
        return value;
    }
    return std::nullopt;
}

std::string os_name_from(const fs::path& file)
{
    const auto version = os_release_value(file, "VERSION_ID");
    const auto name = os_release_value(file, "NAME");
    return name.value_or("unknown") + " / " + version.value_or("unknown");
}

namespace {

std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string read_line(const fs::path& path)
{
    std::ifstream in(path.string());
    std::string line;
    std::getline(in, line);
    return trim(line);
}

// PCI vendor ids of the common graphics vendors; others are shown as their id.
std::string pci_vendor_name(const std::string& id)
{
    if (id == "0x10de") {
        return "NVIDIA";
    }
    if (id == "0x1002") {
        return "AMD";
    }
    if (id == "0x8086") {
        return "Intel";
    }
    if (id == "0x1af4") {
        return "Red Hat (virtio)";
    }
    if (id == "0x15ad") {
        return "VMware";
    }
    if (id == "0x1234") {
        return "QEMU";
    }
    return id;
}

} // namespace

std::vector<cpu> cpus_from(const fs::path& cpuinfo)
{
    std::vector<cpu> result;
    std::ifstream in(cpuinfo.string());
    std::string line;
    cpu current;
    bool any = false;
    auto flush = [&] {
        if (any) {
            result.push_back(current);
        }
        current = cpu{};
        any = false;
    };
    while (std::getline(in, line)) {
        if (trim(line).empty()) {
            flush();
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string key = trim(line.substr(0, colon));
        const std::string value = trim(line.substr(colon + 1));
        if (key == "processor") {
            any = true;
        } else if (key == "vendor_id") {
            current.vendor = value;
            any = true;
        } else if (key == "model name") {
            current.model_name = value;
            any = true;
        }
    }
    flush();
    return result;
}

std::vector<gpu> gpus_from(const fs::path& drm_folder)
{
    static const std::regex card(R"(card[0-9]+)");
    std::vector<std::pair<std::string, gpu>> found;
    boost::system::error_code ec;
    for (fs::directory_iterator it(drm_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!std::regex_match(name, card)) {
            continue;
        }
        const fs::path device = it->path() / "device";
        const std::string vendor = read_line(device / "vendor");
        if (vendor.empty()) {
            continue;
        }
        std::string label = read_line(device / "label");
        if (label.empty()) {
            const std::string id = read_line(device / "device");
            label = pci_vendor_name(vendor) + " device " + id;
        }
        found.push_back({name, gpu{pci_vendor_name(vendor), label}});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
    });
    std::vector<gpu> result;
    for (auto& entry : found) {
        result.push_back(std::move(entry.second));
    }
    return result;
}

std::optional<std::int64_t> meminfo_bytes(const fs::path& meminfo, const std::string& key)
{
    std::ifstream in(meminfo.string());
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) != 0) {
            continue;
        }
        std::istringstream fields(line.substr(key.size() + 1));
        std::int64_t kib = 0;
        if (fields >> kib) {
            return kib * 1024;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace platform

namespace {

const utsname* uname_info()
{
    static const std::optional<utsname> info = []() -> std::optional<utsname> {
        utsname u{};
        if (::uname(&u) != 0) {
            return std::nullopt;
        }
        return u;
    }();
    return info ? &*info : nullptr;
}

const std::vector<platform::cpu>& cpus()
{
    static const std::vector<platform::cpu> list = platform::cpus_from("/proc/cpuinfo");
    return list;
}

const std::vector<platform::gpu>& gpus()
{
    static const std::vector<platform::gpu> list = platform::gpus_from("/sys/class/drm");
    return list;
}

} // namespace

std::string os_name()
{
    static const std::string name = platform::os_name_from("/etc/os-release");
    return name;
}

std::string os_version()
{
    static const std::string version = uname_info() ? std::string(uname_info()->release) : std::string("unknown");
    return version;
}

std::string platform_name()
{
    static const std::string name = uname_info() ? std::string(uname_info()->sysname) : std::string("Linux");
    return name;
}

std::string cpu_arch() { return "x86_64"; }

std::optional<std::string> cpu_vendor()
{
    if (cpus().empty()) {
        return std::nullopt;
    }
    return cpus().front().vendor;
}

std::optional<std::string> cpu_brandstring()
{
    if (cpus().empty()) {
        return std::nullopt;
    }
    return cpus().front().model_name;
}

std::int32_t gpu_count() { return static_cast<std::int32_t>(gpus().size()); }

std::optional<std::string> gpu_vendor(int index)
{
    if (index < 0 || index >= gpu_count()) {
        return std::nullopt;
    }
    return gpus()[static_cast<std::size_t>(index)].vendor;
}

std::optional<std::string> gpu_brandstring(int index)
{
    if (index < 0 || index >= gpu_count()) {
        return std::nullopt;
    }
    return gpus()[static_cast<std::size_t>(index)].name;
}

std::optional<std::int64_t> mem_total_bytes()
{
    static const std::int64_t total = platform::meminfo_bytes("/proc/meminfo", "MemTotal").value_or(0);
    return total;
}

std::optional<std::int64_t> mem_free_bytes() { return platform::meminfo_bytes("/proc/meminfo", "MemAvailable").value_or(0); }

fs::path executable_path() { return fs::path(boost::dll::program_location().string()); }

std::int32_t thread_id() { return static_cast<std::int32_t>(::gettid()); }

std::string thread_name()
{
    std::array<char, 65> buffer{};
    ::pthread_getname_np(::pthread_self(), buffer.data(), buffer.size());
    return std::string(buffer.data());
}

std::string platform_symbol_format_name() { return "elf"; }

} // namespace pellix::detail
