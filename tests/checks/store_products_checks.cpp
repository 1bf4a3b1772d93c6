/*
 * Checks the product table of an in-memory store. upsert_product and read_all_products round-trip
 * every field. A second upsert with the same product_id replaces the row instead of adding one.
 * read_product_by_id reports an unknown id as a successful, empty optional.
 */
#include <gtest/gtest.h>

#include "tovarix/db/sqlite.h"

namespace tovarix::db::sqlite {
namespace {

TEST(StoreProducts, product_row_roundtrip) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";

  // Designated initializers must follow Product's member order; fields left out keep their
  // defaults.
  const Product product{.product_id = "PROD-001",
                        .name = "Headset Alpha",
                        .image_url = "https://img.example.com/alpha.png",
                        .github_issue_number = 42};
  auto upserted = store->upsert_product(product);
  ASSERT_TRUE(upserted) << "upsert: " << upserted.error();

  auto products = store->read_all_products();
  ASSERT_TRUE(products) << "read_all: " << products.error();
  ASSERT_EQ(products->size(), 1U);
  const Product& read = (*products)[0];
  EXPECT_EQ(read.product_id, "PROD-001");
  EXPECT_EQ(read.name, "Headset Alpha");
  EXPECT_EQ(read.image_url, product.image_url);
  EXPECT_EQ(read.github_issue_number, 42);
}

TEST(StoreProducts, product_upsert_overwrites) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";

  // The first version leaves image_url and github_issue_number at their defaults, so the second
  // upsert also shows unset fields being filled in.
  auto v1 = store->upsert_product(Product{.product_id = "PROD-003", .name = "Old Name"});
  ASSERT_TRUE(v1) << "upsert v1: " << v1.error();
  auto v2 = store->upsert_product(Product{.product_id = "PROD-003",
                                          .name = "New Name",
                                          .image_url = "https://img.example.com/new.png",
                                          .github_issue_number = 7});
  ASSERT_TRUE(v2) << "upsert v2: " << v2.error();

  auto products = store->read_all_products();
  ASSERT_TRUE(products) << "read_all: " << products.error();
  ASSERT_EQ(products->size(), 1U);
  EXPECT_EQ((*products)[0].name, "New Name");
  EXPECT_EQ((*products)[0].github_issue_number, 7);
}

TEST(StoreProducts, read_product_by_id_returns_none_for_missing) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";

  auto product = store->read_product_by_id("nonexistent");
  ASSERT_TRUE(product) << "read: " << product.error();
  // The outer result holds success and the inner optional is empty, so a missing row is not an
  // error.
  EXPECT_FALSE(product->has_value());
}

}  // namespace
}  // namespace tovarix::db::sqlite
