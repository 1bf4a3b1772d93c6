// The local store: one SQLite connection to a private in-memory database, behind one mutex.
//
// `open_in_memory` is the only way to make a store: it opens the database, turns foreign-key
// enforcement on and brings the schema up to date with the embedded migrations. Every operation
// takes the store's lock for its whole run, so a store may be shared by any number of threads;
// the operations of one store never interleave. Dropping the store closes the connection, and
// the database with it.
//
// The records below are plain values, free to copy between threads. Multi-statement writes run
// inside one savepoint, so a failed write leaves the database exactly as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tovarix/migrate/runner.h"
#include "tovarix/sqlite/binding.h"
#include "tovarix/util/card_note.h"
#include "tovarix/util/mutex.h"
#include "tovarix/util/result.h"

namespace tovarix::db::sqlite {

namespace binding = ::tovarix::sqlite;

// Why a store could not be opened: the database error of the open or the PRAGMA, or the error
// of the migration run. Displays as the error it holds.
struct OpenError {
  std::variant<binding::Error, migrate::Error> cause;

  [[nodiscard]] bool is_database_error() const noexcept {
    return std::holds_alternative<binding::Error>(cause);
  }
  [[nodiscard]] bool is_migration_error() const noexcept {
    return std::holds_alternative<migrate::Error>(cause);
  }
  [[nodiscard]] std::string to_string() const;
};

std::ostream& operator<<(std::ostream& os, const OpenError& error);

// One note of a card; shared with the domain layer's recipient snapshot.
using CardNote = ::tovarix::CardNote;

// One shop order, handed to a recipient or marked unassigned. Stored as a `cards` row, its
// `card_product_names` rows (list order) and its `notes` rows.
struct Card {
  std::string card_id;
  // Must name a `recipients` row when present.
  std::optional<std::string> recipient_id = std::nullopt;
  std::optional<std::string> recipient_name = std::nullopt;
  std::optional<std::string> shopify_order_id = std::nullopt;
  std::optional<std::string> shopify_order_name = std::nullopt;
  std::optional<std::string> shopify_customer_id = std::nullopt;
  std::optional<std::string> email = std::nullopt;
  std::optional<std::string> shipment_status = std::nullopt;
  std::optional<std::string> shipment_status_date = std::nullopt;
  bool partial_data = false;
  bool is_unassigned = false;
  std::optional<std::string> unassigned_customer_name = std::nullopt;
  std::optional<std::int64_t> last_updated_at = std::nullopt;
  std::vector<std::string> product_names{};
  std::string product_refs_json = "[]";  // opaque JSON text, kept byte for byte
  // Read back most recently inserted first. Within one card a note is identified by
  // (note_date, content); `author` is read but never written.
  std::vector<CardNote> notes{};
  // Read only: set by other means and kept by every upsert_card.
  std::optional<std::int64_t> github_issue_number = std::nullopt;

  bool operator==(const Card&) const = default;
};

// A kind of hardware that the tool hands out.
struct Product {
  std::string product_id;
  std::string name;
  std::optional<std::string> image_url = std::nullopt;
  std::optional<std::string> shopify_product_url = std::nullopt;
  std::optional<std::int64_t> github_issue_number = std::nullopt;

  bool operator==(const Product&) const = default;
};

// One serialised piece of a product, identified by (serial_id, product_id).
struct Unit {
  std::string serial_id;
  std::string product_id;  // must name a stored product
  std::string state;       // free text such as "Available" or "Assigned"
  // Must name a stored card when present.
  std::optional<std::string> assigned_card_id = std::nullopt;
  std::optional<std::string> assigned_at = std::nullopt;
  std::optional<std::int64_t> github_issue_number = std::nullopt;

  bool operator==(const Unit&) const = default;
};

// One row of the product-name query: a name and the card it belongs to.
struct ProductNameRow {
  std::string card_id;
  std::string name;

  bool operator==(const ProductNameRow&) const = default;
};

// One row of the note query: a note and the card it belongs to.
struct CardNoteRow {
  std::string card_id;
  CardNote note;

  bool operator==(const CardNoteRow&) const = default;
};

// The key that identifies a note within its card; compared byte for byte.
struct NoteKey {
  std::string note_date;
  std::string content;

  bool operator==(const NoteKey&) const = default;
};

// A pending edit whose retry_count has reached this is dormant: it stays queued but no longer
// counts as active.
inline constexpr std::int64_t DORMANT_RETRY_THRESHOLD = 15;

class SqliteStore;

// Opens a new, empty, private in-memory database with foreign keys enforced and the schema
// brought up to date. On failure nothing is left open.
[[nodiscard]] Result<SqliteStore, OpenError> open_in_memory();

// Every operation below locks `conn` for its whole run and returns the binding's error, as the
// engine or the binding produced it, on failure. An UPDATE or DELETE that matches no row succeeds.
class SqliteStore {
 public:
  // Inserts the card or overwrites every column but github_issue_number, replaces its product
  // names and reconciles its notes: stored notes whose key the list still holds stay untouched,
  // the others go, and listed notes not stored before are added. All or nothing.
  [[nodiscard]] Result<void, binding::Error> upsert_card(const Card& card) const;

  // Every card ordered by card_id (byte-wise), each with its product names in list order and its
  // notes, most recently inserted first. No partial list on failure.
  [[nodiscard]] Result<std::vector<Card>, binding::Error> read_all_cards() const;

  // Inserts the product or replaces its whole row: absent fields become NULL.
  [[nodiscard]] Result<void, binding::Error> upsert_product(const Product& product) const;

  // Every product ordered by name (byte-wise); equal names in no defined order.
  [[nodiscard]] Result<std::vector<Product>, binding::Error> read_all_products() const;

  // The product with exactly this id, or nullopt when there is none.
  [[nodiscard]] Result<std::optional<Product>, binding::Error> read_product_by_id(
      std::string_view product_id) const;

  // Inserts a new unit. For a stored one only a missing card or assignment time is filled in;
  // its state, issue number and any present assignment stay.
  [[nodiscard]] Result<void, binding::Error> upsert_unit(const Unit& unit) const;

  // The first unit with this serial id that the database yields (of any product), or nullopt.
  [[nodiscard]] Result<std::optional<Unit>, binding::Error> read_unit_by_id(
      std::string_view serial_id) const;

  // The product's units ordered by serial_id (byte-wise); empty when it has none.
  [[nodiscard]] Result<std::vector<Unit>, binding::Error> read_units_by_product(
      std::string_view product_id) const;

  // The units assigned to this card, in no defined order; empty when it has none.
  [[nodiscard]] Result<std::vector<Unit>, binding::Error> read_units_by_card(
      std::string_view card_id) const;

  // Sets state, card and time of every unit with this serial id, of whatever product; an absent
  // card or time clears that column. The issue number stays.
  [[nodiscard]] Result<void, binding::Error> update_unit_state(
      std::string_view serial_id, std::string_view state,
      const std::optional<std::string>& assigned_card_id,
      const std::optional<std::string>& assigned_at) const;

  // Sets the issue number of every unit with this serial id, of whatever product.
  [[nodiscard]] Result<void, binding::Error> set_unit_issue_number(
      std::string_view serial_id, std::int64_t github_issue_number) const;

  // Enqueues an active edit stamped with the current UTC time, replacing every queued edit with
  // the same entity_id and edit_type (of any entity_type, active or dormant). All or nothing.
  [[nodiscard]] Result<void, binding::Error> insert_pending_edit(std::string_view entity_type,
                                                                 std::string_view entity_id,
                                                                 std::string_view edit_type,
                                                                 std::string_view payload) const;

  // The number of queued edits that are not dormant.
  [[nodiscard]] Result<std::int64_t, binding::Error> count_active_pending_edits() const;

  // Whether the entity has a queued edit, of any edit type, that is not dormant.
  [[nodiscard]] Result<bool, binding::Error> has_pending_edits_for_entity(
      std::string_view entity_type, std::string_view entity_id) const;

  // The store's one connection. Lock it for every use; the lock is not re-entrant, so code that
  // holds it must release it before calling an operation of the store.
  Mutex<binding::Connection> conn;

 private:
  // Only open_in_memory makes a store, so every store has foreign keys on and a migrated schema.
  friend Result<SqliteStore, OpenError> open_in_memory();
  explicit SqliteStore(binding::Connection connection) : conn(std::move(connection)) {}
};

// A runner loaded with the twelve embedded scripts, V001 to V012. A script name that does not
// parse is a programming error and ends the process.
[[nodiscard]] migrate::Runner migrations_runner();

// Row mappers of the store's queries. Each reads its columns by index, in index order, and fails
// with the binding's error (ErrorKind::ColumnType for a value of another type) at the first
// column that cannot be read.

// A card query row; product_names and notes are left empty, a NULL product_refs_json reads "[]".
[[nodiscard]] Result<Card, binding::Error> map_card_row(const binding::Row& row);
// (card_id, name) of a product-name query row.
[[nodiscard]] Result<ProductNameRow, binding::Error> map_product_name_row(const binding::Row& row);
// (card_id, note) of a note query row.
[[nodiscard]] Result<CardNoteRow, binding::Error> map_card_note_row(const binding::Row& row);
// (note_date, content) of a note-key query row.
[[nodiscard]] Result<NoteKey, binding::Error> map_note_key_row(const binding::Row& row);
// A product query row.
[[nodiscard]] Result<Product, binding::Error> map_product_row(const binding::Row& row);
// A unit query row.
[[nodiscard]] Result<Unit, binding::Error> map_unit_row(const binding::Row& row);
// Column 0 of a COUNT(*) row.
[[nodiscard]] Result<std::int64_t, binding::Error> map_count_row(const binding::Row& row);

// A proleptic Gregorian calendar date.
struct CivilDate {
  std::uint64_t year = 0;
  std::uint64_t month = 0;  // 1 to 12
  std::uint64_t day = 0;    // 1 to 31

  bool operator==(const CivilDate&) const = default;
};

// The date `days` days after 1970-01-01. Exact for every day count a uint64 second count can
// give; a count so large that the arithmetic would overflow ends the process.
[[nodiscard]] CivilDate civil_from_days(std::uint64_t days) noexcept;

// `seconds` after 1970-01-01T00:00:00Z as "YYYY-MM-DDTHH:MM:SSZ"; the widths are minimums, so
// the year 10000 has five digits. Defined for every uint64.
[[nodiscard]] std::string format_utc_timestamp(std::uint64_t seconds);

}  // namespace tovarix::db::sqlite
