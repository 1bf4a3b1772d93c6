#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tovarix/db/embedded_migrations.h"
#include "tovarix/migrate/runner.h"

namespace tovarix::migrate {
namespace {

namespace chrono = std::chrono;
using sqlite::Connection;
using sqlite::Row;

TEST(MigrationName, parses_prefix_version_and_name_part) {
  struct Case {
    std::string text;
    std::optional<MigrationName> expected;
  };
  const auto v1 = [](std::string name) {
    return MigrationName{MigrationPrefix::Versioned, 1, std::move(name)};
  };
  const Case cases[] = {
      {"V001__initial_schema", MigrationName{MigrationPrefix::Versioned, 1, "initial_schema"}},
      {"U5__seed", MigrationName{MigrationPrefix::Unversioned, 5, "seed"}},
      {"V2147483647__max", MigrationName{MigrationPrefix::Versioned, 2147483647, "max"}},
      {"V7__a__b", MigrationName{MigrationPrefix::Versioned, 7, "a__b"}},
      {"V3__name.sql", MigrationName{MigrationPrefix::Versioned, 3, "name"}},
      {"V2147483648__too_big", std::nullopt},
      {"V1.5__fraction", std::nullopt},
      {"X1__other_prefix", std::nullopt},
      {"|1__bar_prefix", std::nullopt},
      {"v1__lower_case", std::nullopt},
      {"V__no_digits", std::nullopt},
      {"V1_one_underscore", std::nullopt},
      {"V1__", std::nullopt},
      {"V1__-dash", std::nullopt},
      {"", std::nullopt},
      // The name part takes every Unicode word character, and only those.
      {"V1__naïve", v1("naïve")},
      {"V1__名前_2", v1("名前_2")},
      {"V1__Σίσυφος", v1("Σίσυφος")},
      {"V1__cafe\u0301", v1("cafe\u0301")},  // a mark
      {"V1__x٣", v1("x٣")},  // a decimal digit
      {"V1__a‿b", v1("a‿b")},  // connector punctuation
      {"V1__ⅻ_rows", v1("ⅻ_rows")},  // alphabetic
      {"V1__a\u200db", v1("a\u200db")},  // join control
      {"V1__a—b", v1("a")},
      {"V1__a\u00a0b", v1("a")},
      {"V1__a²", v1("a")},  // not a decimal digit
      {"V1__—", std::nullopt},
      // Text that is not UTF-8, inside the name part or after it.
      {"V1__na\xff" "ve", std::nullopt},
      {"V1__na\xc3", std::nullopt},
      {"V1__\xc0\xaf", std::nullopt},      // an overlong "/"
      {"V1__\xed\xa0\x80", std::nullopt},  // a surrogate
      {"V1__ok.sql\xff", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_migration_name(c.text);
    if (c.expected) {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(*parsed, *c.expected);
    } else {
      EXPECT_FALSE(parsed);
    }
  }
  EXPECT_EQ(parse_migration_name("V1.5__x").error(),
            R"(invalid migration name "V1.5__x": the version has a fractional part)");
  EXPECT_EQ(parse_migration_name("V1__na\xff" "ve").error(),
            R"(invalid migration name "V1__na\x{ff}ve": it is not UTF-8)");
}

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
  return out;
}

TEST(MigrationName, no_character_puts_a_quote_into_the_name_part) {
  // The history row statement holds the name part between quotes, so its only ASCII bytes may
  // be letters, digits and "_". Every UTF-8 byte of another character lies above 0x7F.
  for (char32_t c = 0; c <= 0x10ffff; ++c) {
    if (c >= 0xd800 && c <= 0xdfff) continue;
    const auto parsed = parse_migration_name("V1__a" + utf8(c) + "'");
    ASSERT_TRUE(parsed) << parsed.error();
    for (const char byte : parsed->name) {
      const bool ascii_word = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                              (byte >= '0' && byte <= '9') || byte == '_';
      if (static_cast<unsigned char>(byte) < 0x80 && !ascii_word) {
        FAIL() << "U+" << std::hex << static_cast<std::uint32_t>(c) << " gives the name part "
               << parsed->name;
      }
    }
  }
}

TEST(MigrationChecksum, covers_name_version_and_every_script_byte) {
  const auto scripts = db::sqlite::embedded_migrations();
  ASSERT_EQ(scripts.size(), 12u);
  EXPECT_EQ(migration_checksum("serial_state_rename", 7, scripts[6].sql), 328701637440587379u);
  EXPECT_EQ(migration_checksum("return_underway_rename", 9, scripts[8].sql),
            13846679682648235257u);

  const auto base = migration_checksum("serial_state_rename", 7, scripts[6].sql);
  std::string crlf(scripts[6].sql);
  crlf.insert(crlf.size() - 1, "\r");
  EXPECT_NE(migration_checksum("serial_state_rename", 7, crlf), base);
  EXPECT_NE(migration_checksum("serial_state_rename", 8, scripts[6].sql), base);
  EXPECT_NE(migration_checksum("serial_state_renamf", 7, scripts[6].sql), base);
}

TEST(Rfc3339, writes_utc_with_the_fraction_trimmed) {
  const chrono::sys_days day = chrono::year(2026) / 4 / 7;
  const chrono::sys_time<chrono::nanoseconds> midnight(day);
  EXPECT_EQ(format_rfc3339(midnight), "2026-04-07T00:00:00Z");
  EXPECT_EQ(format_rfc3339(midnight + chrono::milliseconds(500)), "2026-04-07T00:00:00.5Z");
  EXPECT_EQ(format_rfc3339(midnight + chrono::nanoseconds(1)), "2026-04-07T00:00:00.000000001Z");
  EXPECT_EQ(format_rfc3339(midnight + chrono::hours(23) + chrono::minutes(59) +
                           chrono::seconds(59) + chrono::microseconds(120)),
            "2026-04-07T23:59:59.00012Z");
  const auto new_year_eve = UtcTime::from(chrono::sys_days(chrono::year(1969) / 12 / 31), 0);
  EXPECT_EQ(format_rfc3339(new_year_eve.value()), "1969-12-31T00:00:00Z");
}

TEST(Rfc3339, reads_what_it_writes_and_refuses_the_rest) {
  const UtcTime t = chrono::sys_time<chrono::nanoseconds>(
      chrono::sys_days(chrono::year(2026) / 4 / 7) + chrono::nanoseconds(1500));
  EXPECT_EQ(parse_rfc3339(format_rfc3339(t)), t);
  EXPECT_EQ(parse_rfc3339("2026-04-07T02:00:00.0000015+02:00"), t);
  EXPECT_EQ(parse_rfc3339("2026-04-07t00:00:00.0000015z"), t);
  for (const char* bad : {"", "2026-04-07", "2026-04-07T00:00:00", "2026-02-30T00:00:00Z",
                          "2026-04-07T24:00:00Z", "2026-04-07T00:00:00.Z",
                          "2026-04-07T00:00:00Zjunk", "26-04-07T00:00:00Z",
                          "2026-04-07T00:00:00+0200", "2026-04-07T00:00:00+24:00",
                          "-001-01-01T00:00:00Z", "10000-01-01T00:00:00Z"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(parse_rfc3339(bad), std::nullopt);
  }
}

TEST(Rfc3339, covers_the_years_0_to_9999_to_the_nanosecond) {
  // The text read and written back in UTC; nullopt when it does not read.
  const auto rewrite = [](std::string_view text) -> std::optional<std::string> {
    const auto time = parse_rfc3339(text);
    if (!time) return std::nullopt;
    return format_rfc3339(*time);
  };
  struct Case {
    const char* text;
    std::optional<std::string> written;
  };
  const Case cases[] = {
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z"},
      {"0000-02-29T12:00:00Z", "0000-02-29T12:00:00Z"},  // year 0 is a leap year
      {"0999-12-31T23:59:59.5Z", "0999-12-31T23:59:59.5Z"},
      {"1969-12-31T23:59:59.999999999Z", "1969-12-31T23:59:59.999999999Z"},
      // Either side of what a 64-bit nanosecond count holds.
      {"1677-09-21T00:12:43.145224191Z", "1677-09-21T00:12:43.145224191Z"},
      {"2262-04-11T23:47:16.854775808Z", "2262-04-11T23:47:16.854775808Z"},
      {"1000-06-15T12:00:00.25+05:30", "1000-06-15T06:30:00.25Z"},
      {"0000-01-01T00:30:00-01:00", "0000-01-01T01:30:00Z"},
      {"9999-12-31T23:30:00+01:00", "9999-12-31T22:30:00Z"},
      // In range as written, out of range once the offset is applied.
      {"0000-01-01T00:30:00+01:00", std::nullopt},
      {"0000-01-01T00:00:00.999999999+00:01", std::nullopt},
      {"9999-12-31T23:30:00-01:00", std::nullopt},
      {"9999-12-31T23:59:59.999999999-00:01", std::nullopt},
      // A leap second reads as the second after it, which is past the last one.
      {"9999-12-31T23:59:60Z", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rewrite(c.text), c.written);
  }
}

TEST(Rfc3339, writes_the_ends_of_the_system_clock) {
  using Nanos = chrono::sys_time<chrono::nanoseconds>;
  EXPECT_EQ(format_rfc3339(Nanos::min()), "1677-09-21T00:12:43.145224192Z");
  EXPECT_EQ(format_rfc3339(Nanos::max()), "2262-04-11T23:47:16.854775807Z");
  EXPECT_EQ(format_rfc3339(Nanos(-chrono::nanoseconds(1))), "1969-12-31T23:59:59.999999999Z");
}

// Whether UtcTime::from takes a time of the system clock in units of `Duration`.
template <class Duration>
constexpr bool from_takes =
    requires { UtcTime::from(std::declval<chrono::sys_time<Duration>>(), 0); };

TEST(UtcTime, converts_from_nanoseconds_only) {
  // Through the standard library's conversion to 64-bit nanoseconds these would wrap outside
  // the years 1677 to 2262: 9999-12-31 came out as 1816-03-29T05:56:08.066277376Z.
  EXPECT_TRUE((std::is_convertible_v<chrono::sys_time<chrono::nanoseconds>, UtcTime>));
  EXPECT_FALSE((std::is_constructible_v<UtcTime, chrono::sys_days>));
  EXPECT_FALSE((std::is_constructible_v<UtcTime, chrono::sys_seconds>));
  EXPECT_FALSE((std::is_constructible_v<UtcTime, chrono::sys_time<chrono::microseconds>>));
  EXPECT_FALSE((std::is_constructible_v<UtcTime, chrono::sys_time<chrono::milliseconds>>));
  EXPECT_FALSE((std::is_constructible_v<UtcTime, chrono::sys_time<chrono::minutes>>));
  EXPECT_FALSE((std::is_constructible_v<UtcTime, chrono::sys_time<chrono::duration<double>>>));
  // from() takes whole seconds and their multiples, and nothing that it would have to cut.
  EXPECT_TRUE(from_takes<chrono::seconds>);
  EXPECT_TRUE(from_takes<chrono::days>);
  EXPECT_TRUE((from_takes<chrono::duration<std::uint64_t>>));
  EXPECT_FALSE(from_takes<chrono::milliseconds>);
  EXPECT_FALSE(from_takes<chrono::duration<double>>);
}

TEST(UtcTime, from_builds_times_of_coarser_units_exactly_or_not_at_all) {
  const auto written = [](std::optional<UtcTime> time) -> std::optional<std::string> {
    if (!time) return std::nullopt;
    return format_rfc3339(*time);
  };
  using Days64 = chrono::sys_time<chrono::duration<std::int64_t, chrono::days::period>>;
  using Unsigned = chrono::sys_time<chrono::duration<std::uint64_t>>;
  struct Case {
    const char* label;
    std::optional<UtcTime> time;
    std::optional<std::string> written;
  };
  const Case cases[] = {
      {"last day", UtcTime::from(chrono::sys_days(chrono::year(9999) / 12 / 31), 0),
       "9999-12-31T00:00:00Z"},
      {"first second", UtcTime::from(UtcTime::first_second, 0), "0000-01-01T00:00:00Z"},
      {"last nanosecond", UtcTime::from(UtcTime::last_second, 999'999'999),
       "9999-12-31T23:59:59.999999999Z"},
      {"minutes", UtcTime::from(chrono::sys_time<chrono::minutes>(chrono::minutes(-1)), 5),
       "1969-12-31T23:59:00.000000005Z"},
      {"day before the range", UtcTime::from(chrono::sys_days(chrono::year(-1) / 12 / 31), 0),
       std::nullopt},
      {"day after the range", UtcTime::from(chrono::sys_days(chrono::year(10000) / 1 / 1), 0),
       std::nullopt},
      {"nanoseconds past the second", UtcTime::from(UtcTime::first_second, 1'000'000'000),
       std::nullopt},
      {"negative nanoseconds", UtcTime::from(UtcTime::first_second, -1), std::nullopt},
      // 2^57 days are 2^64 * 675 seconds: counted in 64-bit seconds they wrap to 1970-01-01.
      {"days that wrap to the epoch", UtcTime::from(Days64(Days64::duration(1LL << 57)), 0),
       std::nullopt},
      {"fewest days", UtcTime::from(Days64::min(), 0), std::nullopt},
      {"most days", UtcTime::from(Days64::max(), 0), std::nullopt},
      {"most unsigned seconds", UtcTime::from(Unsigned::max(), 0), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(written(c.time), c.written);
  }
}

// A fresh connection and small runners over scripts written for the case at hand.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::open(":memory:", sqlite::open_flags::read_write |
                                                   sqlite::open_flags::create |
                                                   sqlite::open_flags::no_mutex);
    ASSERT_TRUE(opened) << opened.error();
    conn_.emplace(std::move(*opened));
  }

  static Migration migration(std::string_view name, std::string_view sql) {
    auto m = Migration::from_embedded(EmbeddedMigration{name, sql});
    EXPECT_TRUE(m) << m.error();
    return *m;
  }

  static Runner embedded_runner(std::size_t count) {
    std::vector<Migration> migrations;
    for (const auto& embedded : db::sqlite::embedded_migrations().first(count)) {
      migrations.push_back(migration(embedded.name, embedded.sql));
    }
    return Runner(std::move(migrations));
  }

  Connection& db() { return *conn_; }

  // A history table as the runner makes it, holding `rows` (VALUES lists).
  void record(const std::string& rows) {
    ASSERT_TRUE(db().execute_batch(
        "CREATE TABLE tovarix_schema_history(version INT4 PRIMARY KEY, name VARCHAR(255), "
        "applied_on VARCHAR(255), checksum VARCHAR(255));"));
    auto inserted = db().execute_batch("INSERT INTO tovarix_schema_history VALUES " + rows);
    ASSERT_TRUE(inserted) << inserted.error();
  }

  std::vector<std::int64_t> recorded_versions() {
    auto rows = db().query_map("SELECT version FROM tovarix_schema_history ORDER BY version", {},
                               [](const Row& row) { return row.int64(0); });
    EXPECT_TRUE(rows) << rows.error();
    return rows ? *rows : std::vector<std::int64_t>{};
  }

  bool has_table(std::string_view name) {
    auto n = db().query_row("SELECT COUNT(*) FROM sqlite_master WHERE name = ?1", {name},
                            [](const Row& row) { return row.int64(0); });
    EXPECT_TRUE(n) << n.error();
    return n && *n > 0;
  }

  std::optional<Connection> conn_;
};

TEST_F(RunnerTest, a_second_run_applies_nothing) {
  auto first = embedded_runner(12).run(db());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->applied.size(), 12u);
  auto second = embedded_runner(12).run(db());
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(second->applied.empty());
  EXPECT_EQ(recorded_versions().size(), 12u);
}

TEST_F(RunnerTest, a_recorded_history_that_disagrees_stops_the_run_before_any_script) {
  const auto row = [](int version, std::string_view name, std::uint64_t checksum) {
    return fmt::format("({}, '{}', '2026-01-01T00:00:00Z', '{}')", version, name, checksum);
  };
  const auto scripts = db::sqlite::embedded_migrations();
  const std::uint64_t v6 = migration_checksum("card_issue_and_note_sync", 6, scripts[5].sql);
  const std::uint64_t v7 = migration_checksum("serial_state_rename", 7, scripts[6].sql);
  struct Case {
    const char* what;
    std::string recorded;  // the history rows, as VALUES lists
    std::string message;
  };
  const Case cases[] = {
      {"version 7 with another checksum", row(7, "serial_state_rename", v7 + 1),
       "applied migration V7__serial_state_rename is different than filesystem one "
       "V7__serial_state_rename"},
      {"version 7 with another name part", row(7, "state_rename", v7),
       "applied migration V7__state_rename is different than filesystem one "
       "V7__serial_state_rename"},
      {"a recorded version 13", row(13, "later", 5),
       "migration V13__later is missing from the filesystem"},
      // Everything below the highest recorded version must be recorded too.
      {"version 6 recorded without 5", row(6, "card_issue_and_note_sync", v6),
       "migration V1__initial_schema is missing from the filesystem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    record(c.recorded);
    auto run = embedded_runner(12).run(db());
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().to_string(), c.message);
    EXPECT_FALSE(has_table("recipients")) << "a script ran before the failure";
  }
}

TEST_F(RunnerTest, a_unicode_name_part_is_recorded_whole_and_verifies) {
  const Runner runner({migration("V1__naïve_名前", "CREATE TABLE a (x);")});
  auto first = runner.run(db());
  ASSERT_TRUE(first) << first.error();
  auto name = db().query_row("SELECT name FROM tovarix_schema_history", {},
                             [](const Row& row) { return row.text(0); });
  ASSERT_TRUE(name) << name.error();
  EXPECT_EQ(*name, "naïve_名前");
  auto second = runner.run(db());
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(second->applied.empty());
}

TEST_F(RunnerTest, a_failing_script_is_undone_whole_and_earlier_ones_stay) {
  Runner runner({migration("V1__first", "CREATE TABLE first (x);"),
                 migration("V2__second", "CREATE TABLE second (x);\nINSERT INTO nowhere VALUES (1);"),
                 migration("V3__third", "CREATE TABLE third (x);")});
  auto run = runner.run(db());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().kind, ErrorKind::Apply);
  EXPECT_EQ(run.error().to_string(), "`error applying update`, `no such table: nowhere`");
  EXPECT_TRUE(has_table("first"));
  EXPECT_FALSE(has_table("second"));
  EXPECT_FALSE(has_table("third"));
  EXPECT_EQ(recorded_versions(), std::vector<std::int64_t>{1});
}

TEST_F(RunnerTest, a_failing_history_row_undoes_its_script) {
  // The script itself succeeds, but it makes the insert of its own history row fail.
  Runner runner({migration("V1__blocks_its_row",
                           "CREATE TABLE kept_only_with_row (x);\n"
                           "CREATE TRIGGER no_rows BEFORE INSERT ON tovarix_schema_history "
                           "BEGIN SELECT RAISE(ABORT, 'row refused'); END;")});
  auto run = runner.run(db());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().to_string(), "`error applying update`, `row refused`");
  EXPECT_FALSE(has_table("kept_only_with_row"));
  EXPECT_FALSE(has_table("no_rows"));
  EXPECT_TRUE(recorded_versions().empty());
}

TEST_F(RunnerTest, the_same_script_twice_is_refused_as_repeated) {
  Runner runner({migration("V1__once", "CREATE TABLE once (x);"),
                 migration("V1__once", "CREATE TABLE once (x);")});
  auto run = runner.run(db());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().to_string(), "migration V1__once is repeated, migration versions must be unique");
  EXPECT_FALSE(has_table("once"));
}

TEST_F(RunnerTest, an_unreadable_history_row_fails_the_run_with_an_error) {
  struct Case {
    const char* applied_on;
    const char* checksum;
    std::string reason;
  };
  const Case cases[] = {
      {"yesterday", "1", "invalid applied_on: yesterday"},
      // In range as written, in the year 10000 once the offset is applied.
      {"9999-12-31T23:30:00-01:00", "1", "invalid applied_on: 9999-12-31T23:30:00-01:00"},
      {"2026-01-01T00:00:00Z", "-1", "invalid checksum: -1"},
      {"2026-01-01T00:00:00Z", "+1", "invalid checksum: +1"},
      {"2026-01-01T00:00:00Z", " 1", "invalid checksum:  1"},
      {"2026-01-01T00:00:00Z", "1 ", "invalid checksum: 1 "},
      {"2026-01-01T00:00:00Z", "0x1", "invalid checksum: 0x1"},
      {"2026-01-01T00:00:00Z", "1e3", "invalid checksum: 1e3"},
      {"2026-01-01T00:00:00Z", "", "invalid checksum: "},
      {"2026-01-01T00:00:00Z", "18446744073709551616", "invalid checksum: 18446744073709551616"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    SetUp();
    record(fmt::format("(1, 'initial_schema', '{}', '{}')", c.applied_on, c.checksum));
    auto run = embedded_runner(12).run(db());
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(),
              (Error{ErrorKind::ReadHistory, "error getting applied migrations",
                     sqlite::Error{sqlite::ErrorKind::ColumnType, 0, 0,
                                   "history row of version 1 holds an " + c.reason}}));
    EXPECT_FALSE(has_table("recipients")) << "a script ran before the failure";
  }
}

TEST_F(RunnerTest, a_history_table_that_cannot_be_made_or_read_fails_the_run) {
  struct Case {
    const char* what;
    const char* setup;
    Error error;
  };
  const auto engine = [](int code, int extended_code, const char* message) {
    return sqlite::Error{sqlite::ErrorKind::Engine, code, extended_code, message};
  };
  const Case cases[] = {
      {"a read-only connection", "PRAGMA query_only = ON;",
       Error{ErrorKind::CreateHistory, "error asserting migrations table",
             engine(SQLITE_READONLY, SQLITE_READONLY, "attempt to write a readonly database")}},
      {"an index holds the table's name",
       "CREATE TABLE other (x); CREATE INDEX tovarix_schema_history ON other (x);",
       Error{ErrorKind::CreateHistory, "error asserting migrations table",
             engine(SQLITE_ERROR, SQLITE_ERROR,
                    "there is already an index named tovarix_schema_history")}},
      // The table statement leaves an existing view alone, and the view has none of the columns.
      {"a view holds the table's name", "CREATE VIEW tovarix_schema_history AS SELECT 1 AS x;",
       Error{ErrorKind::ReadHistory, "error getting applied migrations",
             engine(SQLITE_ERROR, SQLITE_ERROR, "no such column: version")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_TRUE(db().execute_batch(c.setup));
    auto run = embedded_runner(12).run(db());
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), c.error);
    EXPECT_TRUE(db().is_autocommit()) << "a transaction was left open";
    EXPECT_FALSE(has_table("recipients")) << "a script ran before the failure";
  }
}

TEST_F(RunnerTest, old_labels_are_renamed_to_the_current_ones) {
  // A database from before the renames: the first six scripts, then rows with old labels.
  ASSERT_TRUE(embedded_runner(6).run(db()));
  struct Case {
    const char* table;
    const char* old_label;
    const char* new_label;
  };
  const Case cases[] = {
      {"cards", "Not Shipped", "Preparing"},
      {"cards", "Unfulfilled", "Preparing"},
      {"cards", "Label Created", "Packing"},
      {"cards", "Shipped", "Packing"},
      {"cards", "Return Initiated", "Return Underway"},
      {"cards", "Delivered", "Delivered"},
      {"serial_instances", "Created", "Available"},
      {"serial_instances", "Return In Transit", "Return Underway"},
      {"serial_instances", "Return Initiated", "Return Created"},
      {"serial_instances", "Assigned", "Assigned"},
  };
  ASSERT_TRUE(db().execute_batch("INSERT INTO products (product_id, name) VALUES ('p', 'P');"));
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = std::to_string(n++);
    auto inserted =
        std::string_view(c.table) == "cards"
            ? db().execute("INSERT INTO cards (card_id, shipment_status) VALUES (?1, ?2)",
                           {id, c.old_label})
            : db().execute("INSERT INTO serial_instances (serial_id, product_id, state) "
                           "VALUES (?1, 'p', ?2)",
                           {id, c.old_label});
    ASSERT_TRUE(inserted) << inserted.error();
  }
  auto run = embedded_runner(12).run(db());
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->applied.size(), 6u);
  n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + ": " + c.old_label);
    const std::string id = std::to_string(n++);
    auto label = std::string_view(c.table) == "cards"
                     ? db().query_row("SELECT shipment_status FROM cards WHERE card_id = ?1", {id},
                                      [](const Row& row) { return row.text(0); })
                     : db().query_row("SELECT state FROM serial_instances WHERE serial_id = ?1",
                                      {id}, [](const Row& row) { return row.text(0); });
    ASSERT_TRUE(label) << label.error();
    EXPECT_EQ(*label, c.new_label);
  }
}

}  // namespace
}  // namespace tovarix::migrate
