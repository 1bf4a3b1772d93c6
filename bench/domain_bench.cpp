// Benchmarks of the domain layer: the repository's versioned saves, the catalog search and the
// shipment-status projection. These use no database, so they have no engine twin.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tovarix/api/items.h"
#include "tovarix/sync/shopify_projection.h"

namespace {

namespace items = tovarix::api::items;
namespace projection = tovarix::sync::shopify_projection;
using tovarix::db::repository::CatalogItem;
using tovarix::db::repository::OwnershipMode;
using tovarix::db::repository::Repository;

// Every call builds the same record and changes only its id, so the saves below differ only in
// which id they name.
CatalogItem item(std::string id) {
  return CatalogItem{std::move(id), "pkg-1", "Widget", OwnershipMode::ManualOverride{},
                     std::nullopt, true, 0};
}

// A save of a record that is already stored: lookup, version check and replace.
void repository_save_existing(benchmark::State& state) {
  Repository repo;
  // The first save passes version 0. Each timed save then passes the version returned by the save
  // before it, so the same stored record is looked up, checked and replaced on every iteration.
  std::int64_t version = *repo.upsert_item(item("item-1"), 0);
  for (auto _ : state) {
    version = *repo.upsert_item(item("item-1"), version);
    benchmark::DoNotOptimize(version);
  }
}
BENCHMARK(repository_save_existing);

// A first save: the record is inserted.
void repository_save_new(benchmark::State& state) {
  Repository repo;
  std::int64_t n = 0;
  for (auto _ : state) {
    // Each iteration names a new id ("item-0", "item-1", ...), so every save is an insert and the
    // repository grows for as long as the benchmark runs.
    auto saved = repo.upsert_item(item("item-" + std::to_string(n++)), 0);
    benchmark::DoNotOptimize(saved);
  }
}
BENCHMARK(repository_save_new);

void search_item_catalog(benchmark::State& state) {
  Repository repo;
  const char* const words[] = {"Alpha", "Beta", "Gamma", "Delta", "Σίσυφος", "İstanbul"};
  // The names cycle through the six words, so i = 7 gives "Beta Widget 7". Two of the words are
  // not ASCII.
  for (int i = 0; i < state.range(0); ++i) {
    const std::string name = std::string(words[i % 6]) + " Widget " + std::to_string(i);
    (void)items::add_item(repo, "pkg-1", name, std::nullopt, std::nullopt);
  }
  for (auto _ : state) {
    auto found = items::search_item_catalog(repo, "GAMMA WIDGET 99");
    benchmark::DoNotOptimize(found);
  }
  // Each search is counted as covering the whole catalog, so throughput reads as stored items per
  // second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(search_item_catalog)->Arg(10000)->Unit(benchmark::kMicrosecond);

void derive(benchmark::State& state) {
  const char* const states[] = {"label_printed", "in_transit", "confirmed", "delivered"};
  std::vector<projection::Fulfillment> fulfillments;
  for (int i = 0; i < state.range(0); ++i) {
    // Fulfillment i cycles through the four states, so i = 5 gives {"5", "success", "in_transit",
    // {"p5", "q5"}}.
    fulfillments.push_back({std::to_string(i), "success", std::string(states[i % 4]),
                            {"p" + std::to_string(i), "q" + std::to_string(i)}});
  }
  for (auto _ : state) {
    auto result = projection::derive(fulfillments, {});
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(derive)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
