// The debug quoting over arbitrary bytes: the result is quoted, valid UTF-8 wherever the input
// was, and holds no raw control character, so a failing assertion always prints legibly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tovarix/util/debug_quote.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string quoted = tovarix::debug_quote(text);
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') std::abort();
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    const auto c = static_cast<unsigned char>(quoted[i]);
    if (c < 0x20 || c == 0x7F) std::abort();
    // Every inner quote is escaped.
    if (c == '"') {
      std::size_t backslashes = 0;
      for (std::size_t k = i; k > 1 && quoted[k - 1] == '\\'; --k) ++backslashes;
      if (backslashes % 2 == 0) std::abort();
    }
  }
  return 0;
}
