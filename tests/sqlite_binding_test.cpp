/*
 * Checks the SQLite binding: opening a Connection, binding parameters, typed column reads, the
 * single-row and mapping queries, batches, and the Transaction and Savepoint guards. BindingTest
 * opens a fresh in-memory database with table t for each test, and count_rows is the probe for
 * whether any statement wrote. kCalls lists every call that takes SQL text, so the NUL-byte and
 * extra-statement checks run against all of them. Those checks prove bad text is refused before
 * anything executes. Errors are compared by kind, by primary and extended code, and by message
 * text.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "tovarix/sqlite/binding.h"

namespace tovarix::sqlite {
namespace {

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion failure in SetUp keeps the test body from running, so db() is never
    // reached with an empty conn_.
    auto opened = Connection::open(":memory:", open_flags::read_write | open_flags::create |
                                                   open_flags::uri | open_flags::no_mutex);
    ASSERT_TRUE(opened) << opened.error();
    conn_.emplace(std::move(*opened));
    ASSERT_TRUE(db().execute_batch("CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT, n INTEGER);"));
  }

  Connection& db() { return *conn_; }

  // Records the failure and returns -1 when the count query fails, a value no test expects.
  std::int64_t count_rows() {
    auto n = db().query_row("SELECT COUNT(*) FROM t", {}, [](const Row& row) { return row.int64(0); });
    EXPECT_TRUE(n) << n.error();
    return n ? *n : -1;
  }

  // Held in an optional because a Connection comes only from a successful open; SetUp fills it
  // once.
  std::optional<Connection> conn_;
};

TEST_F(BindingTest, texts_keep_every_byte_and_the_empty_text_is_not_null) {
  // The samples are an embedded NUL, the empty text, bytes that are not valid UTF-8, and 1 << 20 =
  // 1048576 bytes of 'x'. Each must come back byte for byte, and none as NULL.
  const std::string samples[] = {std::string("a\0b", 3), "", "\xff\xfe not utf-8",
                                 std::string(1 << 20, 'x')};
  for (const auto& text : samples) {
    SCOPED_TRACE(text.size());
    ASSERT_TRUE(db().execute("DELETE FROM t"));
    ASSERT_TRUE(db().execute("INSERT INTO t (id, s) VALUES (1, ?1)", {text}));
    auto back = db().query_row("SELECT s FROM t", {}, [](const Row& row) { return row.optional_text(0); });
    ASSERT_TRUE(back) << back.error();
    ASSERT_TRUE(back->has_value()) << "bound as NULL";
    EXPECT_EQ(**back, text);
  }
}

TEST_F(BindingTest, execute_returns_the_changed_rows) {
  ASSERT_TRUE(db().execute_batch("INSERT INTO t (id) VALUES (1); INSERT INTO t (id) VALUES (2);"));
  // The update touches both rows, so execute returns 2. The next update matches no id and returns
  // 0. Both int64 and int32 parameters bind.
  auto changed = db().execute("UPDATE t SET n = ?1", {std::int64_t{7}});
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(*changed, 2);
  auto none = db().execute("UPDATE t SET n = 1 WHERE id = ?1", {std::int32_t{99}});
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, 0);
}

// The first insert stays applied, the failing statement stops the batch, and the third never runs,
// so t holds one row.
TEST_F(BindingTest, a_batch_stops_at_the_first_failure_and_keeps_what_ran_before) {
  auto batch = db().execute_batch(
      "INSERT INTO t (id) VALUES (1);\n"
      "INSERT INTO missing_table VALUES (2);\n"
      "INSERT INTO t (id) VALUES (3);");
  ASSERT_FALSE(batch);
  EXPECT_EQ(batch.error().kind, ErrorKind::Engine);
  EXPECT_EQ(batch.error().code, SQLITE_ERROR);
  EXPECT_EQ(batch.error().message, "no such table: missing_table");
  EXPECT_EQ(count_rows(), 1);
}

TEST_F(BindingTest, a_batch_of_comments_and_empty_statements_runs_nothing) {
  EXPECT_TRUE(db().execute_batch(""));
  EXPECT_TRUE(db().execute_batch("-- only a comment\r\n"));
  // Empty statements between semicolons are skipped, so only the one insert runs.
  EXPECT_TRUE(db().execute_batch(" ; ;INSERT INTO t (id) VALUES (1);;"));
  EXPECT_EQ(count_rows(), 1);
}

TEST_F(BindingTest, errors_keep_primary_and_extended_codes) {
  ASSERT_TRUE(db().execute_batch("INSERT INTO t (id) VALUES (1);"));
  // A duplicate primary key reports SQLITE_CONSTRAINT as the code and its primary-key variant as
  // extended_code.
  auto duplicate = db().execute("INSERT INTO t (id) VALUES (?1)", {std::int32_t{1}});
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().code, SQLITE_CONSTRAINT);
  EXPECT_EQ(duplicate.error().extended_code, SQLITE_CONSTRAINT_PRIMARYKEY);
  EXPECT_EQ(duplicate.error().message, "UNIQUE constraint failed: t.id");
}

// An empty result is a NoRow error for query_row and an empty optional for query_row_optional. A
// real failure stays an error for both.
TEST_F(BindingTest, single_row_queries_tell_no_row_apart_from_failure) {
  const auto read = [](const Row& row) { return row.text(0); };
  auto none = db().query_row("SELECT s FROM t WHERE id = ?1", {std::int32_t{1}}, read);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, ErrorKind::NoRow);
  EXPECT_EQ(none.error().message, "query returned no rows");

  auto optional = db().query_row_optional("SELECT s FROM t WHERE id = ?1", {std::int32_t{1}}, read);
  ASSERT_TRUE(optional) << optional.error();
  EXPECT_FALSE(optional->has_value());

  auto broken = db().query_row_optional("SELECT s FROM nowhere", {}, read);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "no such table: nowhere");
}

TEST_F(BindingTest, typed_reads_refuse_other_types_and_out_of_range_values) {
  // 2147483648 is one past the largest 32-bit signed value, so int32 must refuse it while int64
  // reads it.
  ASSERT_TRUE(db().execute_batch("INSERT INTO t (id, s, n) VALUES (1, NULL, 2147483648);"));
  struct Case {
    const char* what;
    Result<void, Error> (*read)(const Row&);
    ErrorKind kind;
    const char* message;
  };
  // Each reader discards its value through map, so readers of differing types fit one table. The
  // query selects 3 columns, so index 3 is past the end.
  const Case cases[] = {
      {"text of NULL", [](const Row& r) -> Result<void, Error> { return r.text(1).map([](auto&&) {}); },
       ErrorKind::ColumnType, "invalid column type Null at index 1, expected Text"},
      {"text of an integer", [](const Row& r) -> Result<void, Error> { return r.text(2).map([](auto&&) {}); },
       ErrorKind::ColumnType, "invalid column type Integer at index 2, expected Text"},
      {"int32 beyond its range", [](const Row& r) -> Result<void, Error> { return r.int32(2).map([](auto) {}); },
       ErrorKind::ColumnType, "integer 2147483648 at index 2 out of 32-bit range"},
      {"int64 of NULL", [](const Row& r) -> Result<void, Error> { return r.int64(1).map([](auto) {}); },
       ErrorKind::ColumnType, "invalid column type Null at index 1, expected Integer"},
      {"column past the last", [](const Row& r) -> Result<void, Error> { return r.optional_text(3).map([](auto&&) {}); },
       ErrorKind::ColumnIndex, "column index 3 out of range (row has 3 columns)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = db().query_row("SELECT id, s, n FROM t", {}, c.read);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_EQ(result.error().message, c.message);
  }
  // The optional readers turn NULL into an empty optional instead of an error, and read 2147483648
  // unchanged.
  auto optional = db().query_row("SELECT s, n FROM t", {}, [](const Row& r) -> Result<bool, Error> {
    auto s = r.optional_text(0);
    auto n = r.optional_int64(1);
    if (!s || !n) return fail(Error{});
    return !s->has_value() && *n == std::optional<std::int64_t>(2147483648);
  });
  ASSERT_TRUE(optional) << optional.error();
  EXPECT_TRUE(*optional);
}

TEST_F(BindingTest, a_wrong_number_of_parameters_is_refused) {
  // One value for two placeholders fails with SQLITE_MISUSE, and no row is inserted.
  auto result = db().execute("INSERT INTO t (id, s) VALUES (?1, ?2)", {std::int32_t{1}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, SQLITE_MISUSE);
  EXPECT_EQ(result.error().message, "statement takes 2 parameters, 1 given");
  EXPECT_EQ(count_rows(), 0);
}

// The reader shared by the query entries of kCalls: the first column as a 64-bit integer.
Result<std::int64_t, Error> first_integer(const Row& row) { return row.int64(0); }

// Each call that takes SQL text, run on `sql` to its end; execute_batch last.
using Call = Result<void, Error> (*)(Connection&, std::string_view);
struct Operation {
  const char* name;
  Call run;
};
// execute_batch must stay the last entry, because kOneStatementCalls takes every entry but the
// final one.
const Operation kCalls[] = {
    {"prepare",
     [](Connection& c, std::string_view sql) -> Result<void, Error> {
       // The prepared statement is stepped until no row is left, so it runs to the end as the
       // other calls do.
       auto stmt = c.prepare(sql);
       if (!stmt) return fail(std::move(stmt.error()));
       for (;;) {
         auto has_row = stmt->step();
         if (!has_row) return fail(std::move(has_row.error()));
         if (!*has_row) return {};
       }
     }},
    {"execute",
     [](Connection& c, std::string_view sql) { return c.execute(sql).map([](auto) {}); }},
    {"query_row",
     [](Connection& c, std::string_view sql) {
       return c.query_row(sql, {}, first_integer).map([](auto) {});
     }},
    {"query_row_optional",
     [](Connection& c, std::string_view sql) {
       return c.query_row_optional(sql, {}, first_integer).map([](auto) {});
     }},
    {"query_map",
     [](Connection& c, std::string_view sql) {
       return c.query_map(sql, {}, first_integer).map([](auto&&) {});
     }},
    {"execute_batch", [](Connection& c, std::string_view sql) { return c.execute_batch(sql); }},
};
// Every call but execute_batch.
const std::span<const Operation> kOneStatementCalls(kCalls, std::size(kCalls) - 1);

// A statement that writes a row, and yields one for the queries.
const std::string kInsertOne = "INSERT INTO t (id) VALUES (1) RETURNING id";

TEST_F(BindingTest, sql_text_with_a_nul_byte_is_refused_before_anything_runs) {
  // The engine stops reading at a NUL byte, so the text after it would be dropped in silence.
  using namespace std::string_view_literals;
  // The NUL sits between two statements, after the only statement, and at the very start. Every
  // call must refuse all three.
  const std::string_view texts[] = {
      "INSERT INTO t (id) VALUES (1) RETURNING id;\0INSERT INTO t (id) VALUES (2);"sv,
      "INSERT INTO t (id) VALUES (1) RETURNING id;\0"sv,
      "\0INSERT INTO t (id) VALUES (1) RETURNING id;"sv,
  };
  // The refusal carries SQLITE_MISUSE as both the primary and the extended code.
  const Error refused{ErrorKind::Engine, SQLITE_MISUSE, SQLITE_MISUSE, "SQL text holds a NUL byte"};
  for (const auto& op : kCalls) {
    for (const auto text : texts) {
      SCOPED_TRACE(std::string(op.name) + " with the NUL at " + std::to_string(text.find('\0')));
      auto result = op.run(db(), text);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), refused);
      // A count of 0 shows that not even the text before the NUL ran.
      EXPECT_EQ(count_rows(), 0) << "a statement ran";
    }
  }
}

TEST_F(BindingTest, one_statement_calls_refuse_a_second_statement_before_anything_runs) {
  // The engine prepares the first statement only, so a second one would be dropped in silence.
  const std::string more[] = {
      "; INSERT INTO t (id) VALUES (2)",
      ";INSERT INTO t (id) VALUES (2);",
      "; ; -- a comment\n/* another */ INSERT INTO t (id) VALUES (2)",
      "; not a statement",
      "; /",
      "; -",
      ";\v",            // a vertical tab is no blank to the engine
      "; \xc2\xa0",    // nor is a no-break space
  };
  const Error refused{ErrorKind::Engine, SQLITE_MISUSE, SQLITE_MISUSE,
                      "SQL text holds more than one statement"};
  // execute_batch is left out because it takes several statements.
  for (const auto& op : kOneStatementCalls) {
    for (const auto& tail : more) {
      SCOPED_TRACE(std::string(op.name) + " with " + testing::PrintToString(tail));
      // Each text is the inserting statement followed by a tail that holds something beyond
      // blanks, comments and semicolons, malformed text included.
      auto result = op.run(db(), kInsertOne + tail);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), refused);
      EXPECT_EQ(count_rows(), 0) << "a statement ran";
    }
  }
  // The engine agrees that each of these holds more than blanks: as a batch, each fails or runs
  // a second statement.
  for (const auto& tail : more) {
    SCOPED_TRACE(testing::PrintToString(tail));
    const bool ran = db().execute_batch(kInsertOne + tail).has_value();
    // A batch that ran and still left one row would mean the engine read the tail as nothing at
    // all.
    EXPECT_FALSE(ran && count_rows() == 1);
    // Clears t so each case starts from an empty table.
    ASSERT_TRUE(db().execute_batch("DELETE FROM t"));
  }
}

TEST_F(BindingTest, one_statement_calls_take_blanks_comments_and_semicolons_after_it) {
  // Tails made only of blanks, semicolons and comments, including a block comment left open to the
  // end, must all be accepted.
  const std::string nothing_more[] = {
      "",
      ";",
      " ; ;;\t\n\f\r",
      " -- a comment",
      "; -- a comment\n;\n-- and one more",
      "/* a comment */;",
      "; /* a comment that runs to the end",
      "; /* a */ /* b */ -- c\n ; /**/",
  };
  for (const auto& op : kCalls) {  // execute_batch takes the same texts as one statement
    for (const auto& tail : nothing_more) {
      SCOPED_TRACE(std::string(op.name) + " with " + testing::PrintToString(tail));
      auto result = op.run(db(), kInsertOne + tail);
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(count_rows(), 1);
      ASSERT_TRUE(db().execute_batch("DELETE FROM t"));
    }
  }
}

// Row order comes from the ORDER BY, and the reads return "a" then "b".
TEST_F(BindingTest, query_map_returns_rows_in_engine_order_or_the_first_error) {
  ASSERT_TRUE(db().execute_batch("INSERT INTO t (id, s) VALUES (2, 'b'), (1, 'a'), (3, NULL);"));
  const auto read = [](const Row& row) { return row.text(0); };
  auto two = db().query_map("SELECT s FROM t WHERE s IS NOT NULL ORDER BY id", {}, read);
  ASSERT_TRUE(two) << two.error();
  EXPECT_EQ(*two, (std::vector<std::string>{"a", "b"}));
  // Row 3 holds NULL, so the whole query_map fails with a ColumnType error and no partial list.
  auto broken = db().query_map("SELECT s FROM t ORDER BY id", {}, read);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ErrorKind::ColumnType);
}

// Leaving a scope without commit or release rolls back, and after every guard ends the connection
// is back in autocommit mode.
TEST_F(BindingTest, guards_roll_back_unless_committed) {
  {
    auto tx = Transaction::begin(db());
    ASSERT_TRUE(tx) << tx.error();
    ASSERT_TRUE(db().execute_batch("INSERT INTO t (id) VALUES (1);"));
  }
  EXPECT_EQ(count_rows(), 0);
  EXPECT_TRUE(db().is_autocommit());
  {
    auto tx = Transaction::begin(db());
    ASSERT_TRUE(tx) << tx.error();
    ASSERT_TRUE(db().execute_batch("INSERT INTO t (id) VALUES (1);"));
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(count_rows(), 1);
  {
    // Unlike the transaction above, this savepoint opens with no transaction around it, and
    // releasing it later keeps its insert.
    auto sp = Savepoint::begin(db());
    ASSERT_TRUE(sp) << sp.error();
    ASSERT_TRUE(db().execute_batch("INSERT INTO t (id) VALUES (2);"));
  }
  EXPECT_EQ(count_rows(), 1);
  EXPECT_TRUE(db().is_autocommit());
  {
    auto sp = Savepoint::begin(db());
    ASSERT_TRUE(sp) << sp.error();
    ASSERT_TRUE(db().execute_batch("INSERT INTO t (id) VALUES (2);"));
    ASSERT_TRUE(sp->release());
  }
  EXPECT_EQ(count_rows(), 2);
  EXPECT_TRUE(db().is_autocommit());
}

// A missing directory gives SQLITE_CANTOPEN with the engine's message.
TEST(BindingOpen, a_failed_open_returns_the_engine_error) {
  auto conn = Connection::open("/nonexistent-dir/x.db", open_flags::read_write);
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().code, SQLITE_CANTOPEN);
  EXPECT_EQ(conn.error().message, "unable to open database file");

  // The name is 10 bytes: ":memory:" is 8, then the NUL and "x". The binding refuses it with its
  // own message.
  auto nul = Connection::open(std::string_view(":memory:\0x", 10), open_flags::read_write);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().message, "database name contains a NUL byte");
}

}  // namespace
}  // namespace tovarix::sqlite
