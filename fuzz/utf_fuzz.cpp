// The UTF helpers over arbitrary bytes, read once as UTF-8 and once as UTF-16LE: they accept
// exactly what ICU's strict UTF-8 decoder accepts, and whatever they accept converts to the
// other form and back to the same bytes.
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "tovarix/util/utf.h"

namespace {

// U8_NEXT moves `i` past each sequence and sets `c` negative for an ill-formed one, so the loop
// always ends, and an empty text is accepted.
bool icu_accepts(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// Writes each 16-bit unit as two bytes, low byte first, so the result is always twice as long as
// the units.
std::string utf16le_bytes(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::span<const unsigned char> span_of(std::string_view bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The length's presence must agree with ICU, and its value sizes the buffer that utf8_to_utf16
  // fills completely.
  const auto units = tovarix::utf16_length(input);
  if (units.has_value() != icu_accepts(input)) std::abort();
  if (units) {
    std::u16string utf16(*units, u'\0');
    tovarix::utf8_to_utf16(input, utf16.data());
    const std::string le = utf16le_bytes(utf16);
    // The UTF-16LE bytes must report exactly the original UTF-8 length before they are converted
    // back and compared byte for byte.
    if (tovarix::utf8_length_of_utf16le(span_of(le)) != size) std::abort();
    std::string back(size, '\0');
    tovarix::utf16le_to_utf8(span_of(le), back.data());
    if (back != input) std::abort();
  }

  // The same bytes read as UTF-16LE; an accepted input of odd length can never pass, since
  // re-encoding gives two bytes per unit.
  const auto utf8_bytes = tovarix::utf8_length_of_utf16le(span_of(input));
  if (utf8_bytes) {
    std::string utf8(*utf8_bytes, '\0');
    tovarix::utf16le_to_utf8(span_of(input), utf8.data());
    const auto back_units = tovarix::utf16_length(utf8);
    // Accepted units must re-encode to UTF-8 that reads as exactly size / 2 units.
    if (!back_units || *back_units != size / 2) std::abort();
    std::u16string back(*back_units, u'\0');
    tovarix::utf8_to_utf16(utf8, back.data());
    if (utf16le_bytes(back) != input) std::abort();
  }
  return 0;
}
