// The catalog search over arbitrary names and queries: never crashes, returns only active items
// of the repository, and an empty query returns every active item. Lower-casing the query in
// small pieces gives what one pass gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "tovarix/api/items.h"

namespace items = tovarix::api::items;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  items::Repository repo;
  std::set<std::string> active;
  const int count = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    const std::string name = input.ConsumeRandomLengthString(48);
    const auto id = items::add_item(repo, "pkg", name, std::nullopt, std::nullopt);
    if (!id) std::abort();
    if (input.ConsumeBool()) {
      if (!items::remove_item(repo, *id)) std::abort();
    } else {
      active.insert(*id);
    }
  }
  const std::size_t piece_bytes = input.ConsumeIntegralInRange<std::size_t>(4, 16);
  const std::string query = input.ConsumeRemainingBytesAsString();
  if (items::detail::lower_case(query, piece_bytes) != items::detail::lower_case(query)) {
    std::abort();
  }

  const auto found = items::search_item_catalog(repo, query);
  if (found.size() > active.size()) std::abort();
  for (const auto& entry : found) {
    if (active.count(entry.id) == 0) std::abort();
  }
  if (items::search_item_catalog(repo, "").size() != active.size()) std::abort();
  return 0;
}
