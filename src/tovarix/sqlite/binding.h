// A thin binding over the SQLite C API: connections, prepared statements with numbered
// parameters, typed column reads by index, batch execution and scoped transactions.
//
// A Connection is a move-only handle that owns one sqlite3 connection. It is opened without the
// engine's own mutex, so it must be used by one thread at a time: callers that share one put it
// behind a lock. Statements, rows and guards borrow the connection that made them and must not
// outlive it. Every fallible call returns Result<T, Error>; nothing throws.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "tovarix/util/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tovarix::sqlite {

// Flags for Connection::open. Their values are the engine's own SQLITE_OPEN_* values.
namespace open_flags {
extern const int read_write;
extern const int create;
extern const int uri;
extern const int no_mutex;
}  // namespace open_flags

enum class ErrorKind : std::uint8_t {
  Engine,      // the engine reported a failure; code, extended_code and message are its own
  NoRow,       // a single-row query found no row
  ColumnType,  // a column holds another type than the one read, or an integer out of range
  ColumnIndex, // a column index past the row's last column
};

// An error of the binding or of the engine underneath it. Displays as `message`.
struct Error {
  ErrorKind kind = ErrorKind::Engine;
  int code = 0;           // primary result code; 0 for errors the binding makes itself
  int extended_code = 0;  // extended result code; 0 for errors the binding makes itself
  std::string message;    // the engine's message, or the binding's own

  bool operator==(const Error&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Error& error);

// One value bound to a numbered parameter. Texts are borrowed, not copied: the text must stay
// alive until the statement has run. Booleans have no constructor of their own, so a caller
// states how it stores one (the store binds them as 32-bit 0 or 1).
class Param {
 public:
  Param(std::string_view text) noexcept : value_(text) {}
  Param(const std::string& text) noexcept : value_(std::string_view(text)) {}
  Param(const char* text) noexcept : value_(std::string_view(text)) {}
  Param(const std::optional<std::string>& text) noexcept;
  Param(std::int32_t value) noexcept : value_(value) {}
  Param(std::int64_t value) noexcept : value_(value) {}
  Param(const std::optional<std::int64_t>& value) noexcept;
  Param(std::nullopt_t) noexcept {}
  Param(bool) = delete;

 private:
  friend class Statement;
  std::variant<std::monostate, std::string_view, std::int32_t, std::int64_t> value_;
};

// The current row of a stepped statement; valid until the statement steps again.
// Column reads are 0-based and fail with ColumnType or ColumnIndex.
class Row {
 public:
  [[nodiscard]] Result<std::string, Error> text(int index) const;
  // NULL reads as nullopt.
  [[nodiscard]] Result<std::optional<std::string>, Error> optional_text(int index) const;
  [[nodiscard]] Result<std::int32_t, Error> int32(int index) const;
  [[nodiscard]] Result<std::int64_t, Error> int64(int index) const;
  // NULL reads as nullopt.
  [[nodiscard]] Result<std::optional<std::int64_t>, Error> optional_int64(int index) const;

 private:
  friend class Statement;
  Row(sqlite3* db, sqlite3_stmt* stmt) noexcept : db_(db), stmt_(stmt) {}
  // The error for a column of type `type` read as `expected`, or for an index out of range.
  [[nodiscard]] Error mismatch(int index, int type, std::string_view expected) const;
  // The text of a column known to hold one.
  [[nodiscard]] Result<std::string, Error> text_at(int index) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

// One prepared statement. Move-only; finalized when dropped.
class Statement {
 public:
  // Binds `params` to ?1, ?2, ... in order.
  [[nodiscard]] Result<void, Error> bind(std::initializer_list<Param> params);
  // Runs the statement to its next row: true when a row is ready, false when it is done.
  [[nodiscard]] Result<bool, Error> step();
  // The row that the last step() made ready.
  [[nodiscard]] Row row() const noexcept { return Row(db_, stmt_.get()); }

 private:
  friend class Connection;
  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept;
  };
  Statement(sqlite3* db, sqlite3_stmt* stmt) noexcept : db_(db), stmt_(stmt) {}

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

// A row mapper turns the current row into a value, or fails with the first unreadable column.
template <class M>
concept RowMapper = std::invocable<M&, const Row&> && requires(M& mapper, const Row& row) {
  typename std::invoke_result_t<M&, const Row&>::value_type;
  requires std::same_as<std::invoke_result_t<M&, const Row&>,
                        Result<typename std::invoke_result_t<M&, const Row&>::value_type, Error>>;
};

template <RowMapper M>
using MappedType = typename std::invoke_result_t<M&, const Row&>::value_type;

class Connection {
 public:
  // Opens `name` with `flags` plus extended result codes, and sets a busy timeout of 5000 ms.
  // Fails when the engine was built single-threaded or the open or the timeout fails; no
  // connection is left open then.
  [[nodiscard]] static Result<Connection, Error> open(std::string_view name, int flags);

  // Runs every statement of `sql` in turn, ignoring the rows they yield. Stops at the first
  // failing statement and returns its error; the statements before it stay applied.
  // A text holding a NUL byte runs nothing: it fails with SQLITE_MISUSE. So do prepare(),
  // execute() and the queries.
  [[nodiscard]] Result<void, Error> execute_batch(std::string_view sql);

  // Prepares the one statement of `sql`, which blanks, comments and semicolons may follow.
  // Anything else after it fails with SQLITE_MISUSE, "SQL text holds more than one statement",
  // and so it does for execute() and the queries, before anything runs.
  [[nodiscard]] Result<Statement, Error> prepare(std::string_view sql);

  // Binds `params`, runs the one statement of `sql` to its end and returns the number of
  // changed rows.
  [[nodiscard]] Result<std::int64_t, Error> execute(std::string_view sql,
                                                    std::initializer_list<Param> params = {});

  // Maps the first row with `mapper` and ignores further rows. No row: ErrorKind::NoRow.
  template <RowMapper M>
  [[nodiscard]] Result<MappedType<M>, Error> query_row(std::string_view sql,
                                                       std::initializer_list<Param> params,
                                                       M&& mapper);

  // As query_row, with the NoRow error turned into nullopt; every other error passes up.
  template <RowMapper M>
  [[nodiscard]] Result<std::optional<MappedType<M>>, Error> query_row_optional(
      std::string_view sql, std::initializer_list<Param> params, M&& mapper);

  // Maps every row, in the order the engine yields them. The first failing step or mapping
  // ends the query with its error and no list.
  template <RowMapper M>
  [[nodiscard]] Result<std::vector<MappedType<M>>, Error> query_map(
      std::string_view sql, std::initializer_list<Param> params, M&& mapper);

  // True when no transaction is open.
  [[nodiscard]] bool is_autocommit() const noexcept;

 private:
  struct Closer {
    void operator()(sqlite3* db) const noexcept;
  };
  explicit Connection(sqlite3* db) noexcept : db_(db) {}

  std::unique_ptr<sqlite3, Closer> db_;
};

// A transaction opened with "BEGIN DEFERRED". Rolled back with "ROLLBACK" when dropped before
// commit() succeeded.
class Transaction {
 public:
  [[nodiscard]] static Result<Transaction, Error> begin(Connection& conn);
  // "COMMIT". On failure the guard still rolls back when dropped.
  [[nodiscard]] Result<void, Error> commit();

  Transaction(Transaction&& other) noexcept : conn_(other.conn_) { other.conn_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

 private:
  explicit Transaction(Connection& conn) noexcept : conn_(&conn) {}
  Connection* conn_;  // null once committed, rolled back or moved from
};

// A savepoint: makes a group of statements atomic, also inside a caller's transaction. Rolled
// back to and released when dropped before release() succeeded, so the database is exactly as
// it was before begin().
class Savepoint {
 public:
  [[nodiscard]] static Result<Savepoint, Error> begin(Connection& conn);
  // Keeps what ran since begin().
  [[nodiscard]] Result<void, Error> release();

  Savepoint(Savepoint&& other) noexcept : conn_(other.conn_) { other.conn_ = nullptr; }
  Savepoint& operator=(Savepoint&&) = delete;
  ~Savepoint();

 private:
  explicit Savepoint(Connection& conn) noexcept : conn_(&conn) {}
  Connection* conn_;  // null once released, rolled back or moved from
};

// ---- implementation of the query templates ----------------------------------------------------

template <RowMapper M>
Result<MappedType<M>, Error> Connection::query_row(std::string_view sql,
                                                   std::initializer_list<Param> params,
                                                   M&& mapper) {
  auto stmt = prepare(sql);
  if (!stmt) return fail(std::move(stmt.error()));
  if (auto bound = stmt->bind(params); !bound) return fail(std::move(bound.error()));
  auto has_row = stmt->step();
  if (!has_row) return fail(std::move(has_row.error()));
  if (!*has_row) return fail(Error{ErrorKind::NoRow, 0, 0, "query returned no rows"});
  return mapper(stmt->row());
}

template <RowMapper M>
Result<std::optional<MappedType<M>>, Error> Connection::query_row_optional(
    std::string_view sql, std::initializer_list<Param> params, M&& mapper) {
  auto value = query_row(sql, params, std::forward<M>(mapper));
  if (value) return std::optional<MappedType<M>>(std::move(*value));
  if (value.error().kind == ErrorKind::NoRow) return std::optional<MappedType<M>>();
  return fail(std::move(value.error()));
}

template <RowMapper M>
Result<std::vector<MappedType<M>>, Error> Connection::query_map(
    std::string_view sql, std::initializer_list<Param> params, M&& mapper) {
  auto stmt = prepare(sql);
  if (!stmt) return fail(std::move(stmt.error()));
  if (auto bound = stmt->bind(params); !bound) return fail(std::move(bound.error()));
  std::vector<MappedType<M>> rows;
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row) return fail(std::move(has_row.error()));
    if (!*has_row) return rows;
    auto value = mapper(stmt->row());
    if (!value) return fail(std::move(value.error()));
    rows.push_back(std::move(*value));
  }
}

}  // namespace tovarix::sqlite
