// The local store: one SQLite connection to a private in-memory database, behind one mutex.
//
// `open_in_memory` is the only way to make a store: it opens the database, turns foreign-key
// enforcement on and brings the schema up to date with the embedded migrations. Every operation
// takes the store's lock for its whole run, so a store may be shared by any number of threads;
// the operations of one store never interleave. Dropping the store closes the connection, and
// the database with it.
#pragma once

#include <ostream>
#include <string>
#include <variant>

#include "tovarix/migrate/runner.h"
#include "tovarix/sqlite/binding.h"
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

class SqliteStore {
 public:
  explicit SqliteStore(binding::Connection connection) : conn(std::move(connection)) {}

  // The store's one connection. Lock it for every use; the lock is not re-entrant, so code that
  // holds it must release it before calling an operation of the store.
  Mutex<binding::Connection> conn;
};

// A runner loaded with the twelve embedded scripts, V001 to V012. A script name that does not
// parse is a programming error and ends the process.
[[nodiscard]] migrate::Runner migrations_runner();

// Opens a new, empty, private in-memory database with foreign keys enforced and the schema
// brought up to date. On failure nothing is left open.
[[nodiscard]] Result<SqliteStore, OpenError> open_in_memory();

}  // namespace tovarix::db::sqlite
