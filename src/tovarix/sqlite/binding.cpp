#include "tovarix/sqlite/binding.h"

#include <sqlite3.h>

#include <climits>
#include <limits>

#include <fmt/format.h>

namespace tovarix::sqlite {

namespace open_flags {
const int read_write = SQLITE_OPEN_READWRITE;
const int create = SQLITE_OPEN_CREATE;
const int uri = SQLITE_OPEN_URI;
const int no_mutex = SQLITE_OPEN_NOMUTEX;
}  // namespace open_flags

namespace {

constexpr int busy_timeout_ms = 5000;

// The engine's error for result code `rc` on `db`, with the engine's message.
Error engine_error(sqlite3* db, int rc) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return Error{ErrorKind::Engine, rc & 0xff, rc, message != nullptr ? message : ""};
}

Error binding_misuse(std::string message) {
  return Error{ErrorKind::Engine, SQLITE_MISUSE, SQLITE_MISUSE, std::move(message)};
}

std::string_view type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

Error column_type_error(int index, int type, std::string_view expected) {
  return Error{ErrorKind::ColumnType, 0, 0,
               fmt::format("invalid column type {} at index {}, expected {}", type_name(type),
                           index, expected)};
}

// The SQL text's length as the engine takes it. Texts of 2 GiB and more are refused, and so are
// texts with a NUL byte: the engine stops reading at one, so whatever follows it would be
// dropped without a word.
Result<int, Error> sql_length(std::string_view sql) {
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
    return fail(Error{ErrorKind::Engine, SQLITE_TOOBIG, SQLITE_TOOBIG, "SQL text too long"});
  }
  if (sql.find('\0') != std::string_view::npos) {
    return fail(binding_misuse("SQL text holds a NUL byte"));
  }
  return static_cast<int>(sql.size());
}

// Whether `rest`, what follows a statement, holds nothing that the engine would run: only
// blanks as the engine's tokenizer takes them (space, tab, line feed, form feed, carriage
// return), semicolons, and comments, "--" to the end of its line and "/* */", either of which
// may run to the end of the text as in the engine. Anything else, be it a statement or not, is
// more than a one-statement call may take.
bool holds_no_statement(std::string_view rest) noexcept {
  std::size_t i = 0;
  while (i < rest.size()) {
    const std::string_view at = rest.substr(i);
    if (at.starts_with("--")) {
      i = rest.find('\n', i);
      if (i == std::string_view::npos) return true;
    } else if (at.starts_with("/*")) {
      i = rest.find("*/", i + 2);
      if (i == std::string_view::npos) return true;
      i += 2;
    } else if (std::string_view(" \t\n\f\r;").find(at.front()) != std::string_view::npos) {
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Error& error) { return os << error.message; }

Param::Param(const std::optional<std::string>& text) noexcept {
  if (text) value_ = std::string_view(*text);
}

Param::Param(const std::optional<std::int64_t>& value) noexcept {
  if (value) value_ = *value;
}

// ---- Row ------------------------------------------------------------------------------------

// Each read asks the engine for the column's type once and reads the value with one more call,
// so a row costs as few calls into the engine as a hand-written read. An index past the last
// column reads as NULL there, so the index is checked whenever the type is not the one wanted.

Error Row::mismatch(int index, int type, std::string_view expected) const {
  const int count = sqlite3_column_count(stmt_);
  if (index < 0 || index >= count) {
    return Error{ErrorKind::ColumnIndex, 0, 0,
                 fmt::format("column index {} out of range (row has {} columns)", index, count)};
  }
  return column_type_error(index, type, expected);
}

Result<std::string, Error> Row::text_at(int index) const {
  const auto* data = sqlite3_column_text(stmt_, index);
  if (data == nullptr) return fail(engine_error(db_, SQLITE_NOMEM));  // the only cause for text
  // Read with the stored length, so an embedded NUL byte is kept.
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index));
  // Built in place: a read of many short texts is dominated by copies otherwise.
  return Result<std::string, Error>(tl::in_place, reinterpret_cast<const char*>(data), size);
}

Result<std::string, Error> Row::text(int index) const {
  const int type = sqlite3_column_type(stmt_, index);
  if (type != SQLITE_TEXT) return fail(mismatch(index, type, "Text"));
  return text_at(index);
}

Result<std::optional<std::string>, Error> Row::optional_text(int index) const {
  const int type = sqlite3_column_type(stmt_, index);
  if (type == SQLITE_NULL) {
    if (index < 0 || index >= sqlite3_column_count(stmt_)) return fail(mismatch(index, type, "Text"));
    return std::optional<std::string>();
  }
  if (type != SQLITE_TEXT) return fail(mismatch(index, type, "Text"));
  const auto* data = sqlite3_column_text(stmt_, index);
  if (data == nullptr) return fail(engine_error(db_, SQLITE_NOMEM));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index));
  return Result<std::optional<std::string>, Error>(
      tl::in_place, std::in_place, reinterpret_cast<const char*>(data), size);
}

Result<std::int64_t, Error> Row::int64(int index) const {
  const int type = sqlite3_column_type(stmt_, index);
  if (type != SQLITE_INTEGER) return fail(mismatch(index, type, "Integer"));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<std::int32_t, Error> Row::int32(int index) const {
  auto value = int64(index);
  if (!value) return fail(std::move(value.error()));
  if (*value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    return fail(Error{ErrorKind::ColumnType, 0, 0,
                      fmt::format("integer {} at index {} out of 32-bit range", *value, index)});
  }
  return static_cast<std::int32_t>(*value);
}

Result<std::optional<std::int64_t>, Error> Row::optional_int64(int index) const {
  const int type = sqlite3_column_type(stmt_, index);
  if (type == SQLITE_NULL) {
    if (index < 0 || index >= sqlite3_column_count(stmt_)) {
      return fail(mismatch(index, type, "Integer"));
    }
    return std::optional<std::int64_t>();
  }
  if (type != SQLITE_INTEGER) return fail(mismatch(index, type, "Integer"));
  return std::optional<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

// ---- Statement ------------------------------------------------------------------------------

void Statement::Finalizer::operator()(sqlite3_stmt* stmt) const noexcept {
  sqlite3_finalize(stmt);
}

Result<void, Error> Statement::bind(std::initializer_list<Param> params) {
  const int expected = sqlite3_bind_parameter_count(stmt_.get());
  if (static_cast<std::size_t>(expected) != params.size()) {
    return fail(binding_misuse(fmt::format("statement takes {} parameters, {} given", expected,
                                           params.size())));
  }
  int index = 1;
  for (const Param& param : params) {
    int rc = SQLITE_OK;
    if (const auto* text = std::get_if<std::string_view>(&param.value_)) {
      // A null data pointer would bind NULL, so an empty view binds the empty text instead.
      // The text is bound with its length, so embedded NUL bytes are kept.
      const char* data = text->data() != nullptr ? text->data() : "";
      rc = sqlite3_bind_text64(stmt_.get(), index, data, text->size(), SQLITE_STATIC,
                               SQLITE_UTF8);
    } else if (const auto* i32 = std::get_if<std::int32_t>(&param.value_)) {
      rc = sqlite3_bind_int(stmt_.get(), index, *i32);
    } else if (const auto* i64 = std::get_if<std::int64_t>(&param.value_)) {
      rc = sqlite3_bind_int64(stmt_.get(), index, *i64);
    } else {
      rc = sqlite3_bind_null(stmt_.get(), index);
    }
    if (rc != SQLITE_OK) return fail(engine_error(db_, rc));
    ++index;
  }
  return {};
}

Result<bool, Error> Statement::step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(engine_error(db_, rc));
}

// ---- Connection -----------------------------------------------------------------------------

void Connection::Closer::operator()(sqlite3* db) const noexcept { sqlite3_close(db); }

Result<Connection, Error> Connection::open(std::string_view name, int flags) {
  if (sqlite3_threadsafe() == 0) {
    return fail(binding_misuse("SQLite was built single-threaded; refusing to open a connection"));
  }
  const std::string path(name);
  if (path.size() != std::char_traits<char>::length(path.c_str())) {
    return fail(binding_misuse("database name contains a NUL byte"));
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_EXRESCODE, nullptr);
  // The engine may hand out a handle even when the open fails; it closes with the Connection.
  Connection conn(raw);
  if (rc != SQLITE_OK) return fail(engine_error(raw, rc));
  if (const int timeout_rc = sqlite3_busy_timeout(raw, busy_timeout_ms); timeout_rc != SQLITE_OK) {
    return fail(engine_error(raw, timeout_rc));
  }
  return conn;
}

Result<Statement, Error> Connection::prepare(std::string_view sql) {
  auto length = sql_length(sql);
  if (!length) return fail(std::move(length.error()));
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db_.get(), sql.data(), *length, &raw, &tail);
  Statement stmt(db_.get(), raw);
  if (rc != SQLITE_OK) return fail(engine_error(db_.get(), rc));
  if (raw == nullptr) return fail(binding_misuse("SQL text holds no statement"));
  // The engine prepares only the first statement; one after it would never run.
  if (!holds_no_statement(sql.substr(static_cast<std::size_t>(tail - sql.data())))) {
    return fail(binding_misuse("SQL text holds more than one statement"));
  }
  return stmt;
}

Result<void, Error> Connection::execute_batch(std::string_view sql) {
  // Checked once for the whole text, before its first statement runs; what is left of the text
  // after each statement is shorter and holds no NUL byte either.
  if (auto length = sql_length(sql); !length) return fail(std::move(length.error()));
  while (!sql.empty()) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw,
                                      &tail);
    Statement stmt(db_.get(), raw);
    if (rc != SQLITE_OK) return fail(engine_error(db_.get(), rc));
    const auto consumed = static_cast<std::size_t>(tail - sql.data());
    sql.remove_prefix(consumed);
    if (raw == nullptr) {
      if (consumed == 0) break;  // nothing but blanks or comments is left
      continue;                  // an empty statement such as a lone ";"
    }
    for (;;) {
      auto has_row = stmt.step();
      if (!has_row) return fail(std::move(has_row.error()));
      if (!*has_row) break;
    }
  }
  return {};
}

Result<std::int64_t, Error> Connection::execute(std::string_view sql,
                                                std::initializer_list<Param> params) {
  auto stmt = prepare(sql);
  if (!stmt) return fail(std::move(stmt.error()));
  if (auto bound = stmt->bind(params); !bound) return fail(std::move(bound.error()));
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row) return fail(std::move(has_row.error()));
    if (!*has_row) break;
  }
  return static_cast<std::int64_t>(sqlite3_changes64(db_.get()));
}

bool Connection::is_autocommit() const noexcept { return sqlite3_get_autocommit(db_.get()) != 0; }

// ---- Transaction and Savepoint --------------------------------------------------------------

Result<Transaction, Error> Transaction::begin(Connection& conn) {
  if (auto begun = conn.execute_batch("BEGIN DEFERRED"); !begun) {
    return fail(std::move(begun.error()));
  }
  return Transaction(conn);
}

Result<void, Error> Transaction::commit() {
  auto committed = conn_->execute_batch("COMMIT");
  if (committed) conn_ = nullptr;
  return committed;
}

Transaction::~Transaction() {
  // Some failures (out of memory, for one) make the engine roll back by itself; there is then
  // no transaction left to roll back.
  if (conn_ != nullptr && !conn_->is_autocommit()) (void)conn_->execute_batch("ROLLBACK");
}

namespace {
constexpr std::string_view savepoint_begin = "SAVEPOINT tovarix_write";
constexpr std::string_view savepoint_release = "RELEASE tovarix_write";
constexpr std::string_view savepoint_rollback = "ROLLBACK TO tovarix_write";
}  // namespace

Result<Savepoint, Error> Savepoint::begin(Connection& conn) {
  if (auto begun = conn.execute_batch(savepoint_begin); !begun) {
    return fail(std::move(begun.error()));
  }
  return Savepoint(conn);
}

Result<void, Error> Savepoint::release() {
  auto released = conn_->execute_batch(savepoint_release);
  if (released) conn_ = nullptr;
  return released;
}

Savepoint::~Savepoint() {
  if (conn_ == nullptr || conn_->is_autocommit()) return;  // already undone by the engine
  if (conn_->execute_batch(savepoint_rollback) && conn_->execute_batch(savepoint_release)) return;
  // Rolling back to the savepoint failed: undo the whole transaction rather than keep a
  // half-written change.
  (void)conn_->execute_batch("ROLLBACK");
}

}  // namespace tovarix::sqlite
