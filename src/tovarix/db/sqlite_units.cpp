// Units (serial instances) of products.
#include <string_view>
#include <utility>

#include "tovarix/db/sqlite.h"
#include "tovarix/db/sqlite_detail.h"

namespace tovarix::db::sqlite {

// For a stored unit only the assignment columns can change, each only while it is NULL: an
// existing assignment wins and an upsert never clears one.
static constexpr std::string_view unit_upsert_sql =
    "INSERT INTO serial_instances (serial_id, product_id, state, assigned_card_id, assigned_at, "
    "github_issue_number)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6)\n"
    "             ON CONFLICT(serial_id, product_id) DO UPDATE SET\n"
    "                 assigned_card_id = COALESCE(serial_instances.assigned_card_id, "
    "excluded.assigned_card_id),\n"
    "                 assigned_at = COALESCE(serial_instances.assigned_at, excluded.assigned_at)";
static_assert(unit_upsert_sql.size() == 418);

static constexpr std::string_view unit_query_by_id_sql =
    "SELECT serial_id, product_id, state, assigned_card_id, assigned_at, github_issue_number\n"
    "             FROM serial_instances WHERE serial_id = ?1";
static_assert(unit_query_by_id_sql.size() == 143);

static constexpr std::string_view unit_query_by_card_sql =
    "SELECT serial_id, product_id, state, assigned_card_id, assigned_at, github_issue_number\n"
    "             FROM serial_instances WHERE assigned_card_id = ?1";
static_assert(unit_query_by_card_sql.size() == 150);

static constexpr std::string_view unit_query_by_product_sql =
    "SELECT serial_id, product_id, state, assigned_card_id, assigned_at, github_issue_number\n"
    "             FROM serial_instances WHERE product_id = ?1 ORDER BY serial_id";
static_assert(unit_query_by_product_sql.size() == 163);

// Matches by serial id alone, so it changes the units of every product that share it.
static constexpr std::string_view unit_state_update_sql =
    "UPDATE serial_instances SET state = ?1, assigned_card_id = ?2, assigned_at = ?3\n"
    "             WHERE serial_id = ?4";
static_assert(unit_state_update_sql.size() == 113);

static constexpr std::string_view unit_issue_number_update_sql =
    "UPDATE serial_instances SET github_issue_number = ?1 WHERE serial_id = ?2";
static_assert(unit_issue_number_update_sql.size() == 73);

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
  return drop_count(
      db->execute(unit_state_update_sql, {state, assigned_card_id, assigned_at, serial_id}));
}

Result<void, binding::Error> SqliteStore::set_unit_issue_number(
    std::string_view serial_id, std::int64_t github_issue_number) const {
  auto db = conn.lock();
  return drop_count(
      db->execute(unit_issue_number_update_sql, {github_issue_number, serial_id}));
}

}  // namespace tovarix::db::sqlite
