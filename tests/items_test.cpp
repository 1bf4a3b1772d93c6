#include "tovarix/api/items.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unicode/uclean.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/domain_fixtures.h"

namespace tovarix::api::items {
namespace {

using db::repository::OwnershipMode;
using fixtures::repo_with_package;

// Adds an item with neither image URL nor shop product id and returns its id.
std::string add(Repository& repo, const std::string& name) {
  const auto id = add_item(repo, "pkg-1", name, std::nullopt, std::nullopt);
  EXPECT_TRUE(id.has_value());
  return id.value_or("");
}

std::vector<std::string> sorted_names(const std::vector<CatalogEntry>& entries) {
  std::vector<std::string> names;
  for (const CatalogEntry& entry : entries) names.push_back(entry.display_name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ItemIds, are_distinct_canonical_version_4_uuids) {
  Repository repo = repo_with_package();
  std::set<std::string> seen;
  for (int i = 0; i < 500; ++i) {
    const std::string id = add(repo, "Item");
    SCOPED_TRACE(id);
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t k = 0; k < id.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        EXPECT_EQ(id[k], '-') << "at " << k;
      } else {
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[k])) &&
                    !std::isupper(static_cast<unsigned char>(id[k])))
            << "at " << k;
      }
    }
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    EXPECT_TRUE(seen.insert(id).second) << "repeated id";
  }
}

TEST(ItemLifecycle, versions_and_activity_through_add_rename_remove) {
  Repository repo = repo_with_package();
  const std::string id = add(repo, "Lamp");
  EXPECT_EQ(repo.get_item(id)->version, 1);
  ASSERT_TRUE(rename_item(repo, id, "Desk Lamp"));
  EXPECT_EQ(repo.get_item(id)->version, 2);
  ASSERT_TRUE(remove_item(repo, id));
  EXPECT_EQ(repo.get_item(id)->version, 2) << "removing is no versioned save";

  // A removed item can still be renamed (it stays inactive) and removed again.
  ASSERT_TRUE(rename_item(repo, id, "Old Lamp"));
  const auto item = repo.get_item(id);
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->display_name, "Old Lamp");
  EXPECT_FALSE(item->is_active);
  EXPECT_EQ(item->version, 3);
  EXPECT_TRUE(remove_item(repo, id));
  EXPECT_EQ(repo.get_item(id)->version, 3);
}

TEST(ItemAdd, stores_what_it_is_given_without_validation) {
  Repository repo;  // no package stored at all
  const auto id = add_item(repo, "no-such-package", "", "https://img", "");
  ASSERT_TRUE(id.has_value());
  const auto item = repo.get_item(*id);
  ASSERT_TRUE(item.has_value()) << "item should exist";
  EXPECT_EQ(*item, (CatalogItem{*id, "no-such-package", "", OwnershipMode::ShopifyLinked{""},
                                "https://img", true, 1}))
      << "an empty shop product id still links the item";
}

TEST(ItemErrors, unknown_ids_give_not_found_with_the_id_unchanged) {
  Repository repo = repo_with_package();
  const std::string id = " Weird \"id\" ";
  EXPECT_EQ(rename_item(repo, id, "x"),
            fail(ApiError{ApiError::Kind::NotFound, "item  Weird \"id\"  not found"}));
  EXPECT_EQ(remove_item(repo, "nope"),
            fail(ApiError{ApiError::Kind::NotFound, "item nope not found"}));
  EXPECT_EQ(save_package_note(repo, "no-pkg", "note"),
            fail(ApiError{ApiError::Kind::NotFound, "package no-pkg not found"}));
  EXPECT_EQ(repo.get_package("no-pkg"), std::nullopt) << "the note is stored nowhere";
  EXPECT_EQ(repo.get_package("pkg-1")->latest_note, std::nullopt);
}

TEST(ItemErrors, conflicts_name_the_record_and_both_versions) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(detail::item_conflict("i-1", VersionConflict{1, 2}),
            (ApiError{ApiError::Kind::Conflict, "item i-1 version conflict: expected 1 got 2"}));
  EXPECT_EQ(detail::package_conflict("p 1", VersionConflict{-7, kMax}),
            (ApiError{ApiError::Kind::Conflict,
                      "package p 1 version conflict: expected -7 got 9223372036854775807"}));
  EXPECT_EQ(detail::item_conflict("", VersionConflict{kMin, 0}).message,
            "item  version conflict: expected -9223372036854775808 got 0");
}

TEST(ItemErrors, debug_and_printed_forms) {
  Repository repo;
  const auto removed = remove_item(repo, "no-such-item");
  ASSERT_FALSE(removed.has_value());
  std::ostringstream debug;
  debug << removed.error();
  EXPECT_EQ(debug.str(), R"(NotFound("item no-such-item not found"))");
  EXPECT_EQ(fmt::format("{}", removed.error()), "item no-such-item not found");

  struct Case {
    ApiError error;
    std::string debug;
  };
  const Case cases[] = {
      {{ApiError::Kind::Conflict, "a \"b\"\n"}, R"(Conflict("a \"b\"\n"))"},
      {{ApiError::Kind::Unavailable, "down"}, R"(Unavailable("down"))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    std::ostringstream os;
    os << c.error;
    EXPECT_EQ(os.str(), c.debug);
  }
}

TEST(ItemNote, each_save_replaces_the_note_and_raises_the_version) {
  Repository repo = repo_with_package();
  ASSERT_TRUE(save_package_note(repo, "pkg-1", "first"));
  ASSERT_TRUE(save_package_note(repo, "pkg-1", "second"));
  const auto package = repo.get_package("pkg-1");
  ASSERT_TRUE(package.has_value());
  EXPECT_EQ(package->latest_note, "second");
  EXPECT_EQ(package->version, 3);
  EXPECT_EQ(package->recipient_id, "r-1");
}

class ItemSearch : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Alpha Widget", "Beta Gadget", "Gamma Widget Plus"}) add(repo, name);
    ASSERT_TRUE(remove_item(repo, add(repo, "Removed Widget")));
  }

  Repository repo = repo_with_package();
};

TEST_F(ItemSearch, matches_a_lower_cased_substring_of_active_names) {
  using Names = std::vector<std::string>;
  struct Case {
    std::string query;
    Names names;
  };
  const Names widgets{"Alpha Widget", "Gamma Widget Plus"};
  const Case cases[] = {
      {"widget", widgets},
      {"WIDGET", widgets},
      {"Widget", widgets},
      {"dget", {"Alpha Widget", "Beta Gadget", "Gamma Widget Plus"}},
      {"", {"Alpha Widget", "Beta Gadget", "Gamma Widget Plus"}},
      {"a w", {"Alpha Widget", "Gamma Widget Plus"}},
      {"widgets", {}},
      {"pkg-1", {}},  // only the display name is searched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(sorted_names(search_item_catalog(repo, c.query)), c.names);
  }
}

TEST(ItemSearchEntries, carry_the_shop_product_id_of_linked_items_only) {
  Repository linked = repo_with_package();
  const auto shop =
      add_item(linked, "pkg-1", "Shop Lamp", "https://img/1", "gid://shopify/Product/7");
  const auto manual = add_item(linked, "pkg-1", "Hand Lamp", std::nullopt, std::nullopt);
  ASSERT_TRUE(shop && manual);
  auto entries = search_item_catalog(linked, "lamp");
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.display_name < b.display_name; });
  EXPECT_EQ(entries, (std::vector<CatalogEntry>{
                         {*manual, "Hand Lamp", std::nullopt, std::nullopt},
                         {*shop, "Shop Lamp", "https://img/1", "gid://shopify/Product/7"},
                     }));
}

TEST(ItemSearchUnicode, uses_the_full_default_lower_case_mapping) {
  Repository repo = repo_with_package();
  for (const char* name : {"\u0130STANBUL", "\u039F\u0394\u039F\u03A3",
                           "\u03A3\u039F\u03A6\u0399\u0391", "\u00C9COLE"}) {
    add(repo, name);
  }
  using Names = std::vector<std::string>;
  struct Case {
    std::string query;
    Names names;
  };
  const Case cases[] = {
      // U+0130 lower-cases to "i" and a combining dot above, not to a plain "i".
      {"i\u0307stanbul", {"\u0130STANBUL"}},
      {"\u0130stanbul", {"\u0130STANBUL"}},
      {"istanbul", {}},
      // A capital sigma is final (U+03C2) at the end of a word, medial (U+03C3) elsewhere.
      {"\u03BF\u03B4\u03BF\u03C2", {"\u039F\u0394\u039F\u03A3"}},
      {"\u039F\u03A3", {"\u039F\u0394\u039F\u03A3"}},
      {"\u03BF\u03B4\u03BF\u03C3", {}},
      {"\u03A3", {"\u03A3\u039F\u03A6\u0399\u0391"}},
      {"\u00E9cole", {"\u00C9COLE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(sorted_names(search_item_catalog(repo, c.query)), c.names);
  }
}

TEST(ItemSearchUnicode, matches_query_compares_with_an_already_lowered_query) {
  const CatalogItem item{
      "i", "p", "\u0130STANBUL Lamp", OwnershipMode::ManualOverride{}, std::nullopt, true, 1};
  EXPECT_TRUE(matches_query(item, "i\u0307stanbul lamp"));
  EXPECT_FALSE(matches_query(item, "LAMP")) << "the query is not lower-cased again";
}

// Lower-casing in pieces must give what one pass gives. The pieces here are a few bytes long, so
// every edge meets the characters whose mapping or reading depends on their neighbours: a
// capital sigma, whose form depends on the nearest cased letters past any case-ignorable ones, and
// bytes that are not UTF-8.
TEST(LowerCaseInPieces, a_capital_sigma_keeps_its_context_across_piece_edges) {
  const std::string ignorable_run(40, '\'');  // an apostrophe is case-ignorable
  struct Case {
    std::string text;
    std::string lowered;
  };
  const Case cases[] = {
      // Final: a cased letter before it, none after, however far the ignorable run goes.
      {"A\u03A3" + ignorable_run + " b", "a\u03C2" + ignorable_run + " b"},
      {"A" + ignorable_run + "\u03A3", "a" + ignorable_run + "\u03C2"},
      // Medial: a cased letter on both sides, or none before it.
      {"A\u03A3" + ignorable_run + "B", "a\u03C3" + ignorable_run + "b"},
      {" " + ignorable_run + "\u03A3a", " " + ignorable_run + "\u03C3a"},
      {"\u039F\u0394\u039F\u03A3 \u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2 \u03BF\u03B4\u03BF\u03C2"},
      {"\u03A3\u03A3\u03A3\u03A3\u03A3\u03A3", "\u03C3\u03C3\u03C3\u03C3\u03C3\u03C2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(detail::lower_case(c.text), c.lowered) << "one pass";
    for (std::size_t piece = 4; piece <= 12; ++piece) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(detail::lower_case(c.text, piece), c.lowered);
    }
  }
}

TEST(LowerCaseInPieces, random_texts_give_what_one_pass_gives) {
  // Letters, the sigma, case-ignorable characters (one of them, U+0345, cased as well), mappings
  // that lengthen the text, uncased characters, and ill-formed or cut UTF-8.
  const std::string alphabet[] = {
      "A", "b", "\u03A3", "\u03C3", "'", ".", "\u0345", "\u02B0", "\u0307", "\u0130", "\u0390",
      " ", "1", "\u20AC", "\U0001F600", "\xff", "\x80", "\xe2\x82", "\xf0\x9f\x98", "\xc3",
  };
  std::mt19937 random(20261215);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
  std::uniform_int_distribution<int> length(0, 40);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
    SCOPED_TRACE(testing::PrintToString(text));
    const std::string whole = detail::lower_case(text);
    for (const std::size_t piece : {std::size_t{4}, std::size_t{5}, std::size_t{7}, std::size_t{16}}) {
      SCOPED_TRACE(piece);
      ASSERT_EQ(detail::lower_case(text, piece), whole);
    }
  }
}

void* failing_alloc(const void*, std::size_t) { return nullptr; }
void* failing_realloc(const void*, void*, std::size_t) { return nullptr; }
void release(const void*, void* memory) { std::free(memory); }

TEST(ItemSearchDeathTest, a_lower_casing_that_cannot_allocate_is_fatal) {
  Repository repo = repo_with_package();
  add(repo, "Alpha Widget");
  // A query too long for ICU's inline buffer, so that lower-casing it must allocate. Had the
  // failure come back as an empty text, every item would match.
  const std::string query(200, 'Q');
  EXPECT_DEATH(
      {
        UErrorCode status = U_ZERO_ERROR;
        u_setMemoryFunctions(nullptr, failing_alloc, failing_realloc, release, &status);
        if (U_FAILURE(status)) std::_Exit(0);
        static_cast<void>(search_item_catalog(repo, query));
      },
      "cannot lower-case a text: out of memory");
}

}  // namespace
}  // namespace tovarix::api::items
