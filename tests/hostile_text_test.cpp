// Texts that break careless code: an embedded NUL byte, bytes that are not UTF-8, and a
// mebibyte of data. Whatever the system keeps comes back byte for byte; whatever it only
// inspects takes them without a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_keys.h"
#include "tovarix/api/items.h"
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
