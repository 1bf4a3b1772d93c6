/*
 * Applies embedded SQL migration scripts to an SQLite connection and records each one in a history
 * table. Runner::run creates that table when it is absent, reads its rows through map_history_row,
 * and checks every recorded row against the embedded migration of the same version by name and
 * checksum before anything runs. It then queues the unrecorded migrations by version and stamps
 * each with the time before the first script starts. Each script runs in its own transaction
 * together with the INSERT of its history row, so a script and its record commit or roll back
 * together. The checksum covers name, version and script text, so changing migration_checksum
 * changes what every recorded row must match.
 */
#include "tovarix/migrate/runner.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <sstream>

#include <fmt/format.h>

#include "tovarix/util/debug_quote.h"
#include "tovarix/util/siphash.h"
#include "tovarix/util/utf.h"

namespace tovarix::migrate {
namespace {

namespace chrono = std::chrono;

// The history table's statements; the table name is filled in once, where each is used.
constexpr std::string_view create_history_sql =
    "CREATE TABLE IF NOT EXISTS {}(\n"
    "             version INT4 PRIMARY KEY,\n"
    "             name VARCHAR(255),\n"
    "             applied_on VARCHAR(255),\n"
    "             checksum VARCHAR(255));";
// Ascending order makes the last element of the recorded rows the highest applied version.
constexpr std::string_view read_history_sql =
    "SELECT version, name, applied_on, checksum FROM {} ORDER BY version ASC;";
// Every value written into the text is safe: the name part is word characters only, none of
// which is a quote, and the other values are digits and the characters of the time format.
constexpr std::string_view history_row_sql =
    "INSERT INTO {} (version, name, applied_on, checksum) VALUES ({}, '{}', '{}', '{}')";

// Only the ASCII digits '0' to '9'; no locale is consulted.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A word character as a Unicode regular expression's \w takes it: alphabetic (letters, letter
// numbers and some marks), a mark, a decimal digit, connector punctuation or a join control.
// Within ASCII that is exactly [A-Za-z0-9_].
bool is_word(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL)) {
    return true;
  }
  // The M mask covers all three mark categories, ND decimal digits and PC connector punctuation
  // such as '_'.
  return (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// The code point at text[pos], and the position after it; a negative code point when the bytes
// there are not UTF-8.
UChar32 next_code_point(std::string_view text, std::size_t& pos) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  UChar32 c = 0;
  // U8_NEXT moves pos past the whole sequence, one to four bytes, or past the bad bytes when it
  // reports an error.
  U8_NEXT(bytes, pos, text.size(), c);
  return c;
}

// Reads exactly `width` digits at text[pos]; advances pos.
std::optional<int> fixed_digits(std::string_view text, std::size_t& pos, std::size_t width) {
  // On any failure pos is left unchanged. A width of at most 4 keeps the value at 9999 or below,
  // so it cannot overflow.
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = text[pos + i];
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += width;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

Error database_failure(ErrorKind kind, std::string_view message, sqlite::Error error) {
  return Error{kind, std::string(message), std::move(error)};
}

// Uses the stream operator, so a migration shows as, for example, V3__add_index.
std::string display(const Migration& migration) {
  std::ostringstream os;
  os << migration;
  return os.str();
}

// A recorded row names no prefix: every recorded script is a versioned one.
std::string display(const AppliedMigration& applied) {
  return fmt::format("V{}__{}", applied.version, applied.name);
}

// Columns are read in order, and the first one that fails ends the mapping.
Result<AppliedMigration, sqlite::Error> map_history_row(const sqlite::Row& row) {
  auto version = row.int32(0);
  if (!version) return fail(std::move(version.error()));
  auto name = row.text(1);
  if (!name) return fail(std::move(name.error()));
  auto applied_on_text = row.text(2);
  if (!applied_on_text) return fail(std::move(applied_on_text.error()));
  auto checksum_text = row.text(3);
  if (!checksum_text) return fail(std::move(checksum_text.error()));

  // A stored value of the right type but the wrong shape is reported as a column-type error that
  // names the version and quotes the text.
  const auto invalid = [&](std::string_view column, const std::string& value) {
    return sqlite::Error{sqlite::ErrorKind::ColumnType, 0, 0,
                         fmt::format("history row of version {} holds an invalid {}: {}",
                                     *version, column, value)};
  };
  const auto applied_on = parse_rfc3339(*applied_on_text);
  if (!applied_on) return fail(invalid("applied_on", *applied_on_text));
  std::uint64_t checksum = 0;
  const char* first = checksum_text->data();
  const char* last = first + checksum_text->size();
  const auto [end, ec] = std::from_chars(first, last, checksum);
  // The checksum must be unsigned decimal digits that fill the whole text. An empty text, "12a",
  // "-1" and anything above 2^64 - 1 are all rejected.
  if (checksum_text->empty() || ec != std::errc() || end != last) {
    return fail(invalid("checksum", *checksum_text));
  }
  return AppliedMigration{*version, std::move(*name), *applied_on, checksum};
}

// Runs `work` inside "BEGIN DEFERRED" ... "COMMIT"; rolls back on any failure.
template <class Work>
Result<void, sqlite::Error> in_transaction(sqlite::Connection& conn, Work&& work) {
  auto tx = sqlite::Transaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // A failing step returns before commit, so its changes are never committed.
  if (auto done = work(); !done) return fail(std::move(done.error()));
  return tx->commit();
}

}  // namespace

// ---- names and checksums --------------------------------------------------------------------

Result<MigrationName, std::string> parse_migration_name(std::string_view text) {
  // Traced for "V12__create_users.sql": prefix V, digits "12", then "__", then the name
  // "create_users", which stops at '.' because that is not a word character. The rest is ignored,
  // giving {V, 12, "create_users"}.
  const auto malformed = [&](std::string_view why) {
    return fail(fmt::format("invalid migration name {}: {}", debug_quote(text), why));
  };
  // Checked first, so that the name part can be read one code point at a time.
  if (!is_utf8(text)) return malformed("it is not UTF-8");
  // The first byte later becomes the prefix by a cast, so only these two letters may reach it.
  if (text.empty() || (text[0] != 'V' && text[0] != 'U')) {
    return malformed("it must begin with V or U");
  }
  std::size_t pos = 1;
  const std::size_t digits_begin = pos;
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  const std::string_view digits = text.substr(digits_begin, pos - digits_begin);
  if (digits.empty()) return malformed("the version digits are missing");
  // "V1.5__x" gets its own message. A '.' that is not followed by a digit falls through to the
  // underscore check and fails there.
  if (pos + 1 < text.size() && text[pos] == '.' && is_digit(text[pos + 1])) {
    return malformed("the version has a fractional part");
  }
  std::int32_t version = 0;
  // Only digits reach from_chars, so the version is never negative. Leading zeros are accepted
  // ("V007__x" is version 7), and "V2147483648__x" overflows int32 and is rejected.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), version);
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    return malformed("the version is beyond the 32-bit range");
  }
  // substr near the end returns fewer than two bytes, so a name that ends after the digits fails
  // here and does not read out of range.
  if (text.substr(pos, 2) != "__") return malformed("two underscores must follow the version");
  pos += 2;
  const std::size_t name_begin = pos;
  // The name part is the longest run of word code points; a code point that is not a word
  // character ends it.
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!is_word(next_code_point(text, next))) break;
    pos = next;
  }
  if (pos == name_begin) return malformed("the name part is missing");
  return MigrationName{static_cast<MigrationPrefix>(text[0]), version,
                       std::string(text.substr(name_begin, pos - name_begin))};
}

// The input bytes are the name, 0xff, the version as four little-endian bytes (1 becomes 01 00 00
// 00), the script, and 0xff. The name is valid UTF-8, which never contains 0xff, so the name ends
// unambiguously. Any change to this layout changes every checksum and turns every recorded row
// Divergent.
std::uint64_t migration_checksum(std::string_view name, std::int32_t version,
                                 std::string_view sql) noexcept {
  std::string bytes;
  bytes.reserve(name.size() + sql.size() + 6);
  bytes.append(name);
  bytes.push_back('\xff');
  const auto v = static_cast<std::uint32_t>(version);  // two's complement, little-endian
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<char>((v >> shift) & 0xffU));
  }
  bytes.append(sql);
  bytes.push_back('\xff');
  return siphash13(0, 0, bytes);
}

Result<Migration, std::string> Migration::from_embedded(const EmbeddedMigration& embedded) {
  auto parsed = parse_migration_name(embedded.name);
  if (!parsed) return fail(std::move(parsed.error()));
  // Only the parsed name goes into the hash, so the prefix and any text after the name part do not
  // change the checksum.
  const auto checksum = migration_checksum(parsed->name, parsed->version, embedded.sql);
  return Migration{parsed->prefix, parsed->version, std::move(parsed->name), embedded.sql,
                   checksum};
}

std::ostream& operator<<(std::ostream& os, const Migration& migration) {
  return os << static_cast<char>(migration.prefix) << migration.version << "__" << migration.name;
}

// ---- errors ---------------------------------------------------------------------------------

std::string Error::to_string() const {
  // Without a database error only the message is shown; otherwise both parts appear, each in
  // backticks.
  if (!database_error) return message;
  return fmt::format("`{}`, `{}`", message, database_error->message);
}

std::ostream& operator<<(std::ostream& os, const Error& error) { return os << error.to_string(); }

// ---- RFC 3339 -------------------------------------------------------------------------------

std::string format_rfc3339(UtcTime time) {
  // Whole seconds and days of the years 0 to 9999 are far inside every count used here.
  const auto day = chrono::floor<chrono::days>(time.second());
  // floor, not truncation, so a time just before midnight stays on its own day, including before
  // the epoch.
  const chrono::year_month_day date(day);
  const int year = static_cast<int>(date.year());
  const chrono::hh_mm_ss clock(time.second() - day);
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year,
                                 static_cast<unsigned>(date.month()),
                                 static_cast<unsigned>(date.day()), clock.hours().count(),
                                 clock.minutes().count(), clock.seconds().count());
  // 120000000 ns prints as "120000000", is trimmed to "12" and gives ".12". A non-zero value
  // always leaves a digit that is not '0', so the erase never starts past the end.
  if (const auto nanos = time.nanoseconds(); nanos != 0) {
    std::string fraction = fmt::format("{:09}", nanos);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += '.';
    text += fraction;
  }
  text += 'Z';
  return text;
}

std::ostream& operator<<(std::ostream& os, UtcTime time) { return os << format_rfc3339(time); }

// Accepts 't' and 'z' in lowercase, requires the seconds, and requires a colon inside a numeric
// offset.
std::optional<UtcTime> parse_rfc3339(std::string_view text) {
  std::size_t pos = 0;
  const auto year = fixed_digits(text, pos, 4);
  if (!year || !expect(text, pos, '-')) return std::nullopt;
  const auto month = fixed_digits(text, pos, 2);
  if (!month || !expect(text, pos, '-')) return std::nullopt;
  const auto day = fixed_digits(text, pos, 2);
  if (!day || pos >= text.size() || (text[pos] != 'T' && text[pos] != 't')) return std::nullopt;
  ++pos;
  const auto hour = fixed_digits(text, pos, 2);
  if (!hour || !expect(text, pos, ':')) return std::nullopt;
  const auto minute = fixed_digits(text, pos, 2);
  if (!minute || !expect(text, pos, ':')) return std::nullopt;
  const auto second = fixed_digits(text, pos, 2);
  if (!second) return std::nullopt;

  std::int32_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    while (pos < text.size() && is_digit(text[pos])) {
      // Digits after the ninth are consumed but dropped, so the fraction is truncated to
      // nanoseconds.
      if (digits < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    // Scales a short fraction up, so ".5" becomes 500000000 ns.
    for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
  }

  int offset_minutes = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    const auto offset_hour = fixed_digits(text, pos, 2);
    if (!offset_hour || !expect(text, pos, ':')) return std::nullopt;
    const auto offset_minute = fixed_digits(text, pos, 2);
    if (!offset_minute || *offset_hour > 23 || *offset_minute > 59) return std::nullopt;
    // The offset is subtracted below, so 10:00:00+05:30 is 04:30:00 UTC and 10:00:00-01:00 is
    // 11:00:00 UTC.
    offset_minutes = sign * (*offset_hour * 60 + *offset_minute);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  const chrono::year_month_day date{chrono::year(*year),
                                    chrono::month(static_cast<unsigned>(*month)),
                                    chrono::day(static_cast<unsigned>(*day))};
  // A leap second (60) is allowed by the format; it is read as the second that follows.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  const chrono::sys_seconds seconds = chrono::sys_days(date) + chrono::hours(*hour) +
                                      chrono::minutes(*minute) + chrono::seconds(*second) -
                                      chrono::minutes(offset_minutes);
  // The fields are bounded (a four-digit year, an offset below a day), so the sum cannot
  // overflow; the offset may still carry it out of the years 0 to 9999.
  return UtcTime::from(seconds, nanos);
}

// ---- the run --------------------------------------------------------------------------------

Result<Report, Error> Runner::run(sqlite::Connection& conn) const {
  // The table is created and committed in its own transaction before the history is read.
  const std::string create_sql = fmt::format(fmt::runtime(create_history_sql), history_table);
  if (auto created = in_transaction(conn, [&] { return conn.execute_batch(create_sql); });
      !created) {
    return fail(database_failure(ErrorKind::CreateHistory, "error asserting migrations table",
                                 std::move(created.error())));
  }

  std::vector<AppliedMigration> recorded;
  const std::string read_sql = fmt::format(fmt::runtime(read_history_sql), history_table);
  // The rows are moved into recorded only after every one of them has mapped.
  auto read = in_transaction(conn, [&]() -> Result<void, sqlite::Error> {
    auto rows = conn.query_map(read_sql, {}, map_history_row);
    if (!rows) return fail(std::move(rows.error()));
    recorded = std::move(*rows);
    return {};
  });
  if (!read) {
    return fail(database_failure(ErrorKind::ReadHistory, "error getting applied migrations",
                                 std::move(read.error())));
  }

  // Verify everything before anything is applied.
  std::vector<const Migration*> by_version;
  for (const auto& migration : migrations_) by_version.push_back(&migration);
  // A stable sort keeps the listed order among equal versions, so embedded_of finds the first
  // listed migration of each version.
  std::stable_sort(by_version.begin(), by_version.end(),
                   [](const Migration* a, const Migration* b) { return a->version < b->version; });
  const auto embedded_of = [&](std::int32_t version) -> const Migration* {
    const auto it = std::find_if(by_version.begin(), by_version.end(),
                                 [&](const Migration* m) { return m->version == version; });
    return it == by_version.end() ? nullptr : *it;
  };
  // Every recorded row must have an embedded migration of the same version, name and checksum. The
  // prefix is not compared.
  for (const auto& row : recorded) {
    const Migration* embedded = embedded_of(row.version);
    if (embedded == nullptr) {
      return fail(Error{ErrorKind::Missing,
                        fmt::format("migration {} is missing from the filesystem", display(row)),
                        std::nullopt});
    }
    if (embedded->name != row.name || embedded->checksum != row.checksum) {
      return fail(Error{ErrorKind::Divergent,
                        fmt::format("applied migration {} is different than filesystem one {}",
                                    display(row), display(*embedded)),
                        std::nullopt});
    }
  }
  // -1 lets a Versioned migration numbered 0 run on an empty history.
  const std::int32_t current = recorded.empty() ? -1 : recorded.back().version;
  const auto is_recorded = [&](std::int32_t version) {
    return std::any_of(recorded.begin(), recorded.end(),
                       [&](const AppliedMigration& row) { return row.version == version; });
  };
  std::vector<const Migration*> queue;
  for (const Migration* migration : by_version) {
    if (is_recorded(migration->version)) continue;
    // Counts as repeated only when version, name and checksum all equal those of a migration
    // already queued; two migrations that share a version but differ in either of the others are
    // both queued.
    const bool repeated = std::any_of(queue.begin(), queue.end(), [&](const Migration* queued) {
      return queued->version == migration->version && queued->name == migration->name &&
             queued->checksum == migration->checksum;
    });
    if (repeated) {
      return fail(Error{ErrorKind::Repeated,
                        fmt::format("migration {} is repeated, migration versions must be unique",
                                    display(*migration)),
                        std::nullopt});
    }
    // A Versioned migration that is unrecorded yet at or below the highest recorded version is
    // refused: with 1 and 3 recorded, an embedded V2 fails here. U migrations skip this check.
    if (migration->prefix == MigrationPrefix::Versioned && migration->version <= current) {
      return fail(Error{
          ErrorKind::Missing,
          fmt::format("migration {} is missing from the filesystem", display(*migration)),
          std::nullopt});
    }
    queue.push_back(migration);
  }

  // Read the clock for every migration before the first script runs.
  struct Work {
    const Migration* migration;
    AppliedMigration row;
    std::string row_sql;
  };
  std::vector<Work> work;
  for (const Migration* migration : queue) {
    // Each queued migration gets its own reading of the clock, and all readings are taken before
    // any script runs.
    const UtcTime now = chrono::time_point_cast<chrono::nanoseconds>(chrono::system_clock::now());
    work.push_back(Work{migration,
                        AppliedMigration{migration->version, migration->name, now,
                                         migration->checksum},
                        fmt::format(fmt::runtime(history_row_sql), history_table,
                                    migration->version, migration->name, format_rfc3339(now),
                                    migration->checksum)});
  }

  Report report;
  for (auto& item : work) {
    auto applied = in_transaction(conn, [&]() -> Result<void, sqlite::Error> {
      // The script runs first; if it fails, the history row is not written and the transaction
      // rolls both back.
      if (auto script = conn.execute_batch(item.migration->sql); !script) return script;
      return conn.execute_batch(item.row_sql);
    });
    if (!applied) {
      // Migrations that ran before this one stay committed, but the report of them is not
      // returned.
      return fail(database_failure(ErrorKind::Apply, "error applying update",
                                   std::move(applied.error())));
    }
    // The report lists the applied migrations in the order they ran, with the times stamped before
    // the run.
    report.applied.push_back(std::move(item.row));
  }
  return report;
}

}  // namespace tovarix::migrate
