// Benchmarks of the local store against the engine underneath it. Each case "<case>/store" has
// twins that do the same work through the raw sqlite3 C API with the same statement texts:
// "<case>/raw_per_call" prepares every statement on each call, as the store does, and
// "<case>/raw_prepared" prepares each statement once (the engine's limit). The program prints
// the ratios at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tovarix/db/embedded_migrations.h"
#include "tovarix/db/sqlite.h"
#include "tovarix/db/sqlite_statements.h"
#include "tovarix/migrate/runner.h"

namespace {

namespace store = tovarix::db::sqlite;
namespace sql = tovarix::db::sqlite::statements;
using store::Card;
using store::CardNote;

// A failed setup step or result check aborts the whole program, so a broken fixture never yields a
// time. It is also called inside timed loops, where a failing store call ends the run.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark setup failed: %s\n", what);
    std::abort();
  }
}

// Unwraps open_in_memory and aborts when it returns no store.
store::SqliteStore open_store() {
  auto opened = store::open_in_memory();
  check(opened.has_value(), "open_in_memory");
  return std::move(*opened);
}

// ---- the raw engine API, prepared per call or once ------------------------------------------

class Raw {
 public:
  // Raw borrows the connection and never closes it. prepare_once chooses between preparing each
  // statement per call and keeping it in cache_ for reuse.
  Raw(sqlite3* db, bool prepare_once) : db_(db), prepare_once_(prepare_once) {}
  ~Raw() {
    // Only cached statements are still alive here, because per-call ones are finalized inside run.
    // Raw must be destroyed before its connection is closed.
    for (auto& [text, stmt] : cache_) sqlite3_finalize(stmt);
  }

  // Prepares (or takes from the cache), binds with `bind`, hands every row to `row` and
  // finishes the statement.
  template <class Bind, class OnRow>
  void run(std::string_view text, Bind&& bind, OnRow&& row) {
    sqlite3_stmt* stmt = statement(text);
    bind(stmt);
    int rc = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
    // Any step result other than SQLITE_DONE aborts with the connection's error message.
    check(rc == SQLITE_DONE, sqlite3_errmsg(db_));
    // A cached statement is reset and its bindings dropped, so the next call starts from the first
    // row with no values left from this one.
    if (prepare_once_) {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    } else {
      sqlite3_finalize(stmt);
    }
  }

  // For statements whose rows, if any, are ignored.
  template <class Bind>
  void run(std::string_view text, Bind&& bind) {
    run(text, std::forward<Bind>(bind), [](sqlite3_stmt*) {});
  }

  // For statements with no parameters and no rows of interest, such as the savepoint commands.
  void run(std::string_view text) {
    run(text, [](sqlite3_stmt*) {});
  }

 private:
  // The cache is keyed by the text's data pointer, not its contents. Only calls that pass the same
  // character array, as the sql:: constants do, share one prepared statement. Preparation uses
  // text.size(), so the text needs no terminating NUL.
  sqlite3_stmt* statement(std::string_view text) {
    if (prepare_once_) {
      if (auto it = cache_.find(text.data()); it != cache_.end()) return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db_, text.data(), static_cast<int>(text.size()), &stmt, nullptr) ==
              SQLITE_OK,
          sqlite3_errmsg(db_));
    // Kept only in prepare-once mode. In per-call mode, run finalizes the statement after its last
    // step.
    if (prepare_once_) cache_.emplace(text.data(), stmt);
    return stmt;
  }

  sqlite3* db_;
  bool prepare_once_;
  std::map<const char*, sqlite3_stmt*> cache_;
};

// SQLITE_STATIC makes the engine use the caller's buffer without copying it. The bound string must
// therefore outlive run's step loop; every caller here binds strings that live through the whole
// call.
void bind_text(sqlite3_stmt* stmt, int index, std::string_view text) {
  sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// An absent value binds SQL NULL; otherwise the text is bound as above.
void bind_text(sqlite3_stmt* stmt, int index, const std::optional<std::string>& text) {
  if (text) {
    bind_text(stmt, index, std::string_view(*text));
  } else {
    sqlite3_bind_null(stmt, index);
  }
}

// Same rule for integers: an absent value binds NULL.
void bind_int64(sqlite3_stmt* stmt, int index, const std::optional<std::int64_t>& value) {
  if (value) {
    sqlite3_bind_int64(stmt, index, *value);
  } else {
    sqlite3_bind_null(stmt, index);
  }
}

// sqlite3_column_text is called before sqlite3_column_bytes, so the byte count refers to the UTF-8
// text just fetched.
std::string column_text(sqlite3_stmt* stmt, int index) {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
  return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)));
}

// A NULL column becomes nullopt; any other value is copied as text.
std::optional<std::string> column_optional_text(sqlite3_stmt* stmt, int index) {
  if (sqlite3_column_type(stmt, index) == SQLITE_NULL) return std::nullopt;
  return column_text(stmt, index);
}

// A NULL column becomes nullopt; any other value is read as a 64-bit integer.
std::optional<std::int64_t> column_optional_int64(sqlite3_stmt* stmt, int index) {
  if (sqlite3_column_type(stmt, index) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(stmt, index);
}

// A raw connection set up as the store sets up its own, schema included.
class RawDatabase {
 public:
  // Opens a private in-memory database without a connection mutex and with extended result codes.
  // A failed open aborts.
  RawDatabase() {
    check(sqlite3_open_v2(":memory:", &db_,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                              SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                          nullptr) == SQLITE_OK,
          "open");
    // Waits up to 5000 ms on a locked database before a call fails.
    sqlite3_busy_timeout(db_, 5000);
    // Foreign keys are a per-connection setting and are switched on before any schema exists.
    exec("PRAGMA foreign_keys = ON;");
    // Runs every embedded script in the order returned. No history table or history rows are
    // written, so the raw database has the store's tables but no migration record.
    for (const auto& migration : tovarix::db::sqlite::embedded_migrations()) {
      exec(std::string(migration.sql));
    }
  }
  // sqlite3_close fails while statements are unfinalized, so every Raw built on this connection
  // must be declared after it and destroyed first.
  ~RawDatabase() { sqlite3_close(db_); }
  // Not copyable, so exactly one object closes the handle.
  RawDatabase(const RawDatabase&) = delete;
  RawDatabase& operator=(const RawDatabase&) = delete;

  // sqlite3_exec runs every statement in the text in turn, so the multi-statement fill and removal
  // scripts go through here.
  void exec(const std::string& text) {
    check(sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK,
          sqlite3_errmsg(db_));
  }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// ---- open_in_memory ---------------------------------------------------------------------------

void open_in_memory_store(benchmark::State& state) {
  // Each iteration times a complete open of a new store. The previous result is destroyed when it
  // leaves scope at the end of the iteration.
  for (auto _ : state) {
    auto opened = store::open_in_memory();
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(open_in_memory_store)->Name("open_in_memory/store")->Unit(benchmark::kMicrosecond);

// The migration run, done by hand: the history table, its read, then each script with its row
// in a transaction of its own.
void open_in_memory_raw(benchmark::State& state) {
  namespace migrate = tovarix::migrate;
  constexpr std::string_view table = migrate::history_table;
  // Both statement texts are formatted once, outside the timed loop.
  const std::string create = fmt::format(
      "CREATE TABLE IF NOT EXISTS {}(\n"
      "             version INT4 PRIMARY KEY,\n"
      "             name VARCHAR(255),\n"
      "             applied_on VARCHAR(255),\n"
      "             checksum VARCHAR(255));",
      table);
  const std::string read =
      fmt::format("SELECT version, name, applied_on, checksum FROM {} ORDER BY version ASC;", table);
  for (auto _ : state) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(":memory:", &db,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                              SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                          nullptr) == SQLITE_OK,
          "open");
    sqlite3_busy_timeout(db, 5000);
    const auto exec = [&](const char* text) {
      check(sqlite3_exec(db, text, nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
    };
    // Creates the history table in a transaction of its own.
    exec("PRAGMA foreign_keys = ON;");
    exec("BEGIN DEFERRED");
    exec(create.c_str());
    exec("COMMIT");
    {
      // Scoped so the per-call Raw is gone before sqlite3_close at the end of the iteration.
      Raw raw(db, false);
      exec("BEGIN DEFERRED");
      // Reads the history table and ignores its rows; on a new database there are none.
      raw.run(read);
      exec("COMMIT");
    }
    // Every script is paired with its history-row insert before any of them runs, so parsing,
    // checksums and formatting are timed along with execution.
    std::vector<std::pair<std::string, std::string>> work;
    for (const auto& embedded : tovarix::db::sqlite::embedded_migrations()) {
      auto name = migrate::parse_migration_name(embedded.name);
      // A migration name that does not parse aborts.
      check(name.has_value(), "migration name");
      const auto checksum = migrate::migration_checksum(name->name, name->version, embedded.sql);
      // Each history row is stamped with the current time at nanosecond precision, formatted as
      // RFC 3339.
      const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(
          std::chrono::system_clock::now());
      work.emplace_back(std::string(embedded.sql),
                        fmt::format("INSERT INTO {} (version, name, applied_on, checksum) VALUES "
                                    "({}, '{}', '{}', '{}')",
                                    table, name->version, name->name, migrate::format_rfc3339(now),
                                    checksum));
    }
    // A script and its history row commit together, one transaction per migration.
    for (const auto& [script, row] : work) {
      exec("BEGIN DEFERRED");
      exec(script.c_str());
      exec(row.c_str());
      exec("COMMIT");
    }
    sqlite3_close(db);
  }
}
BENCHMARK(open_in_memory_raw)->Name("open_in_memory/raw_per_call")->Unit(benchmark::kMicrosecond);

// ---- cards ------------------------------------------------------------------------------------

Card sample_card(std::string id) {
  // The names and notes match the rows fill_cards_sql gives every card. A save of an existing
  // filled card therefore finds all three notes already stored and deletes or inserts no note.
  return Card{.card_id = std::move(id),
              .recipient_name = "Ada",
              .shopify_order_id = "gid://shopify/Order/1",
              .shipment_status = "Packing",
              .product_names = {"Headset", "Controller", "Cable"},
              .product_refs_json = R"([{"product_id":"abc","serial_id":"HMD-001"}])",
              .notes = {{"2026-04-01", "First note", std::nullopt},
                        {"2026-04-02", "Second note", std::nullopt},
                        {"2026-04-03", "Third note", std::nullopt}}};
}

// What upsert_card does, statement by statement, through the raw API.
void raw_upsert_card(Raw& raw, const Card& card) {
  raw.run("SAVEPOINT tovarix_write");
  // The 14 values are bound in the placeholder order of card_upsert_sql. The two flags are bound
  // as 0 or 1.
  raw.run(sql::card_upsert_sql, [&](sqlite3_stmt* s) {
    bind_text(s, 1, std::string_view(card.card_id));
    bind_text(s, 2, card.recipient_id);
    bind_text(s, 3, card.shopify_order_id);
    bind_text(s, 4, card.shopify_order_name);
    bind_text(s, 5, card.shopify_customer_id);
    bind_text(s, 6, card.recipient_name);
    bind_text(s, 7, card.email);
    bind_text(s, 8, card.shipment_status);
    bind_text(s, 9, card.shipment_status_date);
    sqlite3_bind_int(s, 10, card.partial_data ? 1 : 0);
    sqlite3_bind_int(s, 11, card.is_unassigned ? 1 : 0);
    bind_text(s, 12, card.unassigned_customer_name);
    bind_int64(s, 13, card.last_updated_at);
    bind_text(s, 14, std::string_view(card.product_refs_json));
  });
  // All of the card's product names are deleted and then reinserted at positions 0 to n-1, so even
  // an unchanged card has its names rewritten on every save.
  raw.run(sql::product_name_delete_sql,
          [&](sqlite3_stmt* s) { bind_text(s, 1, std::string_view(card.card_id)); });
  for (std::size_t i = 0; i < card.product_names.size(); ++i) {
    raw.run(sql::product_name_insert_sql, [&](sqlite3_stmt* s) {
      bind_text(s, 1, std::string_view(card.card_id));
      sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(i));
      bind_text(s, 3, std::string_view(card.product_names[i]));
    });
  }
  using Key = std::pair<std::string, std::string>;
  // The card's stored note keys, as (date, content) pairs. Only these two fields identify a note
  // in this comparison; the third note field is neither compared nor written.
  std::vector<Key> stored;
  raw.run(
      sql::note_key_query_sql,
      [&](sqlite3_stmt* s) { bind_text(s, 1, std::string_view(card.card_id)); },
      [&](sqlite3_stmt* s) { stored.emplace_back(column_text(s, 0), column_text(s, 1)); });
  // The card's own note keys, sorted for binary search.
  std::vector<Key> listed;
  for (const auto& note : card.notes) listed.emplace_back(note.note_date, note.content);
  std::sort(listed.begin(), listed.end());
  // A sorted copy of the stored keys. The delete loop walks the unsorted original in query order.
  std::vector<Key> was_stored = stored;
  std::sort(was_stored.begin(), was_stored.end());
  // Deletes each stored note whose key is not on the card. With stored (04-01, First) and (04-02,
  // Second) and card notes (04-01, First) and (04-03, Third), only the 04-02 note is deleted.
  for (const auto& key : stored) {
    if (std::binary_search(listed.begin(), listed.end(), key)) continue;
    raw.run(sql::note_delete_sql, [&](sqlite3_stmt* s) {
      bind_text(s, 1, std::string_view(card.card_id));
      bind_text(s, 2, std::string_view(key.first));
      bind_text(s, 3, std::string_view(key.second));
    });
  }
  // Inserts only the card's notes whose key was not stored. In the example above, only (04-03,
  // Third) is inserted, and (04-01, First) is left untouched.
  for (const auto& note : card.notes) {
    if (std::binary_search(was_stored.begin(), was_stored.end(),
                           Key(note.note_date, note.content))) {
      continue;
    }
    raw.run(sql::note_insert_sql, [&](sqlite3_stmt* s) {
      bind_text(s, 1, std::string_view(card.card_id));
      bind_text(s, 2, std::string_view(note.note_date));
      bind_text(s, 3, std::string_view(note.content));
    });
  }
  raw.run("RELEASE tovarix_write");
}

// `count` cards with three product names and three notes each, as SQL that both the store's
// connection and a raw one run. Written by set-based statements: the tables have no index on
// card_id, so filling them card by card would take time quadratic in the count.
std::string fill_cards_sql(std::int64_t count) {
  // The recursive CTE yields i = 0 to count-1, so count 3 gives card-00000000 to card-00000002.
  // Its anchor row always exists, so a count of 0 still yields one card.
  const std::string cards = fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < {})", count);
  // {0} repeats the CTE before each insert because a WITH clause belongs to a single statement.
  // The doubled braces format to the literal braces of the JSON. Every card gets the names at
  // positions 0 to 2 and the three notes, all in one transaction.
  return fmt::format(
      "BEGIN;\n"
      "{0} INSERT INTO cards (card_id, recipient_name, shopify_order_id, shipment_status, "
      "product_refs_json) SELECT printf('card-%08d', i), 'Ada', 'gid://shopify/Order/1', "
      "'Packing', '[{{\"product_id\":\"abc\",\"serial_id\":\"HMD-001\"}}]' FROM n;\n"
      "{0} INSERT INTO card_product_names (card_id, position, name) "
      "SELECT printf('card-%08d', i), p, name FROM n, (SELECT 0 AS p, 'Headset' AS name "
      "UNION ALL SELECT 1, 'Controller' UNION ALL SELECT 2, 'Cable');\n"
      "{0} INSERT INTO notes (card_id, note_date, content) "
      "SELECT printf('card-%08d', i), d, c FROM n, (SELECT '2026-04-01' AS d, 'First note' AS c "
      "UNION ALL SELECT '2026-04-02', 'Second note' UNION ALL SELECT '2026-04-03', 'Third note');\n"
      "COMMIT;",
      cards);
}

// The tables have no index on card_id, so a card's insert costs more the more rows there are.
// Every "new card" case therefore takes the card out again, untimed, to keep the size fixed.
constexpr std::string_view remove_card_sql =
    "DELETE FROM notes WHERE card_id = 'card-new';"
    "DELETE FROM card_product_names WHERE card_id = 'card-new';"
    "DELETE FROM cards WHERE card_id = 'card-new';";

// A new card is timed against 100 filled cards. Its untimed removal keeps the table size the same
// for every iteration.
void upsert_card_new_store(benchmark::State& state) {
  auto s = open_store();
  // The fill runs through the store's own connection, so the store reads and writes the same rows.
  check(s.conn.lock()->execute_batch(fill_cards_sql(100)).has_value(), "fill");
  const Card card = sample_card("card-new");
  for (auto _ : state) {
    check(s.upsert_card(card).has_value(), "upsert_card");
    state.PauseTiming();
    check(s.conn.lock()->execute_batch(remove_card_sql).has_value(), "remove");
    state.ResumeTiming();
  }
}
// card-00000001 is present from the fill, so each timed save takes the update path with unchanged
// notes.
void upsert_card_existing_store(benchmark::State& state) {
  auto s = open_store();
  check(s.conn.lock()->execute_batch(fill_cards_sql(100)).has_value(), "fill");
  const Card card = sample_card("card-00000001");
  for (auto _ : state) check(s.upsert_card(card).has_value(), "upsert_card");
}

// PrepareOnce chooses between the raw_per_call and raw_prepared twins.
template <bool PrepareOnce>
void upsert_card_new_raw(benchmark::State& state) {
  RawDatabase db;
  db.exec(fill_cards_sql(100));
  // Declared after db, so its cached statements are finalized before the connection closes.
  Raw raw(db.get(), PrepareOnce);
  const Card card = sample_card("card-new");
  for (auto _ : state) {
    raw_upsert_card(raw, card);
    state.PauseTiming();
    db.exec(std::string(remove_card_sql));
    state.ResumeTiming();
  }
}
template <bool PrepareOnce>
void upsert_card_existing_raw(benchmark::State& state) {
  RawDatabase db;
  db.exec(fill_cards_sql(100));
  Raw raw(db.get(), PrepareOnce);
  const Card card = sample_card("card-00000001");
  for (auto _ : state) raw_upsert_card(raw, card);
}
// The names end in "/store", "/raw_per_call" and "/raw_prepared", which is how the ratio table
// pairs each case with its twins.
BENCHMARK(upsert_card_new_store)->Name("upsert_card_new/store");
BENCHMARK(upsert_card_new_raw<false>)->Name("upsert_card_new/raw_per_call");
BENCHMARK(upsert_card_new_raw<true>)->Name("upsert_card_new/raw_prepared");
BENCHMARK(upsert_card_existing_store)->Name("upsert_card_existing/store");
BENCHMARK(upsert_card_existing_raw<false>)->Name("upsert_card_existing/raw_per_call");
BENCHMARK(upsert_card_existing_raw<true>)->Name("upsert_card_existing/raw_prepared");

void read_all_cards_store(benchmark::State& state) {
  auto s = open_store();
  check(s.conn.lock()->execute_batch(fill_cards_sql(state.range(0))).has_value(), "fill");
  for (auto _ : state) {
    auto cards = s.read_all_cards();
    // The row count is checked on every timed iteration, so a short read aborts instead of
    // reporting a faster time.
    check(cards.has_value() && static_cast<std::int64_t>(cards->size()) == state.range(0),
          "read_all_cards");
    benchmark::DoNotOptimize(cards);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What read_all_cards does, through the raw API: three queries, then one merge pass.
[[gnu::noinline]] std::vector<Card> raw_read_all_cards(Raw& raw) {
  // Cards are built in the order the card query returns them.
  std::vector<Card> cards;
  raw.run(sql::card_query_sql, [](sqlite3_stmt*) {}, [&](sqlite3_stmt* s) {
    Card card;
    card.card_id = column_text(s, 0);
    card.recipient_id = column_optional_text(s, 1);
    card.shopify_order_id = column_optional_text(s, 2);
    card.shopify_order_name = column_optional_text(s, 3);
    card.shopify_customer_id = column_optional_text(s, 4);
    card.recipient_name = column_optional_text(s, 5);
    card.email = column_optional_text(s, 6);
    card.shipment_status = column_optional_text(s, 7);
    card.shipment_status_date = column_optional_text(s, 8);
    card.partial_data = sqlite3_column_int(s, 9) != 0;
    card.is_unassigned = sqlite3_column_int(s, 10) != 0;
    card.unassigned_customer_name = column_optional_text(s, 11);
    card.last_updated_at = column_optional_int64(s, 12);
    // A NULL refs column becomes "[]".
    card.product_refs_json = column_optional_text(s, 13).value_or("[]");
    card.github_issue_number = column_optional_int64(s, 14);
    cards.push_back(std::move(card));
  });
  // (card_id, name) pairs in query order.
  std::vector<std::pair<std::string, std::string>> names;
  raw.run(sql::product_name_query_sql, [](sqlite3_stmt*) {}, [&](sqlite3_stmt* s) {
    names.emplace_back(column_text(s, 0), column_text(s, 1));
  });
  // (card_id, note) pairs in query order.
  std::vector<std::pair<std::string, CardNote>> notes;
  raw.run(sql::note_query_sql, [](sqlite3_stmt*) {}, [&](sqlite3_stmt* s) {
    notes.emplace_back(column_text(s, 0),
                       CardNote{column_text(s, 1), column_text(s, 2), column_optional_text(s, 3)});
  });
  // A single merge pass: both cursors only move forward. Each card skips rows with smaller ids and
  // takes the rows with equal ids, so the cost is linear in the total row count. This needs the
  // card, name and note rows all ordered by card_id; a row out of that order is skipped and lost
  // to every card.
  std::size_t next_name = 0;
  std::size_t next_note = 0;
  for (Card& card : cards) {
    while (next_name < names.size() && names[next_name].first < card.card_id) ++next_name;
    for (; next_name < names.size() && names[next_name].first == card.card_id; ++next_name) {
      card.product_names.push_back(std::move(names[next_name].second));
    }
    while (next_note < notes.size() && notes[next_note].first < card.card_id) ++next_note;
    for (; next_note < notes.size() && notes[next_note].first == card.card_id; ++next_note) {
      card.notes.push_back(std::move(notes[next_note].second));
    }
  }
  return cards;
}

template <bool PrepareOnce>
void read_all_cards_raw(benchmark::State& state) {
  RawDatabase db;
  db.exec(fill_cards_sql(state.range(0)));
  Raw raw(db.get(), PrepareOnce);
  // The raw read checks no row count, unlike the store case.
  for (auto _ : state) {
    auto cards = raw_read_all_cards(raw);
    benchmark::DoNotOptimize(cards);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Each size becomes a "/1000"-style suffix, which the ratio table keeps when it pairs the cases.
BENCHMARK(read_all_cards_store)
    ->Name("read_all_cards/store")
    ->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_all_cards_raw<false>)
    ->Name("read_all_cards/raw_per_call")
    ->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_all_cards_raw<true>)
    ->Name("read_all_cards/raw_prepared")
    ->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// ---- units and pending edits ------------------------------------------------------------------

void upsert_unit_store(benchmark::State& state) {
  auto s = open_store();
  // The units name PROD-1, so that product is saved first.
  check(s.upsert_product(store::Product{"PROD-1", "Headset"}).has_value(), "product");
  // n makes each serial new (SN-0, SN-1, ...), so every save is an insert and the units table
  // grows across iterations.
  std::int64_t n = 0;
  for (auto _ : state) {
    check(s.upsert_unit(store::Unit{"SN-" + std::to_string(n++), "PROD-1", "Available",
                                    std::nullopt, std::nullopt, 7})
              .has_value(),
          "upsert_unit");
  }
}
template <bool PrepareOnce>
void upsert_unit_raw(benchmark::State& state) {
  RawDatabase db;
  db.exec("INSERT INTO products (product_id, name, is_serializable) VALUES ('PROD-1', 'Headset', 1)");
  Raw raw(db.get(), PrepareOnce);
  std::int64_t n = 0;
  for (auto _ : state) {
    // The unit is built inside the timed loop, as in the store case, so string building costs the
    // same in both.
    const store::Unit unit{"SN-" + std::to_string(n++), "PROD-1", "Available", std::nullopt,
                           std::nullopt, 7};
    raw.run(sql::unit_upsert_sql, [&](sqlite3_stmt* s) {
      bind_text(s, 1, std::string_view(unit.serial_id));
      bind_text(s, 2, std::string_view(unit.product_id));
      bind_text(s, 3, std::string_view(unit.state));
      bind_text(s, 4, unit.assigned_card_id);
      bind_text(s, 5, unit.assigned_at);
      bind_int64(s, 6, unit.github_issue_number);
    });
  }
}
BENCHMARK(upsert_unit_store)->Name("upsert_unit/store");
BENCHMARK(upsert_unit_raw<false>)->Name("upsert_unit/raw_per_call");
BENCHMARK(upsert_unit_raw<true>)->Name("upsert_unit/raw_prepared");

// Every iteration queues the same entity, edit type and payload.
void insert_pending_edit_store(benchmark::State& state) {
  auto s = open_store();
  for (auto _ : state) {
    check(s.insert_pending_edit("card", "C-1", "SaveNote", "{}").has_value(), "insert_pending_edit");
  }
}
template <bool PrepareOnce>
void insert_pending_edit_raw(benchmark::State& state) {
  RawDatabase db;
  Raw raw(db.get(), PrepareOnce);
  for (auto _ : state) {
    // The timestamp is taken and formatted on every iteration, at one-second precision, so that
    // work is part of the timed cost.
    const std::string created_at = store::format_utc_timestamp(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count()));
    raw.run("SAVEPOINT tovarix_write");
    // Before the insert, the delete is bound to the same entity id and edit type, all inside one
    // savepoint.
    raw.run(sql::pending_edit_delete_sql, [](sqlite3_stmt* s) {
      bind_text(s, 1, std::string_view("C-1"));
      bind_text(s, 2, std::string_view("SaveNote"));
    });
    raw.run(sql::pending_edit_insert_sql, [&](sqlite3_stmt* s) {
      bind_text(s, 1, std::string_view("card"));
      bind_text(s, 2, std::string_view("C-1"));
      bind_text(s, 3, std::string_view("SaveNote"));
      bind_text(s, 4, std::string_view("{}"));
      bind_text(s, 5, std::string_view(created_at));
    });
    raw.run("RELEASE tovarix_write");
  }
}
BENCHMARK(insert_pending_edit_store)->Name("insert_pending_edit/store");
BENCHMARK(insert_pending_edit_raw<false>)->Name("insert_pending_edit/raw_per_call");
BENCHMARK(insert_pending_edit_raw<true>)->Name("insert_pending_edit/raw_prepared");

constexpr int queued_edits = 1000;

void count_active_pending_edits_store(benchmark::State& state) {
  auto s = open_store();
  // Ids C-0 to C-999 are all distinct, so the count check expects all 1000 rows.
  for (int i = 0; i < queued_edits; ++i) {
    check(s.insert_pending_edit("card", "C-" + std::to_string(i), "SaveNote", "{}").has_value(),
          "fill");
  }
  for (auto _ : state) {
    auto count = s.count_active_pending_edits();
    check(count.has_value() && *count == queued_edits, "count");
  }
}
template <bool PrepareOnce>
void count_active_pending_edits_raw(benchmark::State& state) {
  RawDatabase db;
  // One transaction around the 1000 inserts, so the fill commits once.
  db.exec("BEGIN");
  for (int i = 0; i < queued_edits; ++i) {
    // '{{}}' formats to the literal '{}'. Every row has the same fixed created_at and a
    // retry_count of 0.
    db.exec(fmt::format("INSERT INTO pending_edits (entity_type, entity_id, edit_type, payload, "
                        "created_at, retry_count) VALUES ('card', 'C-{}', 'SaveNote', '{{}}', "
                        "'2026-04-07T00:00:00Z', 0)",
                        i));
  }
  db.exec("COMMIT");
  Raw raw(db.get(), PrepareOnce);
  for (auto _ : state) {
    // -1 stays if the query returns no row, so the check below fails.
    std::int64_t count = -1;
    raw.run(sql::active_pending_edit_count_sql, [](sqlite3_stmt*) {},
            [&](sqlite3_stmt* s) { count = sqlite3_column_int64(s, 0); });
    check(count == queued_edits, "count");
  }
}
BENCHMARK(count_active_pending_edits_store)->Name("count_active_pending_edits/store");
BENCHMARK(count_active_pending_edits_raw<false>)->Name("count_active_pending_edits/raw_per_call");
BENCHMARK(count_active_pending_edits_raw<true>)->Name("count_active_pending_edits/raw_prepared");

}  // namespace
