// Migration-name parsing over arbitrary bytes: never crashes, no name part holds a quote (the
// history row statement holds it between quotes), and whatever parses prints back as a name
// that parses to the same thing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "tovarix/migrate/runner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = tovarix::migrate::parse_migration_name(text);
  if (!parsed) return 0;
  if (parsed->name.empty() || parsed->version < 0) std::abort();
  if (parsed->name.find('\'') != std::string::npos) std::abort();

  const tovarix::migrate::Migration migration{parsed->prefix, parsed->version, parsed->name, "",
                                              0};
  std::ostringstream printed;
  printed << migration;
  const auto again = tovarix::migrate::parse_migration_name(printed.str());
  if (!again || *again != *parsed) std::abort();
  return 0;
}
