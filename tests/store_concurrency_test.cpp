/*
 * Runs eight threads against one shared in-memory store for twenty rounds each. In every round a
 * thread writes its own product, cards, units and pending edits, then reads the whole store. The
 * reads in between check that no card is ever seen half rewritten. At the end, every card, every
 * thread's units and the pending edit count are compared with what the rounds wrote.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/store_fixtures.h"
#include "tovarix/db/sqlite.h"

namespace tovarix::db::sqlite {
namespace {

constexpr int thread_count = 8;
constexpr int rounds = 20;

// The card that thread `t` writes in round `i`: two product names and one or two notes.
Card worker_card(int t, int i, bool second_note) {
  // {:02} zero-pads the round, so ids sort in round order, for example C-3-07 before C-3-10.
  Card card = test_card(fmt::format("C-{}-{:02}", t, i));
  card.product_names = {card.card_id + "/0", card.card_id + "/1"};
  card.notes = {CardNote{"d", card.card_id + "#1", std::nullopt}};
  // The second note makes the card's second upsert visibly different from its first.
  if (second_note) card.notes.push_back(CardNote{"d", card.card_id + "#2", std::nullopt});
  return card;
}

// Each thread writes its own product, cards, units and edits and reads everything in between.
// The lock is held for a whole operation, so a reader never sees a card half rewritten.
void work(const SqliteStore& store, int t) {
  const std::string product_id = fmt::format("P-{}", t);
  // Each thread's units hang off a product of its own.
  EXPECT_TRUE(ok(store.upsert_product(Product{.product_id = product_id, .name = product_id})));
  for (int i = 0; i < rounds; ++i) {
    const Card card = worker_card(t, i, false);
    const std::string serial_id = fmt::format("S-{}-{:02}", t, i);
    EXPECT_TRUE(ok(store.upsert_card(card)));
    EXPECT_TRUE(ok(store.upsert_unit(Unit{.serial_id = serial_id,
                                          .product_id = product_id,
                                          .state = "Available",
                                          .assigned_card_id = card.card_id})));
    EXPECT_TRUE(ok(store.insert_pending_edit("card", card.card_id, "SaveNote", "v1")));
    // Rewrites the same card, adding note #2.
    EXPECT_TRUE(ok(store.upsert_card(worker_card(t, i, true))));
    EXPECT_TRUE(ok(store.insert_pending_edit("card", card.card_id, "SaveNote", "v2")));
    EXPECT_TRUE(ok(store.set_unit_issue_number(serial_id, i)));
    EXPECT_TRUE(ok(store.update_unit_state(serial_id, "Assigned", card.card_id, "T")));

    auto cards = store.read_all_cards();
    EXPECT_TRUE(ok(cards));
    if (cards) {
      for (const Card& seen : *cards) {
        EXPECT_EQ(seen.product_names.size(), 2U) << seen.card_id;
        // A card has one or two notes, depending on whether its second upsert has run yet.
        EXPECT_TRUE(seen.notes.size() == 1 || seen.notes.size() == 2) << seen.card_id;
      }
    }
    auto has = store.has_pending_edits_for_entity("card", card.card_id);
    EXPECT_TRUE(ok(has));
    EXPECT_TRUE(has.value_or(false));
    auto count = store.count_active_pending_edits();
    EXPECT_TRUE(ok(count));
    // By round i this thread has edits for i + 1 cards. The final check shows that only one active
    // edit per card remains after its second insert.
    EXPECT_GE(count.value_or(0), i + 1);
    EXPECT_TRUE(ok(store.read_all_products()));
  }
}

TEST(StoreConcurrency, operations_from_many_threads_all_apply_whole) {
  auto opened = open_in_memory();
  ASSERT_TRUE(opened) << "open_in_memory";
  const SqliteStore& store = *opened;

  std::vector<std::thread> workers;
  // std::cref passes the store by reference; std::thread would otherwise copy its arguments.
  for (int t = 0; t < thread_count; ++t) workers.emplace_back(work, std::cref(store), t);
  for (std::thread& worker : workers) worker.join();

  auto cards = store.read_all_cards();
  ASSERT_TRUE(ok(cards));
  std::vector<Card> expected_cards;
  for (int t = 0; t < thread_count; ++t) {
    for (int i = 0; i < rounds; ++i) {
      Card card = worker_card(t, i, true);
      // #2 was inserted after #1, and notes read newest first.
      std::swap(card.notes[0], card.notes[1]);  // most recently inserted first
      expected_cards.push_back(card);
    }
  }
  // Thread and round numbers are single digits and zero-padded, so byte order of the ids matches
  // this loop order.
  EXPECT_EQ(*cards, expected_cards);

  for (int t = 0; t < thread_count; ++t) {
    SCOPED_TRACE(t);
    auto units = store.read_units_by_product(fmt::format("P-{}", t));
    ASSERT_TRUE(ok(units));
    ASSERT_EQ(units->size(), static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
      // Fields in declaration order: serial, product, state, assigned card, the value "T" passed
      // to update_unit_state, and the issue number set to the round.
      EXPECT_EQ((*units)[i], (Unit{fmt::format("S-{}-{:02}", t, i), fmt::format("P-{}", t),
                                   "Assigned", fmt::format("C-{}-{:02}", t, i), "T", i}));
    }
  }

  auto count = store.count_active_pending_edits();
  ASSERT_TRUE(ok(count));
  EXPECT_EQ(*count, thread_count * rounds);
  // Each card's v2 edit replaced its v1, since only v2 remains.
  EXPECT_EQ(query_texts(store, "SELECT DISTINCT payload FROM pending_edits"),
            std::vector<std::string>{"v2"});
}

}  // namespace
}  // namespace tovarix::db::sqlite
