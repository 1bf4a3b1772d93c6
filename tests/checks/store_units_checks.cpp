/*
 * Checks the unit table of an in-memory store. Most checks first add the product, and any card a
 * unit names, with insert_test_product and insert_test_card. Units are written with upsert_unit
 * and read back by id, by product or by card. set_unit_issue_number changes only the issue number.
 * update_unit_state changes the state, card and time but keeps that number. A missing serial id
 * reads back as an empty optional inside a successful result.
 */
#include <gtest/gtest.h>

#include "support/store_fixtures.h"
#include "tovarix/db/sqlite.h"

namespace tovarix::db::sqlite {
namespace {

// A unit of "PROD-RBC" assigned to `card_id`, with no time and no issue number.
Unit assigned_unit(std::string serial_id, std::string state, std::string card_id) {
  // Every unit built here belongs to PROD-RBC, so read_units_by_card_returns_assigned_units
  // inserts that product first.
  return Unit{.serial_id = std::move(serial_id),
              .product_id = "PROD-RBC",
              .state = std::move(state),
              .assigned_card_id = std::move(card_id)};
}

TEST(StoreUnits, product_unit_roundtrip) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";

  auto product = store->upsert_product(Product{.product_id = "PROD-002", .name = "Controller"});
  ASSERT_TRUE(product) << "upsert product: " << product.error();
  auto unit = store->upsert_unit(Unit{.serial_id = "CTRL-001",
                                      .product_id = "PROD-002",
                                      .state = "Available",
                                      .github_issue_number = 99});
  ASSERT_TRUE(unit) << "upsert unit: " << unit.error();

  auto units = store->read_units_by_product("PROD-002");
  ASSERT_TRUE(units) << "read_units: " << units.error();
  ASSERT_EQ(units->size(), 1U);
  const Unit& read = (*units)[0];
  EXPECT_EQ(read.serial_id, "CTRL-001");
  EXPECT_EQ(read.state, "Available");
  // Leaving assigned_card_id out of the initializer reads back as nullopt, not as an empty string.
  EXPECT_EQ(read.assigned_card_id, std::nullopt);
  EXPECT_EQ(read.github_issue_number, 99);
}

TEST(StoreUnits, read_unit_by_id_returns_existing) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";
  // ASSERT_NO_FATAL_FAILURE ends this check when the helper's own assertions fail, because a fatal
  // failure inside a helper returns only from the helper.
  ASSERT_NO_FATAL_FAILURE(insert_test_product(*store, "PROD-RBI"));

  auto upserted = store->upsert_unit(Unit{.serial_id = "SN-001",
                                          .product_id = "PROD-RBI",
                                          .state = "Available",
                                          .github_issue_number = 55});
  ASSERT_TRUE(upserted) << "upsert: " << upserted.error();

  auto unit = store->read_unit_by_id("SN-001");
  ASSERT_TRUE(unit) << "read: " << unit.error();
  ASSERT_TRUE(unit->has_value()) << "should exist";
  EXPECT_EQ((*unit)->serial_id, "SN-001");
  EXPECT_EQ((*unit)->state, "Available");
  EXPECT_EQ((*unit)->github_issue_number, 55);
}

TEST(StoreUnits, read_unit_by_id_returns_none_for_missing) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";

  auto unit = store->read_unit_by_id("nonexistent");
  ASSERT_TRUE(unit) << "read: " << unit.error();
  EXPECT_FALSE(unit->has_value());
}

TEST(StoreUnits, set_unit_issue_number_updates_number) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";
  ASSERT_NO_FATAL_FAILURE(insert_test_product(*store, "PROD-SIN"));

  auto upserted = store->upsert_unit(
      Unit{.serial_id = "SN-003", .product_id = "PROD-SIN", .state = "Available"});
  ASSERT_TRUE(upserted) << "upsert: " << upserted.error();
  // The unit was stored without an issue number, so reading 42 back shows that the setter wrote
  // it, not the upsert.
  auto set = store->set_unit_issue_number("SN-003", 42);
  ASSERT_TRUE(set) << "set issue number: " << set.error();

  auto unit = store->read_unit_by_id("SN-003");
  ASSERT_TRUE(unit) << "read: " << unit.error();
  ASSERT_TRUE(unit->has_value()) << "should exist";
  EXPECT_EQ((*unit)->github_issue_number, 42);
}

TEST(StoreUnits, update_unit_state_changes_state_only) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";
  ASSERT_NO_FATAL_FAILURE(insert_test_product(*store, "PROD-UUS"));
  ASSERT_NO_FATAL_FAILURE(insert_test_card(*store, "CARD-X"));

  auto upserted = store->upsert_unit(
      Unit{.serial_id = "SN-002", .product_id = "PROD-UUS", .state = "Available"});
  ASSERT_TRUE(upserted) << "upsert: " << upserted.error();
  // Setting the number to 77 before the state change gives update_unit_state a value that it has
  // to leave alone.
  auto set = store->set_unit_issue_number("SN-002", 77);
  ASSERT_TRUE(set) << "set issue number: " << set.error();
  // The arguments are the serial id, the new state, the card id and the assignment time, as the
  // expectations below read them back.
  auto updated = store->update_unit_state("SN-002", "Assigned", "CARD-X", "2026-04-07T00:00:00Z");
  ASSERT_TRUE(updated) << "update state: " << updated.error();

  auto unit = store->read_unit_by_id("SN-002");
  ASSERT_TRUE(unit) << "read: " << unit.error();
  ASSERT_TRUE(unit->has_value()) << "should exist";
  EXPECT_EQ((*unit)->state, "Assigned");
  EXPECT_EQ((*unit)->assigned_card_id, "CARD-X");
  EXPECT_EQ((*unit)->assigned_at, "2026-04-07T00:00:00Z");
  EXPECT_EQ((*unit)->github_issue_number, 77) << "github_issue_number must be preserved";
}

TEST(StoreUnits, read_units_by_card_returns_assigned_units) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";
  ASSERT_NO_FATAL_FAILURE(insert_test_product(*store, "PROD-RBC"));
  ASSERT_NO_FATAL_FAILURE(insert_test_card(*store, "CARD-123"));
  ASSERT_NO_FATAL_FAILURE(insert_test_card(*store, "CARD-999"));

  auto unit1 = store->upsert_unit(assigned_unit("SN-A1", "Assigned", "CARD-123"));
  ASSERT_TRUE(unit1) << "upsert unit1: " << unit1.error();
  auto unit2 = store->upsert_unit(assigned_unit("SN-A2", "Assigned", "CARD-123"));
  ASSERT_TRUE(unit2) << "upsert unit2: " << unit2.error();
  // SN-B1 is Available and assigned to CARD-999, so it must not appear in CARD-123's result.
  auto unit3 = store->upsert_unit(assigned_unit("SN-B1", "Available", "CARD-999"));
  ASSERT_TRUE(unit3) << "upsert unit3: " << unit3.error();

  auto units = store->read_units_by_card("CARD-123");
  ASSERT_TRUE(units) << "read: " << units.error();
  // Two of the three units name CARD-123; the count together with the loop shows that only that
  // card's units are returned.
  ASSERT_EQ(units->size(), 2U);
  for (const Unit& unit : *units) EXPECT_EQ(unit.assigned_card_id, "CARD-123");
}

}  // namespace
}  // namespace tovarix::db::sqlite
