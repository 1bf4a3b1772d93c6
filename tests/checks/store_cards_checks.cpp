/*
 * Checks that a card written with upsert_card comes back from read_all_cards with its
 * product_refs_json string unchanged.
 */
#include <gtest/gtest.h>

#include "tovarix/db/sqlite.h"

namespace tovarix::db::sqlite {
namespace {

TEST(StoreCards, card_product_refs_roundtrip) {
  auto store = open_in_memory();
  ASSERT_TRUE(store) << "open_in_memory";

  // The JSON is compared as an exact string, so any reformatting by the store would fail the
  // check.
  const std::string refs = R"([{"product_id":"abc","serial_id":"HMD-001"}])";
  Card card;
  card.card_id = "card-1";
  card.recipient_name = "Alice";
  card.product_refs_json = refs;
  auto upserted = store->upsert_card(card);
  ASSERT_TRUE(upserted) << "upsert: " << upserted.error();

  auto cards = store->read_all_cards();
  ASSERT_TRUE(cards) << "read_all: " << cards.error();
  ASSERT_EQ(cards->size(), 1U);
  EXPECT_EQ((*cards)[0].product_refs_json, refs);
}

}  // namespace
}  // namespace tovarix::db::sqlite
