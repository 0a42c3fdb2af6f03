#include "foundation/wide_text.h"

#include <codecvt>
#include <locale>

// The standard facet is deprecated but still the reference for this conversion, errors included.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace std_utils {

namespace {

using Converter = std::wstring_convert<std::codecvt_utf8<wchar_t>>;

} // namespace

std::string toUtf8(std::wstring_view text) { return Converter().to_bytes(text.data(), text.data() + text.size()); }

std::string toUtf8(const wchar_t* text) { return Converter().to_bytes(text); }

std::string toUtf8(const std::wstring& text) { return toUtf8(text.c_str()); }

std::wstring fromUtf8(std::string_view text) { return Converter().from_bytes(text.data(), text.data() + text.size()); }

std::wstring fromUtf8(const char* text) { return Converter().from_bytes(text); }

std::wstring fromUtf8(const std::string& text) { return fromUtf8(text.c_str()); }

} // namespace std_utils

#pragma GCC diagnostic pop
