#include "exports_check.h"

#include <cxxabi.h>
#include <elf.h>
#include <fnmatch.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace {

// Symbols the linker itself defines in every shared object.
constexpr std::string_view kLinkerSymbols[] = {"_edata", "_end", "__bss_start", "_init", "_fini"};

// What the demangler puts before the name of the class or function a special symbol is made for.
constexpr std::string_view kSpecialPrefixes[] = {
    "typeinfo for ",     "typeinfo name for ",         "vtable for ",        "VTT for ", "non-virtual thunk to ",
    "virtual thunk to ", "covariant return thunk to ", "guard variable for "};

// The name that decides the owner: "vtable for A::B" is A::B's, "construction vtable for
// A-in-B::C" is B::C's.
std::string_view ownerName(std::string_view name)
{
    constexpr std::string_view construction = "construction vtable for ";
    if (name.starts_with(construction)) {
        const auto in = name.find("-in-");
        return in == std::string_view::npos ? std::string_view() : name.substr(in + 4);
    }
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (std::string_view prefix : kSpecialPrefixes) {
            if (name.starts_with(prefix)) {
                name.remove_prefix(prefix.size());
                stripped = true;
            }
        }
    }
    return name;
}

template <class T>
const T& at(const std::string& image, std::size_t offset)
{
    if (offset > image.size() || image.size() - offset < sizeof(T)) {
        throw std::runtime_error("truncated ELF file");
    }
    return *reinterpret_cast<const T*>(image.data() + offset);
}

} // namespace

std::string demangle(const std::string& symbol)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : std::string();
}

std::vector<std::string> splitList(std::string_view list)
{
    std::vector<std::string> items;
    while (!list.empty()) {
        const auto end = list.find(';');
        if (end != 0) {
            items.emplace_back(list.substr(0, end));
        }
        if (end == std::string_view::npos) {
            break;
        }
        list.remove_prefix(end + 1);
    }
    return items;
}

bool belongsTo(const std::string& symbol, const Interface& interface)
{
    for (std::string_view linker : kLinkerSymbols) {
        if (symbol == linker) {
            return true;
        }
    }
    if (symbol.starts_with("_Z")) {
        const std::string demangled = demangle(symbol);
        const std::string_view owner = ownerName(demangled);
        for (const std::string& ns : interface.namespaces) {
            if (owner.size() > ns.size() + 2 && owner.starts_with(ns) && owner.substr(ns.size(), 2) == "::") {
                return true;
            }
        }
        return false;
    }
    for (const std::string& pattern : interface.cNames) {
        if (fnmatch(pattern.c_str(), symbol.c_str(), 0) == 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> definedDynamicSymbols(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + file.string());
    }
    std::string image(std::filesystem::file_size(file), '\0');
    if (!in.read(image.data(), static_cast<std::streamsize>(image.size()))) {
        throw std::runtime_error("cannot read " + file.string());
    }
    const auto& header = at<Elf64_Ehdr>(image, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
        throw std::runtime_error(file.string() + " is not a 64-bit ELF file");
    }
    const auto section = [&](std::size_t index) -> const Elf64_Shdr& {
        if (index >= header.e_shnum) {
            throw std::runtime_error("bad section index in " + file.string());
        }
        return at<Elf64_Shdr>(image, header.e_shoff + index * sizeof(Elf64_Shdr));
    };

    std::vector<std::string> names;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr& symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM) {
            continue;
        }
        const Elf64_Shdr& strings = section(symbols.sh_link);
        if (strings.sh_offset > image.size() || image.size() - strings.sh_offset < strings.sh_size) {
            throw std::runtime_error("truncated string table in " + file.string());
        }
        // Entry 0 is the null symbol.
        for (std::size_t offset = sizeof(Elf64_Sym); offset + sizeof(Elf64_Sym) <= symbols.sh_size; offset += sizeof(Elf64_Sym)) {
            const auto& symbol = at<Elf64_Sym>(image, symbols.sh_offset + offset);
            if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_BIND(symbol.st_info) == STB_LOCAL) {
                continue;
            }
            if (symbol.st_name >= strings.sh_size) {
                throw std::runtime_error("bad symbol name in " + file.string());
            }
            const char* name = image.data() + strings.sh_offset + symbol.st_name;
            names.emplace_back(name, strnlen(name, strings.sh_size - symbol.st_name));
        }
    }
    return names;
}
