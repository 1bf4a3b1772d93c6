// The twelve schema scripts, compiled into the program from migrations/*.sql at build time.
#pragma once

#include <span>

#include "tovarix/migrate/runner.h"

namespace tovarix::db::sqlite {

// The scripts in the order V001 to V012, each with its file name (without extension) and its
// exact bytes. The storage is static; the views stay valid for the whole run of the program.
[[nodiscard]] std::span<const migrate::EmbeddedMigration> embedded_migrations() noexcept;

}  // namespace tovarix::db::sqlite
