/*
 * Tests opening an in-memory store. It checks that the migration history lists the applied scripts
 * in order, that tables end up with the expected columns and defaults, and that foreign keys are
 * enforced. It also checks that separate stores share no data, that OpenError reports what it
 * holds, and that using a moved-from store is fatal. The helpers lock the store's connection and
 * query it directly through query_map and query_row.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tovarix/db/sqlite.h"

namespace tovarix::db::sqlite {
namespace {

// One row of the schema history table, in its query's column order.
struct HistoryRow {
  std::int64_t version;
  std::string name;
  std::string applied_on;
  std::string checksum;
};

// Holds the connection lock for the query and returns an empty list after recording a failure.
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
    // A trailing Z marks the applied time as UTC.
    EXPECT_EQ(rows[i].applied_on.back(), 'Z');
  }
  // Pins the checksums of two scripts, so any edit to those scripts' text fails here.
  EXPECT_EQ(rows[6].checksum, "328701637440587379");
  EXPECT_EQ(rows[8].checksum, "13846679682648235257");
}

std::vector<std::string> columns(const SqliteStore& store, std::string_view table) {
  auto conn = store.conn.lock();
  auto names = conn->query_map("SELECT name FROM pragma_table_info(?1) ORDER BY cid", {table},
                               [](const binding::Row& row) { return row.text(0); });
  EXPECT_TRUE(names) << names.error();
  return names ? *names : std::vector<std::string>{};
}

TEST(StoreOpen, tables_have_their_columns_in_script_order) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory: " << store.error();
  // Columns added by later scripts, such as shopify_order_name, come after the original ones.
  EXPECT_EQ(columns(*store, "cards"),
            (std::vector<std::string>{"card_id", "recipient_id", "shopify_order_id",
                                      "shopify_customer_id", "recipient_name", "email",
                                      "shipment_status", "shipment_status_date", "partial_data",
                                      "is_unassigned", "unassigned_customer_name",
                                      "last_updated_at", "product_refs_json",
                                      "github_issue_number", "shopify_order_name"}));
  EXPECT_EQ(columns(*store, "notes"),
            (std::vector<std::string>{"id", "card_id", "note_date", "content", "synced_at",
                                      "author"}));
  EXPECT_EQ(columns(*store, "pending_edits"),
            (std::vector<std::string>{"id", "entity_type", "entity_id", "edit_type", "payload",
                                      "created_at", "retry_count", "last_attempted_at"}));
}

TEST(StoreOpen, column_defaults_survive_the_renames) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory: " << store.error();
  auto conn = store->conn.lock();
  ASSERT_TRUE(conn->execute_batch(
      "INSERT INTO products (product_id, name) VALUES ('p', 'P');"
      "INSERT INTO serial_instances (serial_id, product_id) VALUES ('s', 'p');"
      "INSERT INTO cards (card_id) VALUES ('c');"));
  const auto text = [](const binding::Row& row) { return row.text(0); };
  // The state default must hold its renamed value after the rename scripts.
  auto state = conn->query_row("SELECT state FROM serial_instances", {}, text);
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(*state, "Created");
  // product_refs_json defaults to an empty JSON array.
  auto refs = conn->query_row("SELECT product_refs_json FROM cards", {}, text);
  ASSERT_TRUE(refs) << refs.error();
  EXPECT_EQ(*refs, "[]");
}

TEST(StoreOpen, foreign_keys_are_enforced_from_the_start) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory: " << store.error();
  auto conn = store->conn.lock();
  auto orphan = conn->execute(
      "INSERT INTO serial_instances (serial_id, product_id, state) VALUES ('s', ?1, 'Available')",
      {"no-such-product"});
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().message, "FOREIGN KEY constraint failed");
}

TEST(StoreOpen, two_stores_share_nothing) {
  auto first = open_in_memory();
  auto second = open_in_memory();
  ASSERT_TRUE(first && second) << "open_in_memory";
  // Written only to the first store; both in-memory databases must stay apart.
  ASSERT_TRUE(first->conn.lock()->execute_batch("INSERT INTO cards (card_id) VALUES ('only-here');"));
  const auto count = [](const SqliteStore& store) {
    auto n = store.conn.lock()->query_row("SELECT COUNT(*) FROM cards", {},
                                          [](const binding::Row& row) { return row.int64(0); });
    EXPECT_TRUE(n) << n.error();
    return n ? *n : -1;
  };
  EXPECT_EQ(count(*first), 1);
  EXPECT_EQ(count(*second), 0);
}

TEST(StoreOpen, open_error_tells_which_error_it_holds) {
  const OpenError database{binding::Error{binding::ErrorKind::Engine, 7, 7, "out of memory"}};
  EXPECT_TRUE(database.is_database_error());
  EXPECT_FALSE(database.is_migration_error());
  EXPECT_EQ(database.to_string(), "out of memory");

  const OpenError migration{migrate::Error{
      migrate::ErrorKind::Apply, "error applying update",
      binding::Error{binding::ErrorKind::Engine, 1, 1, "no such table: x"}}};
  EXPECT_TRUE(migration.is_migration_error());
  // A migration error prints its message and the cause, each in backticks, joined by a comma.
  EXPECT_EQ(migration.to_string(), "`error applying update`, `no such table: x`");
}

TEST(StoreOpenDeathTest, an_operation_on_a_moved_from_store_is_fatal) {
  auto opened = open_in_memory();
  ASSERT_TRUE(opened.has_value()) << opened.error();
  SqliteStore store = std::move(*opened);
  EXPECT_TRUE(store.read_all_products().has_value());
  // opened still holds the moved-from store, and taking its connection lock aborts with this
  // message.
  EXPECT_DEATH(static_cast<void>(opened->read_all_products()),
               "cannot take lock: the value was moved away");
}

}  // namespace
}  // namespace tovarix::db::sqlite
