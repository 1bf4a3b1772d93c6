// The queue of pending edits, and the UTC timestamp text that stamps each edit.
#include <chrono>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "tovarix/db/sqlite.h"
#include "tovarix/db/sqlite_detail.h"
#include "tovarix/db/sqlite_statements.h"
#include "tovarix/util/fatal.h"

namespace tovarix::db::sqlite {

using namespace statements;

// The threshold is written into the count texts as a literal, so this check stops the build
// whenever DORMANT_RETRY_THRESHOLD and either text disagree.
static_assert(DORMANT_RETRY_THRESHOLD == 15 &&
                  active_pending_edit_count_sql.ends_with("retry_count < 15") &&
                  entity_pending_edit_count_sql.ends_with("retry_count < 15"),
              "the count statements spell out the dormancy threshold");

namespace {

// Whole seconds of the system clock since 1970; a clock set before 1970 counts as 0.
std::uint64_t seconds_since_epoch_now() {
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // duration_cast truncates toward zero and the count is signed: 1.7 s after the epoch gives 1,
  // and any time before it gives 0.
  return since > 0 ? static_cast<std::uint64_t>(since) : 0;
}

}  // namespace

Result<std::int64_t, binding::Error> map_count_row(const binding::Row& row) {
  return row.int64(0);
}

Result<void, binding::Error> SqliteStore::insert_pending_edit(std::string_view entity_type,
                                                              std::string_view entity_id,
                                                              std::string_view edit_type,
                                                              std::string_view payload) const {
  auto db = conn.lock();
  // Taken before the savepoint opens, while the connection lock is already held.
  const std::string created_at = format_utc_timestamp(seconds_since_epoch_now());
  // Declared after the lock, so a rollback on an early return runs while the lock is held.
  auto savepoint = binding::Savepoint::begin(*db);
  if (!savepoint) return fail(std::move(savepoint.error()));
  // Deleting first makes the insert replace an earlier edit with this key rather than queue a
  // second one; the new row starts at retry_count 0, so it counts as active.
  if (auto deleted = db->execute(pending_edit_delete_sql, {entity_id, edit_type}); !deleted) {
    return fail(std::move(deleted.error()));
  }
  auto inserted = db->execute(pending_edit_insert_sql,
                              {entity_type, entity_id, edit_type, payload, created_at});
  if (!inserted) return fail(std::move(inserted.error()));
  return savepoint->release();
}

Result<std::int64_t, binding::Error> SqliteStore::count_active_pending_edits() const {
  auto db = conn.lock();
  return db->query_row(active_pending_edit_count_sql, {}, map_count_row);
}

Result<bool, binding::Error> SqliteStore::has_pending_edits_for_entity(
    std::string_view entity_type, std::string_view entity_id) const {
  auto db = conn.lock();
  auto count =
      db->query_row(entity_pending_edit_count_sql, {entity_type, entity_id}, map_count_row);
  if (!count) return fail(std::move(count.error()));
  // An entity whose only edits have reached the retry threshold reports false.
  return *count > 0;
}

// Traced for day 0: z = 719468, era = 4, doe = 135080, yoe = 369, y = 1969, doy = 306, mp = 10,
// day = 1, month = 1, and because month <= 2 the year becomes 1970.
CivilDate civil_from_days(std::uint64_t days) noexcept {
  constexpr std::uint64_t shift = 719468;  // 1970-01-01 counted from 0000-03-01
  if (days > std::numeric_limits<std::uint64_t>::max() - shift) {
    fatal("civil_from_days: day count out of range");
  }
  // Eras of 400 years (146097 days) that begin on 1 March, so the leap day ends a year.
  const std::uint64_t z = days + shift;
  const std::uint64_t era = z / 146097;
  const std::uint64_t doe = z % 146097;
  // Takes out the leap days counted so far, so doe 1460, the leap day that ends year 3, gives
  // (1460 - 1) / 365 = 3, and doe 1461 gives 4.
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
  const std::uint64_t y = yoe + era * 400;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);  // 0..365, from 1 March
  const std::uint64_t mp = (5 * doy + 2) / 153;                       // 0..11, from March
  const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  // Months 0 to 9 from March are March to December; 10 and 11 are January and February, which
  // belong to the next calendar year.
  const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{month <= 2 ? y + 1 : y, month, day};
}

// 90061 seconds give day 1 and rest 3661, so 01:01:01 on the day after the epoch. {:04} is only a
// minimum width, so a year past 9999 prints more digits.
std::string format_utc_timestamp(std::uint64_t seconds) {
  const std::uint64_t rest = seconds % 86400;
  const CivilDate date = civil_from_days(seconds / 86400);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", date.year, date.month, date.day,
                     rest / 3600, rest % 3600 / 60, rest % 60);
}

}  // namespace tovarix::db::sqlite
