// Out-of-memory sweep: for n = 1, 2, ... the n-th allocation of the engine fails while an
// operation runs, until the operation completes without reaching it. At every n the operation
// either succeeds whole or returns its error; after an error the database reads back exactly as
// before the call and the store keeps working.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "oom/failing_allocator.h"
#include "support/store_fixtures.h"
#include "tovarix/db/sqlite.h"

namespace tovarix::db::sqlite {
namespace {

using ::tovarix::testing::FailingAllocator;

// Every row of every table, each value quoted, tables by name and rows by rowid. The times of
// creation and of migration are left out: they follow the clock, not the operation.
std::vector<std::string> dump(const SqliteStore& store) {
  std::vector<std::string> lines;
  for (const auto& table :
       query_texts(store, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    const auto columns = query_texts(
        store, fmt::format("SELECT 'quote(' || name || ')' FROM pragma_table_info('{}') "
                           "WHERE name NOT IN ('created_at', 'applied_on') ORDER BY cid",
                           table));
    for (auto& row : query_texts(store, fmt::format("SELECT '{}|' || {} FROM {} ORDER BY rowid",
                                                    table, fmt::join(columns, " || '|' || "),
                                                    table))) {
      lines.push_back(std::move(row));
    }
  }
  return lines;
}

std::int64_t history_rows(const SqliteStore& store) {
  auto n = store.conn.lock()->query_row("SELECT COUNT(*) FROM tovarix_schema_history", {},
                                        [](const binding::Row& row) { return row.int64(0); });
  EXPECT_TRUE(n) << n.error();
  return n.value_or(-1);
}

TEST(OutOfMemory, open_in_memory_succeeds_whole_or_fails_at_every_allocation) {
  std::int64_t failures = 0;
  for (std::int64_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    FailingAllocator::arm(n);
    auto store = open_in_memory();
    const bool fired = FailingAllocator::fired();
    FailingAllocator::disarm();
    if (!fired) {
      ASSERT_TRUE(store) << store.error();
      EXPECT_EQ(history_rows(*store), 12);
      break;
    }
    if (store) {
      // The engine absorbed the failure; the store must still be complete.
      EXPECT_EQ(history_rows(*store), 12);
    } else {
      ++failures;
      EXPECT_FALSE(store.error().to_string().empty());
    }
  }
  EXPECT_GT(failures, 0) << "the sweep never made the open fail";
}

// A store holding a little of everything, so that every write meets existing rows.
std::optional<SqliteStore> filled_store() {
  auto store = open_in_memory();
  EXPECT_TRUE(store) << "open_in_memory";
  if (!store) return std::nullopt;
  const bool filled =
      store->upsert_product(Product{"PROD-1", "Headset", "https://img/1", std::nullopt, 7}) &&
      store->upsert_product(Product{"PROD-2", "Controller"}) &&
      store->upsert_card(Card{.card_id = "CARD-1",
                              .recipient_name = "Ada",
                              .product_names = {"Headset", "Controller", "Cable"},
                              .product_refs_json = R"([{"product_id":"PROD-1","serial_id":"SN-1"}])",
                              .notes = {{"2026-04-01", "A", std::nullopt},
                                        {"2026-04-02", "B", std::nullopt},
                                        {"2026-04-03", "C", std::nullopt}}}) &&
      store->upsert_unit(Unit{"SN-1", "PROD-1", "Available"}) &&
      store->insert_pending_edit("card", "C-1", "SaveNote", "{}");
  EXPECT_TRUE(filled) << "filling the store";
  return std::move(*store);
}

using Write = std::function<Result<void, binding::Error>(const SqliteStore&)>;

// Runs `write` with the n-th allocation failing, for n = 1, 2, ... until it runs without
// reaching the failure. A failed call must leave the database as it was, and the same store
// goes on to the next n; a call that succeeds must leave what a call without failures leaves.
void sweep(const Write& write) {
  auto reference = filled_store();
  ASSERT_TRUE(reference);
  ASSERT_TRUE(write(*reference)) << "the write fails without any allocation failure";
  const auto expected_after = dump(*reference);

  auto store = filled_store();
  ASSERT_TRUE(store);
  std::int64_t failures = 0;
  for (std::int64_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    const auto before = dump(*store);
    FailingAllocator::arm(n);
    const auto result = write(*store);
    const bool fired = FailingAllocator::fired();
    FailingAllocator::disarm();
    if (!result) {
      ++failures;
      ASSERT_EQ(dump(*store), before) << "a failed write changed the database: " << result.error();
      ASSERT_TRUE(store->conn.lock()->is_autocommit()) << "a failed write left a transaction open";
      continue;
    }
    ASSERT_EQ(dump(*store), expected_after) << "a write reported success but did not finish";
    if (!fired) break;
    store = filled_store();  // the write is done; start again from the filled state
    ASSERT_TRUE(store);
  }
  EXPECT_GT(failures, 0) << "the sweep never made the write fail";
}

TEST(OutOfMemory, upsert_card_of_an_existing_card) {
  sweep([](const SqliteStore& store) {
    return store.upsert_card(Card{.card_id = "CARD-1",
                                  .recipient_name = "Ada Lovelace",
                                  .partial_data = true,
                                  .product_names = {"Cable", "Headset", "Dongle"},
                                  .notes = {{"2026-04-02", "B", std::nullopt},
                                            {"2026-04-03", "C", std::nullopt},
                                            {"2026-04-04", "D", "ada"}}});
  });
}

TEST(OutOfMemory, upsert_card_of_a_new_card) {
  sweep([](const SqliteStore& store) {
    return store.upsert_card(Card{.card_id = "CARD-2",
                                  .is_unassigned = true,
                                  .unassigned_customer_name = "Grace",
                                  .product_names = {"One", "Two", "Three"},
                                  .notes = {{"d1", "x", std::nullopt},
                                            {"d2", "y", std::nullopt},
                                            {"d3", "z", std::nullopt}}});
  });
}

TEST(OutOfMemory, insert_pending_edit_replacing_an_edit) {
  sweep([](const SqliteStore& store) {
    return store.insert_pending_edit("card", "C-1", "SaveNote", R"({"note":"new"})");
  });
}

TEST(OutOfMemory, upsert_product_replacing_a_product) {
  sweep([](const SqliteStore& store) {
    return store.upsert_product(Product{"PROD-1", "Headset Beta", std::nullopt, "https://shop/1"});
  });
}

TEST(OutOfMemory, upsert_unit_new_and_existing) {
  sweep([](const SqliteStore& store) {
    return store.upsert_unit(Unit{"SN-2", "PROD-2", "Assigned", "CARD-1", "2026-04-07T00:00:00Z"});
  });
  sweep([](const SqliteStore& store) {
    return store.upsert_unit(Unit{"SN-1", "PROD-1", "Assigned", "CARD-1", "2026-04-07T00:00:00Z"});
  });
}

TEST(OutOfMemory, update_unit_state) {
  sweep([](const SqliteStore& store) {
    return store.update_unit_state("SN-1", "Assigned", "CARD-1", "2026-04-07T00:00:00Z");
  });
}

TEST(OutOfMemory, set_unit_issue_number) {
  sweep([](const SqliteStore& store) { return store.set_unit_issue_number("SN-1", 42); });
}

}  // namespace
}  // namespace tovarix::db::sqlite

int main(int argc, char** argv) {
  tovarix::testing::FailingAllocator::install();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
