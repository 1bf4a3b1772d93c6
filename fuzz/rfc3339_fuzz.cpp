// The history's time texts over arbitrary bytes: the reader never crashes, a text that reads
// writes back as a text that reads as the same time, and what the writer makes it writes again
// unchanged. Inputs of 12 bytes or more also name a time of the range directly, which must
// survive writing and reading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tovarix/migrate/runner.h"

namespace {

using tovarix::migrate::UtcTime;

void check_written(UtcTime time) {
  const std::string text = tovarix::migrate::format_rfc3339(time);
  // "YYYY-MM-DDTHH:MM:SS" then "Z", or "." with one to nine digits, the last not 0, then "Z".
  if (text.size() != 20 && (text.size() < 22 || text.size() > 30)) std::abort();
  if (text.back() != 'Z' || (text.size() > 20 && text[text.size() - 2] == '0')) std::abort();
  const auto again = tovarix::migrate::parse_rfc3339(text);
  if (!again || *again != time) std::abort();
  if (tovarix::migrate::format_rfc3339(*again) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto time = tovarix::migrate::parse_rfc3339(text)) check_written(*time);

  if (size >= 12) {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    std::memcpy(&seconds, data, sizeof seconds);
    std::memcpy(&nanoseconds, data + sizeof seconds, sizeof nanoseconds);
    const auto span = static_cast<std::uint64_t>(
        (UtcTime::last_second - UtcTime::first_second).count() + 1);
    const auto second =
        UtcTime::first_second + std::chrono::seconds(static_cast<std::int64_t>(seconds % span));
    const auto time = UtcTime::from(second, static_cast<std::int32_t>(nanoseconds % 1'000'000'000));
    if (!time) std::abort();
    check_written(*time);
  }
  return 0;
}
