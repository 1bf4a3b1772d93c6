/*
 * Checks two pending-edit queries on an in-memory store: count_active_pending_edits and
 * has_pending_edits_for_entity. An edit inserted by insert_pending_edit counts as active. Once
 * run_sql raises its retry_count to 15, it is dormant and both queries ignore it. A different
 * entity id with the same type gives false, so the match depends on the id.
 */
#include <gtest/gtest.h>

#include "support/store_fixtures.h"
#include "tovarix/db/sqlite.h"

namespace tovarix::db::sqlite {
namespace {

TEST(StorePendingEdits, count_active_pending_edits_excludes_dormant_edits) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";

  // Only the second argument differs between the inserts; it is the entity_id that the raw UPDATE
  // below selects rows by.
  auto active = store->insert_pending_edit("card", "C-1", "SaveNote", "{}");
  ASSERT_TRUE(active) << "insert active: " << active.error();
  auto dormant = store->insert_pending_edit("card", "C-2", "SaveNote", "{}");
  ASSERT_TRUE(dormant) << "insert dormant: " << dormant.error();
  // A retry_count of 15 is what makes an edit dormant in these checks. It is written with raw SQL
  // through run_sql, and the row is chosen by entity_id.
  auto set = run_sql(*store, "UPDATE pending_edits SET retry_count = 15 WHERE entity_id = 'C-2'");
  ASSERT_TRUE(set) << "set dormant: " << set.error();

  auto count = store->count_active_pending_edits();
  ASSERT_TRUE(count) << "count: " << count.error();
  // One of the two inserted edits is dormant, so the count must be 1, not 2.
  EXPECT_EQ(*count, 1) << "dormant edit should be excluded";
}

TEST(StorePendingEdits, count_active_pending_edits_returns_zero_on_empty_table) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";

  auto count = store->count_active_pending_edits();
  ASSERT_TRUE(count) << "count: " << count.error();
  // An empty table yields a successful count of zero, not an error.
  EXPECT_EQ(*count, 0);
}

TEST(StorePendingEdits, count_active_pending_edits_returns_count_for_active_edits) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";

  auto first = store->insert_pending_edit("card", "C-1", "SaveNote", "{}");
  ASSERT_TRUE(first) << "insert 1: " << first.error();
  auto second = store->insert_pending_edit("card", "C-2", "SaveNote", "{}");
  ASSERT_TRUE(second) << "insert 2: " << second.error();

  auto count = store->count_active_pending_edits();
  ASSERT_TRUE(count) << "count: " << count.error();
  EXPECT_EQ(*count, 2);
}

TEST(StorePendingEdits, has_pending_edits_for_entity_returns_false_on_empty_table) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";

  auto has = store->has_pending_edits_for_entity("card", "C-1");
  ASSERT_TRUE(has) << "query: " << has.error();
  EXPECT_FALSE(*has);
}

TEST(StorePendingEdits, has_pending_edits_for_entity_returns_false_for_dormant_edit) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";

  auto inserted = store->insert_pending_edit("card", "C-1", "SaveNote", "{}");
  ASSERT_TRUE(inserted) << "insert: " << inserted.error();
  auto set = run_sql(*store, "UPDATE pending_edits SET retry_count = 15 WHERE entity_id = 'C-1'");
  ASSERT_TRUE(set) << "set dormant: " << set.error();

  // The query succeeds and reports false, so a dormant edit does not hold back its entity.
  auto has = store->has_pending_edits_for_entity("card", "C-1");
  ASSERT_TRUE(has) << "query: " << has.error();
  EXPECT_FALSE(*has) << "dormant edit should not block sync";
}

TEST(StorePendingEdits, has_pending_edits_for_entity_returns_true_for_matching_entity) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";

  auto inserted = store->insert_pending_edit("card", "C-1", "SaveNote", "{}");
  ASSERT_TRUE(inserted) << "insert: " << inserted.error();

  auto has = store->has_pending_edits_for_entity("card", "C-1");
  ASSERT_TRUE(has) << "query: " << has.error();
  EXPECT_TRUE(*has) << "should find the active edit";
}

TEST(StorePendingEdits, has_pending_edits_for_entity_returns_false_for_non_matching_entity_id) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";

  auto inserted = store->insert_pending_edit("card", "C-1", "SaveNote", "{}");
  ASSERT_TRUE(inserted) << "insert: " << inserted.error();

  // The type is still card but the id differs, and false shows that the lookup does not match on
  // type alone.
  auto has = store->has_pending_edits_for_entity("card", "C-OTHER");
  ASSERT_TRUE(has) << "query: " << has.error();
  EXPECT_FALSE(*has) << "different entity_id should not match";
}

}  // namespace
}  // namespace tovarix::db::sqlite
