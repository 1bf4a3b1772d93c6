/*
 * Checks how the SQLite store saves and reads products. Lookups by id match exactly, and a save
 * replaces the whole row yet leaves the product's units in place. Listings come in byte order of
 * name. A column holding the wrong type fails both reads instead of reading as missing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/store_fixtures.h"
#include "tovarix/db/sqlite.h"

namespace tovarix::db::sqlite {
namespace {

// Every field is set, so a round trip that dropped any one of them would fail the equality check.
const Product full_product{.product_id = "PROD-1",
                           .name = "Headset",
                           .image_url = "https://img.example.com/h.png",
                           .shopify_product_url = "https://shop.example.com/h",
                           .github_issue_number = 12};

class ProductsTest : public StoreTest {
 protected:
  // Returns an empty list when the read fails, after recording the error.
  std::vector<Product> read_all() {
    auto products = store().read_all_products();
    EXPECT_TRUE(products) << "read_all: " << products.error();
    return products ? *products : std::vector<Product>{};
  }
};

TEST_F(ProductsTest, lookup_by_id_is_exact_and_returns_every_field) {
  ASSERT_TRUE(ok(store().upsert_product(full_product)));
  ASSERT_TRUE(ok(store().upsert_product(Product{.product_id = "PROD-2", .name = "Other"})));

  auto found = store().read_product_by_id("PROD-1");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, full_product);
  // Case, a trailing space, a prefix and the empty id all miss, and a miss is a successful read of
  // nullopt, not an error.
  for (const char* id : {"prod-1", "PROD-1 ", "PROD", ""}) {
    SCOPED_TRACE(id);
    auto missing = store().read_product_by_id(id);
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(*missing, std::nullopt);
  }
}

TEST_F(ProductsTest, saving_with_fewer_fields_clears_the_others) {
  ASSERT_TRUE(ok(store().upsert_product(full_product)));
  const Product bare{.product_id = "PROD-1", .name = "Headset v2"};
  ASSERT_TRUE(ok(store().upsert_product(bare)));
  EXPECT_EQ(read_all(), std::vector<Product>{bare});
}

// Columns outside Product also reset on a second save: github_issue_id goes back to NULL and
// is_serializable to 1.
TEST_F(ProductsTest, a_save_replaces_the_whole_row) {
  ASSERT_TRUE(ok(store().upsert_product(full_product)));
  ASSERT_TRUE(ok(run_sql(store(),
                         "UPDATE products SET github_issue_id = 'I_kw1', is_serializable = 0")));
  ASSERT_TRUE(ok(store().upsert_product(full_product)));
  EXPECT_EQ(query_texts(store(), "SELECT quote(github_issue_id) || ',' || is_serializable "
                                 "FROM products"),
            std::vector<std::string>{"NULL,1"});
}

TEST_F(ProductsTest, a_product_with_units_can_be_saved_again_and_keeps_them) {
  ASSERT_TRUE(ok(store().upsert_product(full_product)));
  const Unit unit{.serial_id = "SN-1", .product_id = "PROD-1", .state = "Available"};
  ASSERT_TRUE(ok(store().upsert_unit(unit)));

  // Saving the product again neither drops nor alters the unit that refers to it.
  ASSERT_TRUE(ok(store().upsert_product(Product{.product_id = "PROD-1", .name = "Renamed"})));
  auto units = store().read_units_by_product("PROD-1");
  ASSERT_TRUE(units) << units.error();
  EXPECT_EQ(*units, std::vector<Unit>{unit});
}

TEST_F(ProductsTest, products_come_ordered_by_name_byte_wise) {
  // \xC3\x84 is a two-byte UTF-8 letter whose lead byte 0xC3 sorts after every ASCII byte;
  // uppercase ASCII sorts before lowercase.
  const std::vector<std::string> names = {"banana", "\xC3\x84pfel", "apple", "Zebra", "Apple"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(ok(store().upsert_product(
        Product{.product_id = "P" + std::to_string(i), .name = names[i]})));
  }
  std::vector<std::string> read_names;
  for (const Product& product : read_all()) read_names.push_back(product.name);
  EXPECT_EQ(read_names,
            (std::vector<std::string>{"Apple", "Zebra", "apple", "banana", "\xC3\x84pfel"}));
}

TEST_F(ProductsTest, an_empty_store_has_no_products) {
  EXPECT_EQ(read_all(), std::vector<Product>{});
}

TEST_F(ProductsTest, a_value_of_the_wrong_type_fails_both_reads) {
  struct Case {
    const char* rows;
    const char* message;
  };
  // The index in each message is the column position in the read: 1 for name, 3 for
  // shopify_product_url, 4 for github_issue_number.
  const Case cases[] = {
      {"INSERT INTO products (product_id, name) VALUES ('PROD-1', X'00')",
       "invalid column type Blob at index 1, expected Text"},
      {"INSERT INTO products (product_id, name, shopify_product_url) "
       "VALUES ('PROD-1', 'n', X'00')",
       "invalid column type Blob at index 3, expected Text"},
      {"INSERT INTO products (product_id, name, github_issue_number) "
       "VALUES ('PROD-1', 'n', 'x')",
       "invalid column type Text at index 4, expected Integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    // A fresh store per case, so a bad row from one case cannot affect the next.
    auto opened = open_in_memory();
    ASSERT_TRUE(opened) << "open_in_memory";
    ASSERT_TRUE(ok(run_sql(*opened, c.rows)));
    const binding::Error expected = column_type_error(c.message);

    auto all = opened->read_all_products();
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error(), expected);
    // Only a missing row reads as none; a row that cannot be read is an error.
    auto by_id = opened->read_product_by_id("PROD-1");
    ASSERT_FALSE(by_id);
    EXPECT_EQ(by_id.error(), expected);
  }
}

}  // namespace
}  // namespace tovarix::db::sqlite
