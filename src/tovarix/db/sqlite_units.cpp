// Units (serial instances) of products.
#include <string_view>
#include <utility>

#include "tovarix/db/sqlite.h"
#include "tovarix/db/sqlite_detail.h"
#include "tovarix/db/sqlite_statements.h"

namespace tovarix::db::sqlite {

using namespace statements;

// Reads the six columns in the order that all three unit queries select them.
Result<Unit, binding::Error> map_unit_row(const binding::Row& row) {
  Unit unit;
  ColumnReader columns(row);
  columns.text(unit.serial_id)
      .text(unit.product_id)
      .text(unit.state)
      .optional_text(unit.assigned_card_id)
      .optional_text(unit.assigned_at)
      .optional_int64(unit.github_issue_number);
  return columns.finish(std::move(unit));
}

Result<void, binding::Error> SqliteStore::upsert_unit(const Unit& unit) const {
  auto db = conn.lock();
  // For an existing (serial_id, product_id), the given state and github_issue_number are not
  // written; only an assignment column that is still NULL takes the new value.
  return drop_count(db->execute(unit_upsert_sql,
                                {unit.serial_id, unit.product_id, unit.state,
                                 unit.assigned_card_id, unit.assigned_at,
                                 unit.github_issue_number}));
}

Result<std::optional<Unit>, binding::Error> SqliteStore::read_unit_by_id(
    std::string_view serial_id) const {
  auto db = conn.lock();
  // Maps the first row only and steps no further.
  return db->query_row_optional(unit_query_by_id_sql, {serial_id}, map_unit_row);
}

Result<std::vector<Unit>, binding::Error> SqliteStore::read_units_by_product(
    std::string_view product_id) const {
  auto db = conn.lock();
  // Ordered by serial_id; read_units_by_card asks for no order.
  return db->query_map(unit_query_by_product_sql, {product_id}, map_unit_row);
}

Result<std::vector<Unit>, binding::Error> SqliteStore::read_units_by_card(
    std::string_view card_id) const {
  auto db = conn.lock();
  return db->query_map(unit_query_by_card_sql, {card_id}, map_unit_row);
}

Result<void, binding::Error> SqliteStore::update_unit_state(
    std::string_view serial_id, std::string_view state,
    const std::optional<std::string>& assigned_card_id,
    const std::optional<std::string>& assigned_at) const {
  auto db = conn.lock();
  // Unlike upsert_unit, this writes the assignment columns outright, so it can replace an existing
  // assignment. The values bind as ?1 state, ?2 card, ?3 time and ?4 serial id.
  return drop_count(
      db->execute(unit_state_update_sql, {state, assigned_card_id, assigned_at, serial_id}));
}

Result<void, binding::Error> SqliteStore::set_unit_issue_number(
    std::string_view serial_id, std::int64_t github_issue_number) const {
  auto db = conn.lock();
  // Every unit with this serial id gets the number, whatever its product. A serial id with no unit
  // still succeeds, because the count is dropped.
  return drop_count(
      db->execute(unit_issue_number_update_sql, {github_issue_number, serial_id}));
}

}  // namespace tovarix::db::sqlite
