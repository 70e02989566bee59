#pragma once

#include <bit>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace twinlex::documents {

using Bytes = std::span<const unsigned char>;

// A loaded file's text. The signature decides: FF FE, then FE FF, then EF BB BF; without one the
// bytes are UTF-8 when they are valid UTF-8 and Windows-1252 otherwise (the code page is UTF-8,
// and the fallback keeps legacy files readable without losing a byte).
std::u16string decodeFileText(Bytes bytes);

// An upper bound of the CR, LF and U+2028 in the text the bytes decode to, from the bytes alone
// (a cheap count that sizes the list of lines before the text exists).
std::size_t breakBound(Bytes bytes);

// UTF-8 by the standard rules: four-byte sequences become surrogate pairs and every maximal
// ill-formed subpart becomes one U+FFFD.
std::u16string decodeUtf8(Bytes bytes);

// The text when the bytes are well-formed UTF-8, nothing otherwise.
std::optional<std::u16string> decodeUtf8Strict(Bytes bytes);

// Windows-1252; its five unassigned bytes 81, 8D, 8F, 90, 9D become the C1 controls of the same
// value, so every byte maps to one code unit.
std::u16string decodeWindows1252(Bytes bytes);

// 16-bit code units, U+0000 included; a last odd byte is ignored.
std::u16string decodeUtf16(Bytes bytes, std::endian order);

}  // namespace twinlex::documents
