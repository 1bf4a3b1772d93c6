#include "tovarix/util/debug_quote.h"

#include <cstdint>

#include <fmt/format.h>

#include "tovarix/util/utf.h"

namespace tovarix {

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8_sequence_length(text, i);
      if (length == 0) {
        out += fmt::format("\\x{{{:02x}}}", c);
        ++i;
      } else {
        const char32_t code_point = utf8_decode(text.substr(i, length));
        // The C1 control characters (U+0085 NEXT LINE among them) and the line and paragraph
        // separators break a line or hide in output like the ASCII controls do.
        if ((code_point >= 0x80 && code_point <= 0x9F) || code_point == 0x2028 ||
            code_point == 0x2029) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(code_point));
        } else {
          out.append(text.substr(i, length));
        }
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
  return out;
}

}  // namespace tovarix
