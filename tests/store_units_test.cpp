/*
 * Checks the store's units, the rows of serial_instances. It covers how an upsert of a known
 * serial fills only a missing assignment, and how state updates and issue numbers apply to every
 * row of a serial. It checks that reads by product, card or serial match exactly and come in byte
 * order. It also checks that foreign-key and column-type failures come back as errors and leave
 * the table unchanged.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/store_fixtures.h"
#include "tovarix/db/sqlite.h"

namespace tovarix::db::sqlite {
namespace {

using OptionalText = std::optional<std::string>;

// Products "P-1" and "P-2" and cards "C-1" and "C-2" exist in every test.
class UnitsTest : public StoreTest {
 protected:
  // The base SetUp runs first so store() exists before the products and cards the units refer to
  // are inserted.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StoreTest::SetUp());
    for (const char* product : {"P-1", "P-2"}) {
      ASSERT_NO_FATAL_FAILURE(insert_test_product(store(), product));
    }
    for (const char* card : {"C-1", "C-2"}) {
      ASSERT_NO_FATAL_FAILURE(insert_test_card(store(), card));
    }
  }

  // Both helpers return an empty list when the read fails, after recording the error, so the next
  // comparison fails too.
  std::vector<Unit> units_of(std::string_view product_id) {
    auto units = store().read_units_by_product(product_id);
    EXPECT_TRUE(units) << "read_units: " << units.error();
    return units ? *units : std::vector<Unit>{};
  }

  std::vector<Unit> units_on(std::string_view card_id) {
    auto units = store().read_units_by_card(card_id);
    EXPECT_TRUE(units) << "read_units: " << units.error();
    return units ? *units : std::vector<Unit>{};
  }
};

// State is free text, here with non-ASCII UTF-8, and an Assigned unit needs no card: the store
// checks neither.
TEST_F(UnitsTest, a_new_unit_keeps_every_field_and_any_state_text) {
  const Unit unit{.serial_id = "SN-1",
                  .product_id = "P-1",
                  .state = "Zur\xC3\xBC" "ck \xE2\x9C\x93",
                  .assigned_card_id = "C-1",
                  .assigned_at = "2026-04-07T00:00:00Z",
                  .github_issue_number = 5};
  const Unit assigned_without_card{.serial_id = "SN-2", .product_id = "P-1", .state = "Assigned"};
  ASSERT_TRUE(ok(store().upsert_unit(unit)));
  ASSERT_TRUE(ok(store().upsert_unit(assigned_without_card)));
  EXPECT_EQ(units_of("P-1"), (std::vector<Unit>{unit, assigned_without_card}));

  auto by_id = store().read_unit_by_id("SN-1");
  ASSERT_TRUE(by_id) << by_id.error();
  EXPECT_EQ(*by_id, unit);
}

TEST_F(UnitsTest, a_second_upsert_only_fills_in_a_missing_assignment) {
  struct Case {
    const char* name;
    OptionalText stored_card, stored_at, new_card, new_at, expected_card, expected_at;
  };
  const OptionalText none;
  // Each row gives the stored assignment, the second upsert's assignment and the result. Card and
  // time fill independently: a NULL column takes the new value, a set one keeps its own, and an
  // absent new value never clears.
  const Case cases[] = {
      {"nothing stored takes both", none, none, "C-2", "T2", "C-2", "T2"},
      {"a stored assignment wins", "C-1", "T1", "C-2", "T2", "C-1", "T1"},
      {"a stored card keeps, a missing time fills", "C-1", none, "C-2", "T2", "C-1", "T2"},
      {"a stored time keeps, a missing card fills", none, "T1", "C-2", none, "C-2", "T1"},
      {"an absent new assignment clears nothing", "C-1", "T1", none, none, "C-1", "T1"},
      {"nothing on either side", none, none, none, none, none, none},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own serial, SN-0, SN-1 and so on, so the cases share no row.
    const std::string serial_id = "SN-" + std::to_string(serial++);
    ASSERT_TRUE(ok(store().upsert_unit(Unit{serial_id, "P-1", "Available", c.stored_card,
                                            c.stored_at, 1})));
    // State and issue number of the second record are ignored.
    ASSERT_TRUE(ok(store().upsert_unit(
        Unit{serial_id, "P-1", "Assigned", c.new_card, c.new_at, 2})));

    auto unit = store().read_unit_by_id(serial_id);
    ASSERT_TRUE(unit) << unit.error();
    // State Available and issue number 1 come from the first upsert.
    EXPECT_EQ(*unit, (Unit{serial_id, "P-1", "Available", c.expected_card, c.expected_at, 1}));
  }
}

TEST_F(UnitsTest, one_serial_under_two_products_is_two_units_changed_together) {
  for (const char* product : {"P-1", "P-2"}) {
    // The same serial under two products makes two rows, one per product.
    ASSERT_TRUE(ok(store().upsert_unit(
        Unit{.serial_id = "SN-X", .product_id = product, .state = "Available"})));
  }
  EXPECT_EQ(units_of("P-1").size(), 1U);
  EXPECT_EQ(units_of("P-2").size(), 1U);

  // Both updates match by serial alone, so each changes the two rows together.
  ASSERT_TRUE(ok(store().update_unit_state("SN-X", "Assigned", "C-1", "T")));
  ASSERT_TRUE(ok(store().set_unit_issue_number("SN-X", 8)));
  for (const char* product : {"P-1", "P-2"}) {
    SCOPED_TRACE(product);
    EXPECT_EQ(units_of(product), (std::vector<Unit>{{"SN-X", product, "Assigned", "C-1", "T", 8}}));
  }

  // With two rows for SN-X, the lookup by serial returns one of them, either product, both already
  // Assigned.
  auto one = store().read_unit_by_id("SN-X");
  ASSERT_TRUE(one) << one.error();
  ASSERT_TRUE(one->has_value());
  EXPECT_TRUE((*one)->product_id == "P-1" || (*one)->product_id == "P-2");
  EXPECT_EQ((*one)->state, "Assigned");
}

TEST_F(UnitsTest, update_state_without_card_and_time_clears_them_and_keeps_the_number) {
  ASSERT_TRUE(ok(store().upsert_unit(Unit{"SN-1", "P-1", "Assigned", "C-1", "T1", 3})));
  // Passing nullopt clears card and time; the issue number, which this call does not take, stays
  // 3.
  ASSERT_TRUE(ok(store().update_unit_state("SN-1", "Available", std::nullopt, std::nullopt)));
  EXPECT_EQ(units_of("P-1"),
            (std::vector<Unit>{{"SN-1", "P-1", "Available", std::nullopt, std::nullopt, 3}}));
}

TEST_F(UnitsTest, updates_of_an_unknown_serial_succeed_and_change_nothing) {
  ASSERT_TRUE(ok(store().upsert_unit(Unit{"SN-1", "P-1", "Available", "C-1", "T1", 3})));
  const auto before = table_rows(store(), "serial_instances");
  // sn-1 differs from SN-1 only in case; the card named does not exist, but no row is written.
  ASSERT_TRUE(ok(store().update_unit_state("sn-1", "Assigned", "C-missing", "T2")));
  ASSERT_TRUE(ok(store().set_unit_issue_number("SN-2", 4)));
  EXPECT_EQ(table_rows(store(), "serial_instances"), before);
}

TEST_F(UnitsTest, reads_that_match_nothing_give_empty_results) {
  ASSERT_TRUE(ok(store().upsert_unit(Unit{.serial_id = "SN-1", .product_id = "P-1",
                                          .state = "Available"})));
  ASSERT_TRUE(ok(store().upsert_unit(Unit{.serial_id = "SN-2", .product_id = "P-1",
                                          .state = "Assigned", .assigned_card_id = "C-1"})));
  // Reads by product and by card return an empty list, and the read by id returns nullopt, when
  // nothing matches exactly, even for a case change or the empty id.
  EXPECT_EQ(units_of("P-2"), std::vector<Unit>{});
  EXPECT_EQ(units_on("C-2"), std::vector<Unit>{});
  EXPECT_EQ(units_on("c-1"), std::vector<Unit>{});
  EXPECT_EQ(units_on(""), std::vector<Unit>{});
  auto missing = store().read_unit_by_id("sn-1");
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_EQ(*missing, std::nullopt);
}

TEST_F(UnitsTest, units_of_a_product_come_in_byte_order_of_serial_id) {
  for (const char* serial : {"SN-9", "sn-1", "SN-\xC3\xA9", "SN-10", "SN-a", "SN-2", "SN-A"}) {
    ASSERT_TRUE(ok(store().upsert_unit(Unit{.serial_id = serial, .product_id = "P-1",
                                            .state = "Available"})));
  }
  std::vector<std::string> serials;
  for (const Unit& unit : units_of("P-1")) serials.push_back(unit.serial_id);
  // Plain byte order: SN-10 before SN-2 because '1' < '2', uppercase before lowercase, the
  // two-byte é after ASCII, and sn-1 last because 's' follows 'S'.
  EXPECT_EQ(serials, (std::vector<std::string>{"SN-10", "SN-2", "SN-9", "SN-A", "SN-a",
                                               "SN-\xC3\xA9", "sn-1"}));
}

TEST_F(UnitsTest, a_missing_product_or_card_fails_with_the_foreign_key_error_and_writes_nothing) {
  ASSERT_TRUE(ok(store().upsert_unit(Unit{.serial_id = "SN-1", .product_id = "P-1",
                                          .state = "Available"})));
  struct Case {
    const char* name;
    // std::function lets each case hold its own lambda behind one call signature.
    std::function<Result<void, binding::Error>(const SqliteStore&)> write;
  };
  const Case cases[] = {
      {"new unit of an unknown product",
       [](const SqliteStore& s) {
         return s.upsert_unit(Unit{.serial_id = "SN-2", .product_id = "P-9", .state = "x"});
       }},
      {"new unit assigned to an unknown card",
       [](const SqliteStore& s) {
         return s.upsert_unit(Unit{.serial_id = "SN-2", .product_id = "P-1", .state = "x",
                                   .assigned_card_id = "C-9"});
       }},
      {"filling a missing card with an unknown one",
       [](const SqliteStore& s) {
         return s.upsert_unit(Unit{.serial_id = "SN-1", .product_id = "P-1", .state = "x",
                                   .assigned_card_id = "C-9"});
       }},
      {"setting an unknown card on a stored serial",
       [](const SqliteStore& s) { return s.update_unit_state("SN-1", "Assigned", "C-9", "T"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The snapshot is taken per case, so each failed write is compared with the table as it stood
    // just before it.
    const auto before = table_rows(store(), "serial_instances");
    auto written = c.write(store());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), foreign_key_error());
    EXPECT_EQ(table_rows(store(), "serial_instances"), before);
  }
}

TEST_F(UnitsTest, a_value_of_the_wrong_type_fails_every_read) {
  struct Case {
    const char* column;
    const char* value;
    const char* message;
  };
  // Indices are column positions in the unit read: 2 for state, 4 for assigned_at, 5 for
  // github_issue_number.
  const Case cases[] = {
      {"state", "X'00'", "invalid column type Blob at index 2, expected Text"},
      {"assigned_at", "X'00'", "invalid column type Blob at index 4, expected Text"},
      {"github_issue_number", "'seven'", "invalid column type Text at index 5, expected Integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    auto opened = open_in_memory();
    ASSERT_TRUE(opened) << "open_in_memory";
    // The writes below go through a const reference, so the store's write methods are callable on
    // a const SqliteStore.
    const SqliteStore& s = *opened;
    ASSERT_NO_FATAL_FAILURE(insert_test_product(s, "P-1"));
    ASSERT_NO_FATAL_FAILURE(insert_test_card(s, "C-1"));
    ASSERT_TRUE(ok(s.upsert_unit(Unit{.serial_id = "SN-1", .product_id = "P-1", .state = "s",
                                      .assigned_card_id = "C-1"})));
    // No WHERE clause: the store holds only SN-1, so this changes that one row.
    ASSERT_TRUE(ok(run_sql(s, std::string("UPDATE serial_instances SET ") + c.column + " = " +
                                  c.value)));
    const binding::Error expected = column_type_error(c.message);

    // All three reads fail with the same error; none reads the bad row as missing or skips it.
    auto by_id = s.read_unit_by_id("SN-1");
    ASSERT_FALSE(by_id);
    EXPECT_EQ(by_id.error(), expected);
    auto by_product = s.read_units_by_product("P-1");
    ASSERT_FALSE(by_product);
    EXPECT_EQ(by_product.error(), expected);
    auto by_card = s.read_units_by_card("C-1");
    ASSERT_FALSE(by_card);
    EXPECT_EQ(by_card.error(), expected);
  }
}

}  // namespace
}  // namespace tovarix::db::sqlite
