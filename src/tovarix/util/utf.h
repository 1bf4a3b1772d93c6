// Strict UTF-8 and UTF-16 helpers: only well-formed text passes (no overlong forms, no encoded
// surrogates, no lone surrogates, nothing above U+10FFFF). Conversions come in two steps, a
// measuring one that also validates and a filling one, so that a caller holding a secret sizes
// its buffer once and no reallocation leaves a copy behind. Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace tovarix {

// Length (1 to 4) of the well-formed UTF-8 sequence that starts at text[i], or 0 when the bytes
// there are not one. `i` must be less than text.size().
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept;

// The code point of one well-formed sequence, as measured by utf8_sequence_length.
[[nodiscard]] char32_t utf8_decode(std::string_view sequence) noexcept;

// Whether `text` is valid UTF-8.
[[nodiscard]] bool is_utf8(std::string_view text) noexcept;

// How many UTF-16 code units `text` takes, or nothing when it is not valid UTF-8.
[[nodiscard]] std::optional<std::size_t> utf16_length(std::string_view text) noexcept;

// Writes the UTF-16 form of `text`, which must be valid UTF-8, to out[0 .. *utf16_length(text)).
// `Unit` is any 16-bit code unit type: char16_t, or wchar_t on Windows.
template <class Unit>
void utf8_to_utf16(std::string_view text, Unit* out) noexcept {
  static_assert(sizeof(Unit) == 2);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text, i);
    const char32_t c = utf8_decode(text.substr(i, length));
    if (c < 0x10000) {
      *out++ = static_cast<Unit>(c);
    } else {
      *out++ = static_cast<Unit>(0xD800 + ((c - 0x10000) >> 10));
      *out++ = static_cast<Unit>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    i += length;
  }
}

// How many UTF-8 bytes the UTF-16 little-endian text `bytes` takes, or nothing when it is not
// valid UTF-16: an odd number of bytes, or a surrogate without its partner.
[[nodiscard]] std::optional<std::size_t> utf8_length_of_utf16le(
    std::span<const unsigned char> bytes) noexcept;

// Writes the UTF-8 form of `bytes`, which must be valid UTF-16LE, to
// out[0 .. *utf8_length_of_utf16le(bytes)).
void utf16le_to_utf8(std::span<const unsigned char> bytes, char* out) noexcept;

}  // namespace tovarix
