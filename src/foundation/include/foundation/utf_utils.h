#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Conversions between UTF-8 and UTF-16, and UTF-16 text functions that never split a grapheme
// cluster.
namespace UtfUtils {

// Malformed input is replaced (U+FFFD), never refused.
std::string toUtf8(std::u16string_view text);
std::u16string toUtf16(std::string_view text);

// UTF-16 index at which the first `count` grapheme clusters of `text` end; the text's length when
// it has fewer.
std::size_t getFirstGraphemesBound(std::u16string_view text, std::size_t count);

// Calls `chunkCallback` once per chunk, in text order. Each chunk ends on a grapheme boundary and
// holds at most `maxLength` units, except a single grapheme longer than that, which forms a chunk
// of its own (preceded by an empty chunk when the text begins with it).
void splitText(std::u16string_view text, std::size_t maxLength, const std::function<void(std::u16string_view)>& chunkCallback);

} // namespace UtfUtils
