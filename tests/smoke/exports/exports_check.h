#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// A shipped shared library as its CMake target describes it.
struct Deliverable {
    std::string target;
    std::string output; // the file's base name, also the prefix of its C names
    std::string file;
    std::string namespaces; // ';'-separated, as CMake lists them
    std::string cNames;     // ';'-separated glob patterns
};

std::vector<Deliverable> deliverables();

inline void PrintTo(const Deliverable& library, std::ostream* out) { *out << library.file; }

// What a library may export: names in its own C++ namespaces and C names matching its patterns.
struct Interface {
    std::vector<std::string> namespaces;
    std::vector<std::string> cNames;
};

std::vector<std::string> splitList(std::string_view list);

// The demangled C++ name, or an empty string when the symbol is not one.
std::string demangle(const std::string& symbol);

// True when the (mangled) dynamic symbol belongs to the interface. A C++ symbol belongs when its
// demangled name, after a "vtable for ", "typeinfo for ", thunk and similar prefix, starts with one
// of the namespaces: std::vector<Calls::X>::push_back does not belong to Calls.
bool belongsTo(const std::string& symbol, const Interface& interface);

// The names of the global and weak symbols that the ELF file defines in its dynamic symbol table:
// what it exports. `nm -D --defined-only` also lists LOCAL entries (lower-case letters) that GNU ld
// leaves there for symbols the version script made local while a linked library defines them too;
// the dynamic linker never binds to those. Throws std::runtime_error when the file cannot be read
// as 64-bit ELF.
std::vector<std::string> definedDynamicSymbols(const std::filesystem::path& file);
