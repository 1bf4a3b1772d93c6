// Products.
#include <string_view>
#include <utility>

#include "tovarix/db/sqlite.h"
#include "tovarix/db/sqlite_detail.h"

namespace tovarix::db::sqlite {

// REPLACE deletes a stored row and inserts the new one in one statement: nothing is merged, and
// github_issue_id, which no field holds, returns to NULL. The foreign key of serial_instances is
// checked at the end of the statement, when the row with the same id is back.
static constexpr std::string_view product_upsert_sql =
    "INSERT OR REPLACE INTO products (product_id, name, image_url, shopify_product_url, "
    "is_serializable, github_issue_number)\n"
    "             VALUES (?1, ?2, ?3, ?4, 1, ?5)";
static_assert(product_upsert_sql.size() == 164);

static constexpr std::string_view product_query_all_sql =
    "SELECT product_id, name, image_url, shopify_product_url, github_issue_number\n"
    "             FROM products ORDER BY name";
static_assert(product_query_all_sql.size() == 117);

static constexpr std::string_view product_query_by_id_sql =
    "SELECT product_id, name, image_url, shopify_product_url, github_issue_number\n"
    "                 FROM products WHERE product_id = ?1";
static_assert(product_query_by_id_sql.size() == 129);

Result<Product, binding::Error> map_product_row(const binding::Row& row) {
  Product product;
  ColumnReader columns(row);
  columns.text(product.product_id)
      .text(product.name)
      .optional_text(product.image_url)
      .optional_text(product.shopify_product_url)
      .optional_int64(product.github_issue_number);
  return columns.finish(std::move(product));
}

Result<void, binding::Error> SqliteStore::upsert_product(const Product& product) const {
  auto db = conn.lock();
  return drop_count(db->execute(product_upsert_sql,
                                {product.product_id, product.name, product.image_url,
                                 product.shopify_product_url, product.github_issue_number}));
}

Result<std::vector<Product>, binding::Error> SqliteStore::read_all_products() const {
  auto db = conn.lock();
  return db->query_map(product_query_all_sql, {}, map_product_row);
}

Result<std::optional<Product>, binding::Error> SqliteStore::read_product_by_id(
    std::string_view product_id) const {
  auto db = conn.lock();
  return db->query_row_optional(product_query_by_id_sql, {product_id}, map_product_row);
}

}  // namespace tovarix::db::sqlite
