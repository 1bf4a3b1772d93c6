// debug_quote: the quoted form in which debug output shows a text. Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tovarix {

// `text` between double quotes, with a backslash before an inner double quote or backslash,
// \n \r \t \0 for those characters, \u{hex} for other control characters (C0, DEL, C1) and
// the line and paragraph separators, and \x{hex} for a byte that is not part of valid UTF-8. Every other character stands as it is.
[[nodiscard]] std::string debug_quote(std::string_view text);

}  // namespace tovarix
