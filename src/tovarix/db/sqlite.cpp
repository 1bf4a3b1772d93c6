#include "tovarix/db/sqlite.h"

#include "tovarix/db/embedded_migrations.h"
#include "tovarix/util/fatal.h"

namespace tovarix::db::sqlite {

std::string OpenError::to_string() const {
  return std::visit(
      [](const auto& error) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(error)>, binding::Error>) {
          return error.message;
        } else {
          return error.to_string();
        }
      },
      cause);
}

std::ostream& operator<<(std::ostream& os, const OpenError& error) {
  return os << error.to_string();
}

migrate::Runner migrations_runner() {
  std::vector<migrate::Migration> migrations;
  for (const auto& embedded : embedded_migrations()) {
    auto migration = migrate::Migration::from_embedded(embedded);
    if (!migration) fatal(migration.error());
    migrations.push_back(std::move(*migration));
  }
  return migrate::Runner(std::move(migrations));
}

Result<SqliteStore, OpenError> open_in_memory() {
  const int flags = binding::open_flags::read_write | binding::open_flags::create |
                    binding::open_flags::uri | binding::open_flags::no_mutex;
  auto conn = binding::Connection::open(":memory:", flags);
  if (!conn) return fail(OpenError{std::move(conn.error())});

  // Before any other statement, so the migrations already run with foreign keys enforced.
  if (auto pragma = conn->execute_batch("PRAGMA foreign_keys = ON;"); !pragma) {
    return fail(OpenError{std::move(pragma.error())});
  }

  // The report says which scripts ran; a new database always runs all of them.
  if (auto migrated = migrations_runner().run(*conn); !migrated) {
    return fail(OpenError{std::move(migrated.error())});
  }
  // Every early return above drops `conn`, which closes the connection.
  return SqliteStore(std::move(*conn));
}

}  // namespace tovarix::db::sqlite
