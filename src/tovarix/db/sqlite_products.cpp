// Products.
#include <string_view>
#include <utility>

#include "tovarix/db/sqlite.h"
#include "tovarix/db/sqlite_detail.h"
#include "tovarix/db/sqlite_statements.h"

namespace tovarix::db::sqlite {

using namespace statements;

// The column order must match the SELECT lists of both product queries; the first column that
// cannot be read becomes the error.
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
  // The whole stored row is replaced, is_serializable is set to 1 by the text itself, and the
  // rows-affected count is discarded.
  return drop_count(db->execute(product_upsert_sql,
                                {product.product_id, product.name, product.image_url,
                                 product.shopify_product_url, product.github_issue_number}));
}

Result<std::vector<Product>, binding::Error> SqliteStore::read_all_products() const {
  auto db = conn.lock();
  // Sorted by name, not by id.
  return db->query_map(product_query_all_sql, {}, map_product_row);
}

Result<std::optional<Product>, binding::Error> SqliteStore::read_product_by_id(
    std::string_view product_id) const {
  auto db = conn.lock();
  // Empty rather than an error when no product has this id.
  return db->query_row_optional(product_query_by_id_sql, {product_id}, map_product_row);
}

}  // namespace tovarix::db::sqlite
