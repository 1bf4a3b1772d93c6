#include "support/store_fixtures.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tovarix/util/debug_struct.h"

namespace tovarix::db::sqlite {

Card test_card(std::string_view card_id) {
  Card card;
  card.card_id = std::string(card_id);
  card.recipient_name = "Test User";
  card.product_refs_json = "[]";
  return card;
}

void insert_test_card(const SqliteStore& store, std::string_view card_id) {
  auto upserted = store.upsert_card(test_card(card_id));
  ASSERT_TRUE(upserted) << "upsert card: " << upserted.error();
}

void insert_test_product(const SqliteStore& store, std::string_view product_id) {
  Product product;
  product.product_id = std::string(product_id);
  product.name = "Test Product";
  auto upserted = store.upsert_product(product);
  ASSERT_TRUE(upserted) << "upsert product: " << upserted.error();
}

Result<void, binding::Error> run_sql(const SqliteStore& store, std::string_view sql) {
  auto conn = store.conn.lock();
  return conn->execute_batch(sql);
}

std::vector<std::string> query_texts(const SqliteStore& store, std::string_view sql) {
  auto conn = store.conn.lock();
  auto rows = conn->query_map(sql, {}, [](const binding::Row& row) { return row.text(0); });
  if (!rows) {
    ADD_FAILURE() << sql << ": " << rows.error();
    return {};
  }
  return *rows;
}

std::vector<std::string> table_rows(const SqliteStore& store, std::string_view table) {
  const auto columns = query_texts(
      store, fmt::format("SELECT 'quote(' || name || ')' FROM pragma_table_info('{}') ORDER BY cid",
                         table));
  if (columns.empty()) {
    ADD_FAILURE() << "no table " << table;
    return {};
  }
  return query_texts(store, fmt::format("SELECT {} FROM {} ORDER BY rowid",
                                        fmt::join(columns, " || '|' || "), table));
}

bool is_autocommit(const SqliteStore& store) { return store.conn.lock()->is_autocommit(); }

binding::Error foreign_key_error() {
  // SQLITE_CONSTRAINT and SQLITE_CONSTRAINT_FOREIGNKEY
  return binding::Error{binding::ErrorKind::Engine, 19, 787, "FOREIGN KEY constraint failed"};
}

binding::Error column_type_error(std::string message) {
  return binding::Error{binding::ErrorKind::ColumnType, 0, 0, std::move(message)};
}

void StoreTest::SetUp() {
  auto opened = open_in_memory();
  ASSERT_TRUE(opened) << "open_in_memory: " << opened.error();
  store_.emplace(std::move(*opened));
}

void PrintTo(const Card& card, std::ostream* os) {
  DebugStruct(*os, "Card")
      .field("card_id", card.card_id)
      .field("recipient_id", card.recipient_id)
      .field("recipient_name", card.recipient_name)
      .field("shopify_order_id", card.shopify_order_id)
      .field("shopify_order_name", card.shopify_order_name)
      .field("shopify_customer_id", card.shopify_customer_id)
      .field("email", card.email)
      .field("shipment_status", card.shipment_status)
      .field("shipment_status_date", card.shipment_status_date)
      .field("partial_data", card.partial_data)
      .field("is_unassigned", card.is_unassigned)
      .field("unassigned_customer_name", card.unassigned_customer_name)
      .field("last_updated_at", card.last_updated_at)
      .field("product_names", card.product_names)
      .field("product_refs_json", card.product_refs_json)
      .field("notes", card.notes)
      .field("github_issue_number", card.github_issue_number)
      .finish();
}

void PrintTo(const Product& product, std::ostream* os) {
  DebugStruct(*os, "Product")
      .field("product_id", product.product_id)
      .field("name", product.name)
      .field("image_url", product.image_url)
      .field("shopify_product_url", product.shopify_product_url)
      .field("github_issue_number", product.github_issue_number)
      .finish();
}

void PrintTo(const Unit& unit, std::ostream* os) {
  DebugStruct(*os, "Unit")
      .field("serial_id", unit.serial_id)
      .field("product_id", unit.product_id)
      .field("state", unit.state)
      .field("assigned_card_id", unit.assigned_card_id)
      .field("assigned_at", unit.assigned_at)
      .field("github_issue_number", unit.github_issue_number)
      .finish();
}

}  // namespace tovarix::db::sqlite
