#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tovarix/db/sqlite.h"

namespace tovarix::db::sqlite {
namespace {

struct HistoryRow {
  std::int64_t version;
  std::string name;
  std::string applied_on;
  std::string checksum;
};

std::vector<HistoryRow> history(const SqliteStore& store) {
  auto conn = store.conn.lock();
  auto rows = conn->query_map(
      "SELECT version, name, applied_on, checksum FROM tovarix_schema_history ORDER BY version",
      {}, [](const binding::Row& row) -> Result<HistoryRow, binding::Error> {
        HistoryRow out{*row.int64(0), *row.text(1), *row.text(2), *row.text(3)};
        return out;
      });
  EXPECT_TRUE(rows) << rows.error();
  return rows ? *rows : std::vector<HistoryRow>{};
}

TEST(StoreOpen, records_all_twelve_scripts_with_their_checksums) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory: " << store.error();
  const auto rows = history(*store);
  const std::vector<std::string> names = {
      "initial_schema",         "add_recipient_columns",  "add_avatar_hash",
      "products_schema_fix",    "card_product_refs",      "card_issue_and_note_sync",
      "serial_state_rename",    "shipment_status_rename", "return_underway_rename",
      "return_created_rename",  "add_shopify_order_name", "notes_author"};
  ASSERT_EQ(rows.size(), names.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(rows[i].version, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(rows[i].name, names[i]);
    EXPECT_EQ(rows[i].applied_on.back(), 'Z');
  }
  EXPECT_EQ(rows[6].checksum, "328701637440587379");
  EXPECT_EQ(rows[8].checksum, "13846679682648235257");
}

}  // namespace
}  // namespace tovarix::db::sqlite
