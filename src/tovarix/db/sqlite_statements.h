// The statements of the store, byte for byte: they are part of the database format, and the
// benchmarks run them through the raw engine API to measure the store against it. Values are
// never part of a text; they reach the engine only as the numbered parameters. Every text is
// checked against its length in bytes, blanks and line feeds included.
#pragma once

#include <string_view>

namespace tovarix::db::sqlite::statements {

// ---- Cards, their product names and notes -------------------------------------------------------

// The parameters follow the column list, not the record's field order: recipient_name is ?6.
// github_issue_number is in neither list, so an update keeps it.
inline constexpr std::string_view card_upsert_sql =
    "INSERT INTO cards (\n"
    "                card_id, recipient_id, shopify_order_id, shopify_order_name, "
    "shopify_customer_id,\n"
    "                recipient_name, email, shipment_status, shipment_status_date,\n"
    "                partial_data, is_unassigned, unassigned_customer_name, last_updated_at,\n"
    "                product_refs_json\n"
    "            ) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)\n"
    "            ON CONFLICT(card_id) DO UPDATE SET\n"
    "                recipient_id = excluded.recipient_id,\n"
    "                shopify_order_id = excluded.shopify_order_id,\n"
    "                shopify_order_name = excluded.shopify_order_name,\n"
    "                shopify_customer_id = excluded.shopify_customer_id,\n"
    "                recipient_name = excluded.recipient_name,\n"
    "                email = excluded.email,\n"
    "                shipment_status = excluded.shipment_status,\n"
    "                shipment_status_date = excluded.shipment_status_date,\n"
    "                partial_data = excluded.partial_data,\n"
    "                is_unassigned = excluded.is_unassigned,\n"
    "                unassigned_customer_name = excluded.unassigned_customer_name,\n"
    "                last_updated_at = excluded.last_updated_at,\n"
    "                product_refs_json = excluded.product_refs_json";
static_assert(card_upsert_sql.size() == 1236);

inline constexpr std::string_view product_name_delete_sql =
    "DELETE FROM card_product_names WHERE card_id = ?1";
static_assert(product_name_delete_sql.size() == 49);

inline constexpr std::string_view product_name_insert_sql =
    "INSERT INTO card_product_names (card_id, position, name) VALUES (?1, ?2, ?3)";
static_assert(product_name_insert_sql.size() == 76);

inline constexpr std::string_view note_key_query_sql =
    "SELECT note_date, content FROM notes WHERE card_id = ?1";
static_assert(note_key_query_sql.size() == 55);

inline constexpr std::string_view note_delete_sql =
    "DELETE FROM notes WHERE card_id = ?1 AND note_date = ?2 AND content = ?3";
static_assert(note_delete_sql.size() == 72);

inline constexpr std::string_view note_insert_sql =
    "INSERT INTO notes (card_id, note_date, content) VALUES (?1, ?2, ?3)";
static_assert(note_insert_sql.size() == 67);

inline constexpr std::string_view card_query_sql =
    "SELECT card_id, recipient_id, shopify_order_id, shopify_order_name, shopify_customer_id,\n"
    "                    recipient_name, email, shipment_status, shipment_status_date,\n"
    "                    partial_data, is_unassigned, unassigned_customer_name, "
    "last_updated_at,\n"
    "                    product_refs_json, github_issue_number\n"
    "             FROM cards\n"
    "             ORDER BY card_id";
static_assert(card_query_sql.size() == 375);

// Both child queries come ordered by card_id, which read_all_cards relies on.
inline constexpr std::string_view product_name_query_sql =
    "SELECT card_id, name FROM card_product_names ORDER BY card_id, position";
static_assert(product_name_query_sql.size() == 71);

inline constexpr std::string_view note_query_sql =
    "SELECT card_id, note_date, content, author FROM notes ORDER BY card_id, id DESC";
static_assert(note_query_sql.size() == 79);

// ---- Products -----------------------------------------------------------------------------------

// REPLACE deletes a stored row and inserts the new one in one statement: nothing is merged, and
// github_issue_id, which no field holds, returns to NULL. The foreign key of serial_instances is
// checked at the end of the statement, when the row with the same id is back.
inline constexpr std::string_view product_upsert_sql =
    "INSERT OR REPLACE INTO products (product_id, name, image_url, shopify_product_url, "
    "is_serializable, github_issue_number)\n"
    "             VALUES (?1, ?2, ?3, ?4, 1, ?5)";
static_assert(product_upsert_sql.size() == 164);

inline constexpr std::string_view product_query_all_sql =
    "SELECT product_id, name, image_url, shopify_product_url, github_issue_number\n"
    "             FROM products ORDER BY name";
static_assert(product_query_all_sql.size() == 117);

inline constexpr std::string_view product_query_by_id_sql =
    "SELECT product_id, name, image_url, shopify_product_url, github_issue_number\n"
    "                 FROM products WHERE product_id = ?1";
static_assert(product_query_by_id_sql.size() == 129);

// ---- Units --------------------------------------------------------------------------------------

// For a stored unit only the assignment columns can change, each only while it is NULL: an
// existing assignment wins and an upsert never clears one.
inline constexpr std::string_view unit_upsert_sql =
    "INSERT INTO serial_instances (serial_id, product_id, state, assigned_card_id, assigned_at, "
    "github_issue_number)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6)\n"
    "             ON CONFLICT(serial_id, product_id) DO UPDATE SET\n"
    "                 assigned_card_id = COALESCE(serial_instances.assigned_card_id, "
    "excluded.assigned_card_id),\n"
    "                 assigned_at = COALESCE(serial_instances.assigned_at, excluded.assigned_at)";
static_assert(unit_upsert_sql.size() == 418);

inline constexpr std::string_view unit_query_by_id_sql =
    "SELECT serial_id, product_id, state, assigned_card_id, assigned_at, github_issue_number\n"
    "             FROM serial_instances WHERE serial_id = ?1";
static_assert(unit_query_by_id_sql.size() == 143);

inline constexpr std::string_view unit_query_by_card_sql =
    "SELECT serial_id, product_id, state, assigned_card_id, assigned_at, github_issue_number\n"
    "             FROM serial_instances WHERE assigned_card_id = ?1";
static_assert(unit_query_by_card_sql.size() == 150);

inline constexpr std::string_view unit_query_by_product_sql =
    "SELECT serial_id, product_id, state, assigned_card_id, assigned_at, github_issue_number\n"
    "             FROM serial_instances WHERE product_id = ?1 ORDER BY serial_id";
static_assert(unit_query_by_product_sql.size() == 163);

// Matches by serial id alone, so it changes the units of every product that share it.
inline constexpr std::string_view unit_state_update_sql =
    "UPDATE serial_instances SET state = ?1, assigned_card_id = ?2, assigned_at = ?3\n"
    "             WHERE serial_id = ?4";
static_assert(unit_state_update_sql.size() == 113);

inline constexpr std::string_view unit_issue_number_update_sql =
    "UPDATE serial_instances SET github_issue_number = ?1 WHERE serial_id = ?2";
static_assert(unit_issue_number_update_sql.size() == 73);

// ---- Pending edits ------------------------------------------------------------------------------

// The replace key is (entity_id, edit_type): an edit of another entity_type goes too.
inline constexpr std::string_view pending_edit_delete_sql =
    "DELETE FROM pending_edits WHERE entity_id = ?1 AND edit_type = ?2";
static_assert(pending_edit_delete_sql.size() == 65);

inline constexpr std::string_view pending_edit_insert_sql =
    "INSERT INTO pending_edits (entity_type, entity_id, edit_type, payload, created_at, "
    "retry_count)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, 0)";
static_assert(pending_edit_insert_sql.size() == 139);

// The dormancy threshold is written into both texts, not bound.
inline constexpr std::string_view active_pending_edit_count_sql =
    "SELECT COUNT(*) FROM pending_edits WHERE retry_count < 15";
static_assert(active_pending_edit_count_sql.size() == 57);

inline constexpr std::string_view entity_pending_edit_count_sql =
    "SELECT COUNT(*) FROM pending_edits WHERE entity_type = ?1 AND entity_id = ?2 AND "
    "retry_count < 15";
static_assert(entity_pending_edit_count_sql.size() == 97);

}  // namespace tovarix::db::sqlite::statements
