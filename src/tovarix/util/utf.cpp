/*
 * Validates, decodes and measures UTF-8, and converts UTF-16LE to UTF-8. utf8_sequence_length is
 * the strict check that debug quoting, is_utf8 and utf16_length all rely on. Utf16leReader feeds
 * both utf8_length_of_utf16le and utf16le_to_utf8. utf16le_to_utf8 does not look for kInvalid, so
 * the length pass comes first: it sizes the output buffer and turns away malformed input.
 */
#include "tovarix/util/utf.h"

namespace tovarix {
namespace {

std::size_t utf8_length_of(char32_t code_point) {
  return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

// Walks UTF-16LE text one code point at a time. A code point of kInvalid marks an odd trailing
// byte or an unpaired surrogate, after which the walk must stop.
class Utf16leReader {
 public:
  static constexpr char32_t kInvalid = 0xFFFFFFFF;

  explicit Utf16leReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  bool done() const { return at_ == bytes_.size(); }

  char32_t next() {
    const auto unit = read_unit();
    // A missing unit, or a low surrogate with no high one before it, is invalid.
    if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return kInvalid;
    if (*unit < 0xD800 || *unit > 0xDBFF) return *unit;
    const auto low = read_unit();
    if (!low || *low < 0xDC00 || *low > 0xDFFF) return kInvalid;
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
  }

 private:
  std::optional<char32_t> read_unit() {
    // Fewer than two bytes left means an odd trailing byte.
    if (bytes_.size() - at_ < 2) return std::nullopt;
    const char32_t unit = bytes_[at_] | (char32_t{bytes_[at_ + 1]} << 8);
    at_ += 2;
    return unit;
  }

  std::span<const unsigned char> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

// Requires i < text.size(). Returns 1 to 4, or 0 for an invalid sequence starting at i.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char min_second = 0x80;
  unsigned char max_second = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) min_second = 0xA0;  // no overlong forms
    if (lead == 0xED) max_second = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) min_second = 0x90;
    if (lead == 0xF4) max_second = 0x8F;  // nothing above U+10FFFF
  } else {
    // Leads 0x80 to 0xC1 (continuation bytes and overlong two-byte leads) and 0xF5 upward start no
    // valid sequence.
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, and this check keeps the byte reads
  // below in range.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < min_second || byte(i + 1) > max_second) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

char32_t utf8_decode(std::string_view sequence) noexcept {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  // Expects one whole valid sequence. The lead keeps 5, 4 or 3 payload bits, so C3 A9 decodes as
  // (0x03 << 6) | 0x29 = 0xE9.
  char32_t code_point = lead & (sequence.size() == 2 ? 0x1F : sequence.size() == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < sequence.size(); ++k) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  }
  return code_point;
}

bool is_utf8(std::string_view text) noexcept { return utf16_length(text).has_value(); }

std::optional<std::size_t> utf16_length(std::string_view text) noexcept {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) return std::nullopt;
    units += length == 4 ? 2 : 1;  // only the four-byte forms lie beyond U+FFFF
    i += length;
  }
  return units;
}

std::optional<std::size_t> utf8_length_of_utf16le(std::span<const unsigned char> bytes) noexcept {
  std::size_t length = 0;
  for (Utf16leReader reader(bytes); !reader.done();) {
    const char32_t c = reader.next();
    if (c == Utf16leReader::kInvalid) return std::nullopt;
    length += utf8_length_of(c);
  }
  return length;
}

void utf16le_to_utf8(std::span<const unsigned char> bytes, char* out) noexcept {
  const auto put = [&out](char32_t bits) { *out++ = static_cast<char>(bits); };
  for (Utf16leReader reader(bytes); !reader.done();) {
    const char32_t c = reader.next();
    // Writes exactly utf8_length_of(c) bytes, so the output fills the length that
    // utf8_length_of_utf16le counted.
    switch (utf8_length_of(c)) {
      case 1: put(c); break;
      case 2: put(0xC0 | (c >> 6)); put(0x80 | (c & 0x3F)); break;
      case 3: put(0xE0 | (c >> 12)); put(0x80 | ((c >> 6) & 0x3F)); put(0x80 | (c & 0x3F)); break;
      default:
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
  }
}

}  // namespace tovarix
