// The schema-migration runner: applies versioned SQL scripts in version order and keeps a
// history table with one row per applied script (version, name part, applied_on, checksum).
//
// Before it applies anything the runner verifies the recorded rows against the scripts it was
// given: a recorded script that is missing or differs, or a script that is repeated, stops the
// run. Each script is applied together with its history row in one transaction, so a script is
// never left applied without its row. A Runner is immutable once built; run() may be called on
// one connection at a time, by the thread that owns that connection.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tovarix/sqlite/binding.h"
#include "tovarix/util/result.h"

namespace tovarix::migrate {

// A script as the program embeds it: its file name without extension, such as
// "V001__initial_schema", and its exact bytes.
struct EmbeddedMigration {
  std::string_view name;
  std::string_view sql;
};

enum class MigrationPrefix : char {
  Versioned = 'V',
  Unversioned = 'U',
};

// What a migration name says: its prefix, its version and its name part.
struct MigrationName {
  MigrationPrefix prefix = MigrationPrefix::Versioned;
  std::int32_t version = 0;
  std::string name;  // the word characters after "__", such as "initial_schema", in UTF-8

  bool operator==(const MigrationName&) const = default;
};

// Parses "<V|U><digits>__<name part>"; anything after the name part is ignored. The digits are
// a signed 32-bit decimal, leading zeros allowed. The name part is one or more word characters
// as a Unicode regular expression's \w takes them: letters and other alphabetic characters,
// marks, decimal digits, connector punctuation ("_" among them) and the two join controls. No
// quote is one. Fails with a readable reason for a text that is not UTF-8, another prefix, a
// missing part, a fractional version or one beyond the 32-bit range.
[[nodiscard]] Result<MigrationName, std::string> parse_migration_name(std::string_view name);

// SipHash-1-3 with zero keys over the name part, 0xFF, the version as 4 bytes little-endian,
// the script's bytes and 0xFF.
[[nodiscard]] std::uint64_t migration_checksum(std::string_view name, std::int32_t version,
                                               std::string_view sql) noexcept;

// A migration ready to run: its parsed name, its script and the script's checksum.
struct Migration {
  MigrationPrefix prefix = MigrationPrefix::Versioned;
  std::int32_t version = 0;
  std::string name;
  std::string_view sql;  // borrowed from the embedded script, which lives as long as the program
  std::uint64_t checksum = 0;

  // Parses `embedded.name` and computes the checksum; fails as parse_migration_name does.
  [[nodiscard]] static Result<Migration, std::string> from_embedded(
      const EmbeddedMigration& embedded);
};

// "V7__serial_state_rename": prefix, version without leading zeros, "__", name part.
std::ostream& operator<<(std::ostream& os, const Migration& migration);

// A UTC time to the nanosecond within the years 0 to 9999, the range of the history's time
// texts. Every time of the system clock lies within it. A plain value, safe to copy and share.
class UtcTime {
 public:
  // 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z, the first and the last second of the range.
  static constexpr std::chrono::sys_seconds first_second =
      std::chrono::sys_days(std::chrono::year(0) / 1 / 1);
  static constexpr std::chrono::sys_seconds last_second =
      std::chrono::sys_days(std::chrono::year(9999) / 12 / 31) + std::chrono::seconds(86399);

  // 1970-01-01T00:00:00Z.
  constexpr UtcTime() noexcept = default;

  // A time of the system clock, exactly; implicit because no such time falls outside the range.
  constexpr UtcTime(std::chrono::sys_time<std::chrono::nanoseconds> time) noexcept {
    constexpr std::int64_t per_second = 1'000'000'000;
    // Split without forming the floored second in nanoseconds, which overflows near the
    // clock's earliest time.
    std::int64_t seconds = time.time_since_epoch().count() / per_second;
    std::int64_t nanoseconds = time.time_since_epoch().count() % per_second;
    if (nanoseconds < 0) {
      --seconds;
      nanoseconds += per_second;
    }
    second_ = std::chrono::sys_seconds(std::chrono::seconds(seconds));
    nanoseconds_ = static_cast<std::int32_t>(nanoseconds);
  }

  // No time of a coarser or finer duration converts: the standard library would convert it to
  // 64-bit nanoseconds, which reach only the years 1677 to 2262 and wrap beyond them. A time in
  // whole seconds, days and the like is built exactly with from().
  template <class Duration>
    requires(!std::same_as<Duration, std::chrono::nanoseconds>)
  UtcTime(std::chrono::sys_time<Duration>) = delete;

  // The time `nanoseconds` past `second`, a time of the system clock in whole seconds or in a
  // multiple of them (sys_seconds, sys_days, ...). Nullopt unless nanoseconds lies in 0 to
  // 999999999 and second in first_second to last_second.
  template <std::integral Rep, class Period>
    requires(Period::den == 1)
  [[nodiscard]] static constexpr std::optional<UtcTime> from(
      std::chrono::sys_time<std::chrono::duration<Rep, Period>> second,
      std::int32_t nanoseconds) noexcept {
    if (nanoseconds < 0 || nanoseconds > 999'999'999) return std::nullopt;
    // Counted in seconds without overflow: a count beyond 64-bit seconds is far out of range.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / Period::num;
    const Rep count = second.time_since_epoch().count();
    if (std::cmp_greater(count, limit) || std::cmp_less(count, -limit)) return std::nullopt;
    const std::chrono::sys_seconds whole(
        std::chrono::seconds(static_cast<std::int64_t>(count) * Period::num));
    if (whole < first_second || whole > last_second) return std::nullopt;
    UtcTime time;
    time.second_ = whole;
    time.nanoseconds_ = nanoseconds;
    return time;
  }

  // The whole second that the time lies in (rounded down, also before 1970).
  [[nodiscard]] constexpr std::chrono::sys_seconds second() const noexcept { return second_; }
  // The nanoseconds past second(): 0 to 999999999.
  [[nodiscard]] constexpr std::int32_t nanoseconds() const noexcept { return nanoseconds_; }

  bool operator==(const UtcTime&) const = default;

 private:
  std::chrono::sys_seconds second_{};
  std::int32_t nanoseconds_ = 0;
};

// The time as format_rfc3339 writes it.
std::ostream& operator<<(std::ostream& os, UtcTime time);

// One row of the history table.
struct AppliedMigration {
  std::int32_t version = 0;
  std::string name;
  UtcTime applied_on;
  std::uint64_t checksum = 0;

  bool operator==(const AppliedMigration&) const = default;
};

// What a successful run applied, in the order it applied them.
struct Report {
  std::vector<AppliedMigration> applied;
};

enum class ErrorKind : std::uint8_t {
  CreateHistory,  // creating the history table failed
  ReadHistory,    // reading the history failed, or a row could not be read
  Missing,        // a recorded script is not among the scripts, or a script is out of order
  Divergent,      // a recorded script differs from the script of its version
  Repeated,       // the same script was given twice
  Apply,          // a script or its history row failed; that script is rolled back
};

// The runner's error. With a database error it displays as "`{message}`, `{database error}`",
// else as the message alone.
struct Error {
  ErrorKind kind = ErrorKind::Apply;
  std::string message;
  std::optional<sqlite::Error> database_error;

  [[nodiscard]] std::string to_string() const;
  bool operator==(const Error&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Error& error);

// The history table's fixed name.
inline constexpr std::string_view history_table = "tovarix_schema_history";

// RFC 3339 in UTC: "2026-04-07T00:00:00Z", with ".5" and the like before the "Z" when the time
// has a fraction of a second (nine digits at most, trailing zeros removed). The year always has
// four digits, "0000" to "9999".
[[nodiscard]] std::string format_rfc3339(UtcTime time);

// Reads an RFC 3339 date-time with "Z" or a numeric offset; digits past the ninth of a fraction
// are dropped. Nullopt when the text is not one, or when the time it names, in UTC, lies outside
// the years 0 to 9999.
[[nodiscard]] std::optional<UtcTime> parse_rfc3339(std::string_view text);

class Runner {
 public:
  explicit Runner(std::vector<Migration> migrations) : migrations_(std::move(migrations)) {}

  // Brings the database on `conn`, which must be in autocommit mode, up to the latest script:
  // creates the history table when missing, verifies the recorded rows, then applies every
  // script not yet recorded, in version order. Returns what it applied, or the first failure;
  // scripts applied before a failure stay applied with their rows.
  [[nodiscard]] Result<Report, Error> run(sqlite::Connection& conn) const;

 private:
  std::vector<Migration> migrations_;
};

}  // namespace tovarix::migrate
