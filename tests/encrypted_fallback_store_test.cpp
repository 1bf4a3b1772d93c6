#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/test_keys.h"
#include "tovarix/security/encrypted_fallback_store.h"

namespace tovarix::security {

// The store's entries, for the tests that show what is stored and what a tampered entry does.
struct EncryptedFallbackStoreTestPeer {
  static auto& entries(EncryptedFallbackStore& store) { return store.secrets; }
  static bool holds_key(const EncryptedFallbackStore& store) { return store.key != nullptr; }
};

namespace {

using secrets::SecretStoreError;
using secrets::SecretStoreErrorKind;

constexpr std::size_t kEntryOverhead = 24 + 16;  // nonce in front, authentication tag behind

SecretStoreError not_found(std::string_view secret_ref) {
  return {SecretStoreErrorKind::Missing, "fallback secret not found: " + std::string(secret_ref)};
}

SecretStoreError undecryptable(std::string_view secret_ref) {
  return {SecretStoreErrorKind::Missing,
          "fallback secret cannot be decrypted: " + std::string(secret_ref)};
}

class EncryptedFallbackStoreTest : public testing::Test {
 protected:
  void put(std::string_view secret_ref, std::string_view secret) {
    ASSERT_TRUE(store.set(secret_ref, secret).has_value());
  }

  std::vector<unsigned char>& entry(const std::string& secret_ref) {
    return EncryptedFallbackStoreTestPeer::entries(store).at(secret_ref);
  }

  EncryptedFallbackStore store{support::kFallbackTestKey};
};

TEST_F(EncryptedFallbackStoreTest, round_trips_any_text_exactly) {
  const std::string cases[] = {
      "gho_16C7e42F292c6912E7710c838347Ae178B4a",
      "caf\xc3\xa9 \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x94\x91",
      "",
      std::string("nul\0inside\0", 11),
      "not utf-8: \xff\xfe\xc3",
      std::string(100000, 'k'),
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const std::string secret_ref = "encfile:case/" + std::to_string(i);
    put(secret_ref, cases[i]);
    EXPECT_EQ(entry(secret_ref).size(), cases[i].size() + kEntryOverhead);
    const auto got = store.get(secret_ref);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, cases[i]);
  }
}

TEST_F(EncryptedFallbackStoreTest, round_trips_random_bytes) {
  std::mt19937 random(20240407);
  std::uniform_int_distribution<int> length(0, 700);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::pair<std::string, std::string>> held;
  for (int i = 0; i < 300; ++i) {
    std::string secret(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : secret) c = static_cast<char>(byte(random));
    held.emplace_back("encfile:random/" + std::to_string(i), std::move(secret));
    put(held.back().first, held.back().second);
  }
  // Read back only after every set, so no entry disturbs another.
  for (const auto& [secret_ref, secret] : held) {
    SCOPED_TRACE(secret_ref);
    const auto got = store.get(secret_ref);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, secret);
  }
}

TEST_F(EncryptedFallbackStoreTest, stored_bytes_never_hold_the_secret) {
  const std::string secret = "shpat_0123456789abcdef0123456789abcdef";
  put("encfile:shopify/token", secret);
  const auto& stored = entry("encfile:shopify/token");
  EXPECT_EQ(std::search(stored.begin(), stored.end(), secret.begin(), secret.end()), stored.end());
  // Nor any run of eight of its bytes, which a scramble that keeps byte positions would leave.
  for (std::size_t at = 0; at + 8 <= secret.size(); ++at) {
    EXPECT_EQ(std::search(stored.begin(), stored.end(), secret.begin() + static_cast<long>(at),
                          secret.begin() + static_cast<long>(at + 8)),
              stored.end())
        << "bytes from " << at;
  }
}

TEST_F(EncryptedFallbackStoreTest, each_set_stores_different_bytes) {
  put("encfile:shopify/token", "same secret");
  const std::vector<unsigned char> first = entry("encfile:shopify/token");
  put("encfile:shopify/token", "same secret");
  EXPECT_NE(entry("encfile:shopify/token"), first);
  put("encfile:other/token", "same secret");
  EXPECT_NE(entry("encfile:other/token"), entry("encfile:shopify/token"));
  EXPECT_EQ(store.get("encfile:shopify/token").value(), "same secret");
}

TEST_F(EncryptedFallbackStoreTest, set_replaces_the_earlier_secret) {
  put("encfile:shopify/token", "first");
  put("encfile:shopify/token", "second");
  EXPECT_EQ(store.get("encfile:shopify/token").value(), "second");
  EXPECT_EQ(EncryptedFallbackStoreTestPeer::entries(store).size(), 1u);
}

TEST_F(EncryptedFallbackStoreTest, get_finds_only_the_exact_reference) {
  put("encfile:shopify/token", "token");
  for (const std::string secret_ref :
       {"wincred:shopify/token", "encfile:shopify/token ", " encfile:shopify/token",
        "encfile:shopify/toke", "ENCFILE:shopify/token", "encfile:", ""}) {
    SCOPED_TRACE(secret_ref);
    const auto got = store.get(secret_ref);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), not_found(secret_ref));
  }
  EXPECT_EQ(EncryptedFallbackStoreTestPeer::entries(store).size(), 1u);
}

TEST_F(EncryptedFallbackStoreTest, an_entry_decrypts_only_under_its_own_reference_and_key) {
  put("encfile:shopify/token", "token");
  auto& entries = EncryptedFallbackStoreTestPeer::entries(store);
  entries["encfile:github/oauth"] = entry("encfile:shopify/token");

  auto got = store.get("encfile:github/oauth");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), undecryptable("encfile:github/oauth"));
  EXPECT_EQ(store.get("encfile:shopify/token").value(), "token");

  EncryptedFallbackStore other(support::kOtherTestKey);
  EncryptedFallbackStoreTestPeer::entries(other)["encfile:shopify/token"] =
      entry("encfile:shopify/token");
  got = other.get("encfile:shopify/token");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), undecryptable("encfile:shopify/token"));
}

TEST_F(EncryptedFallbackStoreTest, a_damaged_entry_fails_cleanly) {
  put("encfile:shopify/token", "token");
  const std::vector<unsigned char> intact = entry("encfile:shopify/token");
  // Flip one bit anywhere (nonce, ciphertext or tag), or cut the entry short.
  for (std::size_t at = 0; at < intact.size(); ++at) {
    SCOPED_TRACE(at);
    entry("encfile:shopify/token") = intact;
    entry("encfile:shopify/token")[at] ^= 0x01;
    const auto got = store.get("encfile:shopify/token");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), undecryptable("encfile:shopify/token"));
  }
  for (const std::size_t length : {std::size_t{0}, std::size_t{10}, kEntryOverhead - 1,
                                   kEntryOverhead, intact.size() - 1}) {
    SCOPED_TRACE(length);
    entry("encfile:shopify/token").assign(intact.begin(), intact.begin() + static_cast<long>(length));
    const auto got = store.get("encfile:shopify/token");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), undecryptable("encfile:shopify/token"));
  }
}

TEST_F(EncryptedFallbackStoreTest, a_move_hands_over_the_only_copy_of_the_key) {
  put("encfile:shopify/token", "token");
  EncryptedFallbackStore moved(std::move(store));
  EXPECT_TRUE(EncryptedFallbackStoreTestPeer::holds_key(moved));
  EXPECT_FALSE(EncryptedFallbackStoreTestPeer::holds_key(store));
  EXPECT_TRUE(EncryptedFallbackStoreTestPeer::entries(store).empty());
  EXPECT_EQ(moved.get("encfile:shopify/token").value(), "token");

  EncryptedFallbackStore assigned(support::kOtherTestKey);
  assigned = std::move(moved);
  EXPECT_FALSE(EncryptedFallbackStoreTestPeer::holds_key(moved));
  EXPECT_EQ(assigned.get("encfile:shopify/token").value(), "token");
}

using EncryptedFallbackStoreDeathTest = EncryptedFallbackStoreTest;

TEST_F(EncryptedFallbackStoreDeathTest, a_moved_from_store_cannot_be_used) {
  const EncryptedFallbackStore moved(std::move(store));
  EXPECT_DEATH(static_cast<void>(store.get("encfile:shopify/token")),
               "encrypted fallback store: used after it was moved from");
  EXPECT_DEATH(static_cast<void>(store.set("encfile:shopify/token", "token")),
               "encrypted fallback store: used after it was moved from");
}

TEST_F(EncryptedFallbackStoreTest, printed_form_shows_neither_key_nor_entries) {
  put("encfile:shopify/token", "shpat_secret");
  put("encfile:github/oauth", "gho_secret");
  // GoogleTest prints an object without a printed form as its raw bytes, key included.
  EXPECT_EQ(testing::PrintToString(store), "EncryptedFallbackStore { entries: 2 }");
}

}  // namespace
}  // namespace tovarix::security
