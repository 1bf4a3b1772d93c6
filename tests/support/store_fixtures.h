// Fixtures for the store's checks and tests: the check setups insert_test_card and
// insert_test_product, raw statements on the locked connection, and debug forms that
// GoogleTest prints when an assertion on a record fails. Each call locks the store it is given,
// so none may run while the caller holds `conn`.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tovarix/db/sqlite.h"

namespace tovarix::db::sqlite {

// The card of insert_test_card: "Test User", no recipient, "[]", no product names, no notes.
[[nodiscard]] Card test_card(std::string_view card_id);

// Upserts test_card(card_id); a failure stops the check with "upsert card". Call it inside
// ASSERT_NO_FATAL_FAILURE.
void insert_test_card(const SqliteStore& store, std::string_view card_id);

// Upserts the product `product_id` named "Test Product", every optional field absent; a failure
// stops the check with "upsert product". Call it inside ASSERT_NO_FATAL_FAILURE.
void insert_test_product(const SqliteStore& store, std::string_view product_id);

// Locks `conn`, executes the statements of `sql` without parameters and releases the lock:
// nothing, or the binding's error of the first failing statement.
[[nodiscard]] Result<void, binding::Error> run_sql(const SqliteStore& store, std::string_view sql);

// Column 0 of every row of `sql`, read as text under the lock. A failure is reported as a test
// failure and gives an empty list.
[[nodiscard]] std::vector<std::string> query_texts(const SqliteStore& store, std::string_view sql);

// Every row of `table` in rowid order, each as its columns' SQL literals joined by "|", so two
// dumps are equal exactly when the table holds the same rows with the same values and ids.
[[nodiscard]] std::vector<std::string> table_rows(const SqliteStore& store, std::string_view table);

// True when no transaction or savepoint is left open on the store's connection.
[[nodiscard]] bool is_autocommit(const SqliteStore& store);

// The engine's error for a violated foreign key, as the store passes it up.
[[nodiscard]] binding::Error foreign_key_error();

// The binding's error for a column that holds another type, or an integer out of range.
[[nodiscard]] binding::Error column_type_error(std::string message);

// For ASSERT_TRUE(ok(...)): success, or a failure that shows the error's message.
template <class T>
[[nodiscard]] ::testing::AssertionResult ok(const Result<T, binding::Error>& result) {
  if (result) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed with: " << result.error();
}

// A fixture that opens a new store for every test.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  [[nodiscard]] const SqliteStore& store() const { return *store_; }

 private:
  std::optional<SqliteStore> store_;
};

void PrintTo(const Card& card, std::ostream* os);
void PrintTo(const Product& product, std::ostream* os);
void PrintTo(const Unit& unit, std::ostream* os);

}  // namespace tovarix::db::sqlite
