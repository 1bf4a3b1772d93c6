// Texts that break careless code: an embedded NUL byte, bytes that are not UTF-8, and a
// mebibyte of data. Whatever the system keeps comes back byte for byte; whatever it only
// inspects takes them without a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_keys.h"
#include "tovarix/api/items.h"
#include "tovarix/db/sqlite.h"
#include "tovarix/secrets/secrets.h"
#include "tovarix/security/encrypted_fallback_store.h"

namespace tovarix {
namespace {

struct HostileText {
  const char* what;
  std::string text;
};

std::vector<HostileText> hostile_texts() {
  std::string mebibyte(1 << 20, 'x');
  mebibyte[12345] = '\0';
  mebibyte[1 << 19] = '\xff';
  return {
      {"embedded NUL", std::string("before\0after", 12)},
      {"only NUL bytes", std::string(3, '\0')},
      {"invalid UTF-8", "\xff\xfe bad \xc3 lead \xed\xa0\x80 surrogate \xf4\x90\x80\x80"},
      {"1 MiB with a NUL and a stray byte", mebibyte},
  };
}

TEST(HostileText, the_store_returns_every_byte_of_every_text) {
  using namespace db::sqlite;
  for (const auto& [what, text] : hostile_texts()) {
    SCOPED_TRACE(what);
    auto store = open_in_memory();
    ASSERT_TRUE(store) << "open_in_memory";

    const Card card{.card_id = text,
                    .recipient_name = text,
                    .shopify_order_name = text,
                    .shipment_status = text,
                    .unassigned_customer_name = text,
                    .product_names = {text, text + text},
                    .product_refs_json = text,
                    .notes = {{text, text, std::nullopt}, {"", text, std::nullopt}}};
    ASSERT_TRUE(store->upsert_card(card));
    // Upserting again must find the stored notes by their exact keys, not add new rows.
    ASSERT_TRUE(store->upsert_card(card));
    auto cards = store->read_all_cards();
    ASSERT_TRUE(cards) << cards.error();
    ASSERT_EQ(cards->size(), 1u);
    Card expected = card;
    std::reverse(expected.notes.begin(), expected.notes.end());  // newest first
    EXPECT_TRUE(cards->front() == expected) << "card differs";

    const Product product{text, text, text, text, 1};
    ASSERT_TRUE(store->upsert_product(product));
    auto read_product = store->read_product_by_id(text);
    ASSERT_TRUE(read_product && *read_product);
    EXPECT_TRUE(**read_product == product) << "product differs";

    const Unit unit{text, text, text, text, text, 2};
    ASSERT_TRUE(store->upsert_unit(unit));
    auto units = store->read_units_by_card(text);
    ASSERT_TRUE(units) << units.error();
    ASSERT_EQ(units->size(), 1u);
    EXPECT_TRUE(units->front() == unit) << "unit differs";
    ASSERT_TRUE(store->update_unit_state(text, text + "!", text, text));
    auto by_id = store->read_unit_by_id(text);
    ASSERT_TRUE(by_id && *by_id);
    EXPECT_TRUE((*by_id)->state == text + "!");

    ASSERT_TRUE(store->insert_pending_edit(text, text, text, text));
    ASSERT_TRUE(store->insert_pending_edit(text, text, text, text));  // replaces, by exact key
    auto pending = store->has_pending_edits_for_entity(text, text);
    ASSERT_TRUE(pending);
    EXPECT_TRUE(*pending);
    auto payloads = store->conn.lock()->query_map(
        "SELECT payload FROM pending_edits", {}, [](const binding::Row& row) { return row.text(0); });
    ASSERT_TRUE(payloads) << payloads.error();
    ASSERT_EQ(payloads->size(), 1u);
    EXPECT_TRUE(payloads->front() == text) << "payload differs";
  }
}

TEST(HostileText, the_fallback_store_returns_every_byte) {
  security::EncryptedFallbackStore store(support::kFallbackTestKey);
  for (const auto& [what, text] : hostile_texts()) {
    SCOPED_TRACE(what);
    const std::string reference = "encfile:" + text;
    ASSERT_TRUE(store.set(reference, text));
    auto back = store.get(reference);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(*back == text);
    // A reference cut at the NUL is another reference.
    const std::string cut(reference.c_str());
    if (cut.size() != reference.size()) {
      EXPECT_FALSE(store.get(cut));
    }
  }
}

TEST(HostileText, validation_takes_any_bytes) {
  for (const auto& [what, text] : hostile_texts()) {
    SCOPED_TRACE(what);
    secrets::CredentialConfig config{false, text, text, "wincred:" + text};
    EXPECT_TRUE(config.validate());
    config.secret_ref = text;
    auto invalid = config.validate();
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().message, "secret_ref must start with wincred: or encfile:");
  }
}

TEST(HostileText, the_catalog_search_takes_any_bytes_and_stops_at_the_end_of_a_name) {
  api::items::Repository repo;
  std::vector<std::string> ids;
  for (const auto& [what, text] : hostile_texts()) {
    auto id = api::items::add_item(repo, "pkg", text, std::nullopt, std::nullopt);
    ASSERT_TRUE(id);
    ids.push_back(*id);
    auto item = repo.get_item(*id);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->display_name == text) << what;
  }
  for (const auto& [what, text] : hostile_texts()) {
    SCOPED_TRACE(what);
    // Whatever the search finds, it never crashes and finds only stored items.
    for (const auto& entry : api::items::search_item_catalog(repo, text)) {
      EXPECT_NE(std::find(ids.begin(), ids.end(), entry.id), ids.end());
    }
  }
  // A name is searched to its last byte and no further: the NUL is part of the name, and a
  // query one byte longer than every name matches none of them.
  auto with_nul = api::items::search_item_catalog(repo, std::string("e\0a", 3));
  ASSERT_EQ(with_nul.size(), 1u);
  EXPECT_EQ(with_nul[0].id, ids[0]);
  EXPECT_TRUE(api::items::search_item_catalog(repo, std::string("after\0", 6)).empty());
  EXPECT_TRUE(api::items::search_item_catalog(repo, std::string((1 << 20) + 1, 'x')).empty());
}

}  // namespace
}  // namespace tovarix
