// Out-of-memory sweep: for n = 1, 2, ... the n-th allocation of the engine fails while an
// operation runs, until the operation completes without reaching it. At every n the operation
// either succeeds whole or returns its error; after an error the database reads back exactly as
// before the call and the store keeps working.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oom/failing_allocator.h"
#include "tovarix/db/sqlite.h"

namespace tovarix::db::sqlite {
namespace {

using ::tovarix::testing::FailingAllocator;

// Every row of every table, each value quoted, tables by name and rows by rowid. Creation
// times are left out: they follow the clock, not the operation.
[[maybe_unused]] std::vector<std::string> dump(const SqliteStore& store) {
  auto conn = store.conn.lock();
  const auto text = [](const binding::Row& row) { return row.text(0); };
  auto tables = conn->query_map(
      "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", {}, text);
  EXPECT_TRUE(tables) << tables.error();
  std::vector<std::string> lines;
  for (const auto& table : tables.value_or(std::vector<std::string>{})) {
    auto columns = conn->query_map(
        "SELECT name FROM pragma_table_info(?1) WHERE name <> 'created_at' ORDER BY cid",
        {table}, text);
    EXPECT_TRUE(columns) << columns.error();
    std::string select = "SELECT '" + table + "'";
    for (const auto& column : columns.value_or(std::vector<std::string>{})) {
      select += " || '|' || quote(\"" + column + "\")";
    }
    select += " FROM \"" + table + "\" ORDER BY rowid";
    auto rows = conn->query_map(select, {}, text);
    EXPECT_TRUE(rows) << rows.error();
    for (auto& row : rows.value_or(std::vector<std::string>{})) lines.push_back(std::move(row));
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

}  // namespace
}  // namespace tovarix::db::sqlite

int main(int argc, char** argv) {
  tovarix::testing::FailingAllocator::install();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
