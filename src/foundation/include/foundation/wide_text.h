#pragma once

#include <string>
#include <string_view>

// Conversions between UTF-8 and wide (UTF-32) text, for desktop texts that reach UTF-8 logs and
// models. Code points up to U+10FFFF, no byte-order mark; invalid input throws std::range_error.
// The string-object overloads stop at the first NUL character, the view overloads take the whole
// view.
namespace std_utils {

std::string toUtf8(std::wstring_view text);
std::string toUtf8(const wchar_t* text);
std::string toUtf8(const std::wstring& text);

std::wstring fromUtf8(std::string_view text);
std::wstring fromUtf8(const char* text);
std::wstring fromUtf8(const std::string& text);

} // namespace std_utils
