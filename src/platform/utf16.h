#pragma once

#include <string>
#include <string_view>

namespace Logger {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

} // namespace Logger
