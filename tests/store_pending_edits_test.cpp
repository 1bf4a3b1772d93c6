/*
 * Checks the SQLite store's queue of pending edits and the UTC date helpers it relies on.
 * Enqueueing replaces any edit with the same entity id and edit type, whatever its entity type.
 * The replacement is a new row with a fresh id, retry count 0 and no last attempt. An edit whose
 * retry count reaches DORMANT_RETRY_THRESHOLD is dormant, and both the active count and the
 * per-entity lookup skip it. Tests write rows through the store, change them with raw SQL, then
 * read them back as text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "support/store_fixtures.h"
#include "tovarix/db/sqlite.h"

namespace tovarix::db::sqlite {
namespace {

// The void helpers use ASSERT, which returns only from the helper, so tests wrap them in
// ASSERT_NO_FATAL_FAILURE. count and has record a failure non-fatally and return -1 or false.
class PendingEditsTest : public StoreTest {
 protected:
  void enqueue(std::string_view entity_type, std::string_view entity_id,
               std::string_view edit_type = "SaveNote", std::string_view payload = "{}") {
    auto inserted = store().insert_pending_edit(entity_type, entity_id, edit_type, payload);
    ASSERT_TRUE(inserted) << "insert: " << inserted.error();
  }

  // Rewrites the retry count of every row with this entity id and edit type, the same pair the
  // store replaces on; 15 or more makes the edit dormant.
  void set_retry_count(std::string_view entity_id, std::string_view edit_type, int retry_count) {
    ASSERT_TRUE(ok(run_sql(store(), "UPDATE pending_edits SET retry_count = " +
                                        std::to_string(retry_count) + " WHERE entity_id = '" +
                                        std::string(entity_id) + "' AND edit_type = '" +
                                        std::string(edit_type) + "'")))
        << "set dormant";
  }

  std::int64_t count() {
    auto counted = store().count_active_pending_edits();
    EXPECT_TRUE(counted) << "count: " << counted.error();
    return counted.value_or(-1);
  }

  bool has(std::string_view entity_type, std::string_view entity_id) {
    auto found = store().has_pending_edits_for_entity(entity_type, entity_id);
    EXPECT_TRUE(found) << "query: " << found.error();
    return found.value_or(false);
  }

  // id|entity_type|entity_id|edit_type|payload|retry_count|last_attempted_at, by id.
  std::vector<std::string> rows() {
    // quote() turns a NULL last_attempted_at into the text NULL; without it the || chain would
    // make the whole row NULL.
    return query_texts(store(),
                       "SELECT id || '|' || entity_type || '|' || entity_id || '|' || edit_type "
                       "|| '|' || payload || '|' || retry_count || '|' || "
                       "quote(last_attempted_at) FROM pending_edits ORDER BY id");
  }
};

// The surviving row has id 2, so the second enqueue made a new row rather than changing row 1 in
// place.
TEST_F(PendingEditsTest, enqueuing_the_same_entity_and_edit_type_replaces_the_edit) {
  ASSERT_NO_FATAL_FAILURE(enqueue("card", "C-1", "SaveNote", R"({"v":1})"));
  ASSERT_NO_FATAL_FAILURE(enqueue("card", "C-1", "SaveNote", R"({"v":2})"));
  EXPECT_EQ(rows(), std::vector<std::string>{R"(2|card|C-1|SaveNote|{"v":2}|0|NULL)"});
  EXPECT_EQ(count(), 1);
}

TEST_F(PendingEditsTest, two_edit_types_of_one_entity_are_two_edits) {
  ASSERT_NO_FATAL_FAILURE(enqueue("card", "C-1", "SaveNote"));
  ASSERT_NO_FATAL_FAILURE(enqueue("card", "C-1", "SetStatus"));
  EXPECT_EQ(count(), 2);

  // Dormancy is per edit: with SaveNote dormant, SetStatus still counts and still marks the entity
  // as pending; only with both dormant does has() say false.
  ASSERT_NO_FATAL_FAILURE(set_retry_count("C-1", "SaveNote", 15));
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(has("card", "C-1"));

  ASSERT_NO_FATAL_FAILURE(set_retry_count("C-1", "SetStatus", 15));
  EXPECT_EQ(count(), 0);
  EXPECT_FALSE(has("card", "C-1"));
}

TEST_F(PendingEditsTest, the_replace_key_ignores_the_entity_type) {
  ASSERT_NO_FATAL_FAILURE(enqueue("card", "X-1"));
  ASSERT_NO_FATAL_FAILURE(enqueue("recipient", "X-1"));
  // Enqueueing recipient X-1 removed the card edit, so the card entity has nothing pending
  // although an edit was enqueued for it.
  EXPECT_EQ(rows(), std::vector<std::string>{"2|recipient|X-1|SaveNote|{}|0|NULL"});
  EXPECT_FALSE(has("card", "X-1"));
  EXPECT_TRUE(has("recipient", "X-1"));
}

TEST_F(PendingEditsTest, enqueuing_over_a_dormant_edit_makes_a_fresh_active_one) {
  ASSERT_NO_FATAL_FAILURE(enqueue("card", "C-1"));
  ASSERT_TRUE(ok(run_sql(store(), "UPDATE pending_edits SET retry_count = 20, "
                                  "last_attempted_at = '2026-01-01T00:00:00Z'")));
  // A retry count of 20 makes the edit dormant, so nothing counts as active.
  ASSERT_EQ(count(), 0);

  ASSERT_NO_FATAL_FAILURE(enqueue("card", "C-1"));
  EXPECT_EQ(count(), 1);
  // Its replacement has id 2, retry count 0 and a NULL last attempt.
  EXPECT_EQ(rows(), std::vector<std::string>{"2|card|C-1|SaveNote|{}|0|NULL"});
}

TEST_F(PendingEditsTest, an_edit_is_dormant_from_the_threshold_on) {
  struct Case {
    int retry_count;
    bool active;
  };
  // Counts 0 and 14 are below the threshold and active; 15, 16 and a very large count are dormant,
  // so exactly two edits count.
  const Case cases[] = {{0, true}, {14, true}, {15, false}, {16, false}, {1'000'000, false}};
  for (const Case& c : cases) {
    const std::string entity_id = "E-" + std::to_string(c.retry_count);
    ASSERT_NO_FATAL_FAILURE(enqueue("card", entity_id));
    ASSERT_NO_FATAL_FAILURE(set_retry_count(entity_id, "SaveNote", c.retry_count));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retry_count);
    EXPECT_EQ(has("card", "E-" + std::to_string(c.retry_count)), c.active);
  }
  EXPECT_EQ(count(), 2);
  // Pins the constant to the boundary the table above assumes.
  EXPECT_EQ(DORMANT_RETRY_THRESHOLD, 15);
}

TEST_F(PendingEditsTest, the_entity_key_compares_exactly) {
  ASSERT_NO_FATAL_FAILURE(enqueue("card", "C-1"));
  // Lookup matches entity type and id as stored: a change of case, a trailing space or another
  // entity type finds nothing.
  EXPECT_FALSE(has("Card", "C-1"));
  EXPECT_FALSE(has("card", "c-1"));
  EXPECT_FALSE(has("card", "C-1 "));
  EXPECT_FALSE(has("recipient", "C-1"));
}

TEST_F(PendingEditsTest, created_at_is_the_current_utc_second) {
  const auto now = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  };
  const std::uint64_t before = now();
  ASSERT_NO_FATAL_FAILURE(enqueue("card", "C-1"));
  const std::uint64_t after = now();

  const auto created = query_texts(store(), "SELECT created_at FROM pending_edits");
  ASSERT_EQ(created.size(), 1U);
  // Requires a four-digit year, which the formatting cases below show holds only up to year 9999.
  const std::regex layout("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
  EXPECT_TRUE(std::regex_match(created[0], layout)) << created[0];
  // Texts of one year length order as the times do.
  EXPECT_GE(created[0], format_utc_timestamp(before));
  EXPECT_LE(created[0], format_utc_timestamp(after));
}

TEST_F(PendingEditsTest, a_failed_insert_keeps_the_edit_it_would_have_replaced) {
  ASSERT_NO_FATAL_FAILURE(enqueue("card", "C-1", "SaveNote", "old"));
  // A retry count of 3 makes the stored row differ from what a replacement would write, so the
  // table comparison below notices any replacement.
  ASSERT_NO_FATAL_FAILURE(set_retry_count("C-1", "SaveNote", 3));
  const auto before = table_rows(store(), "pending_edits");
  // The temporary trigger aborts only inserts whose payload is 'boom'.
  ASSERT_TRUE(ok(run_sql(store(),
                         "CREATE TEMP TRIGGER boom BEFORE INSERT ON pending_edits "
                         "WHEN NEW.payload = 'boom' BEGIN SELECT RAISE(ABORT, 'injected'); END")));

  auto inserted = store().insert_pending_edit("card", "C-1", "SaveNote", "boom");
  ASSERT_FALSE(inserted);
  EXPECT_EQ(inserted.error(), (binding::Error{binding::ErrorKind::Engine, 19, 1811, "injected"}));
  // Autocommit mode means the failed insert left no transaction or savepoint open.
  EXPECT_TRUE(is_autocommit(store())) << "the savepoint must not stay open";
  EXPECT_EQ(table_rows(store(), "pending_edits"), before);
}

TEST(UtcTimestamp, formats_calendar_edges) {
  struct Case {
    std::uint64_t seconds;
    const char* text;
  };
  // Example: 951'696'000 / 86'400 is day 11'015, 2000-02-28. 2000 is a leap year because it is
  // divisible by 400, so the next day is February 29, while 2100 is not and goes to March 1. Years
  // past 9999 print with more than four digits, and the largest uint64 value still formats.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {86'399, "1970-01-01T23:59:59Z"},
      {951'696'000, "2000-02-28T00:00:00Z"},
      {951'696'000 + 86'400, "2000-02-29T00:00:00Z"},
      {4'107'456'000, "2100-02-28T00:00:00Z"},
      {4'107'456'000 + 86'400, "2100-03-01T00:00:00Z"},
      {253'402'300'799, "9999-12-31T23:59:59Z"},
      {253'402'300'800, "10000-01-01T00:00:00Z"},
      {std::numeric_limits<std::uint64_t>::max(), "584554051223-11-09T07:00:15Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(format_utc_timestamp(c.seconds), c.text);
  }
}

// Walks day by day through 800 years, every kind of leap year included, against a plain
// calendar counter.
TEST(UtcTimestamp, civil_from_days_agrees_with_counting_days) {
  const auto days_in_month = [](std::uint64_t year, std::uint64_t month) -> std::uint64_t {
    constexpr std::uint64_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
  };
  CivilDate expected{1970, 1, 1};
  // 2 × 146'097 days is two 400-year Gregorian cycles, so every leap rule, the 100 and 400
  // exceptions included, occurs twice after 1970.
  for (std::uint64_t days = 0; days < 2 * 146'097; ++days) {
    const CivilDate actual = civil_from_days(days);
    // FAIL returns from the test, so only the first disagreeing day is reported.
    if (actual != expected) {
      FAIL() << "day " << days << ": got " << actual.year << "-" << actual.month << "-"
             << actual.day << ", expected " << expected.year << "-" << expected.month << "-"
             << expected.day;
    }
    if (++expected.day > days_in_month(expected.year, expected.month)) {
      expected.day = 1;
      if (++expected.month > 12) {
        expected.month = 1;
        ++expected.year;
      }
    }
  }
}

}  // namespace
}  // namespace tovarix::db::sqlite
