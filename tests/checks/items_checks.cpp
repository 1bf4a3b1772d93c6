/*
 * Checks the item catalog API against a Repository from repo_with_package, which the calls below
 * treat as holding a package "pkg-1". add_item returns a new id that get_item reads back. Passing
 * a Shopify product id makes the item ShopifyLinked, and passing none makes it ManualOverride.
 * rename_item keeps that ownership mode, remove_item only marks the record inactive, and
 * save_package_note sets the package's latest note. Calls on an empty Repository return the
 * NotFound error kind, and search_item_catalog matches display names without regard to case.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/domain_fixtures.h"
#include "tovarix/api/items.h"

namespace tovarix::api::items {
namespace {

using db::repository::OwnershipMode;
using fixtures::repo_with_package;

TEST(ItemCatalog, add_item_creates_manual_override_item) {
  Repository repo = repo_with_package();
  // By position, the two trailing nullopts are the image URL and the Shopify product id, as the
  // next check's call shows.
  const auto id = add_item(repo, "pkg-1", "Test Item", std::nullopt, std::nullopt);
  ASSERT_TRUE(id.has_value()) << id.error();
  const auto item = repo.get_item(*id);
  ASSERT_TRUE(item.has_value()) << "item should exist";
  EXPECT_EQ(item->display_name, "Test Item");
  EXPECT_EQ(item->ownership_mode, OwnershipMode::ManualOverride{});
  EXPECT_TRUE(item->is_active);
  EXPECT_EQ(item->image_url, std::nullopt);
}

TEST(ItemCatalog, add_item_with_shopify_creates_linked_item) {
  Repository repo = repo_with_package();
  const auto id = add_item(repo, "pkg-1", "Shopify Item", "https://example.com/image.png",
                           "gid://shopify/Product/1");
  ASSERT_TRUE(id.has_value()) << id.error();
  const auto item = repo.get_item(*id);
  ASSERT_TRUE(item.has_value()) << "item should exist";
  // The Shopify id lives inside the ownership mode, so comparing the whole variant also checks the
  // id.
  EXPECT_EQ(item->ownership_mode, OwnershipMode::ShopifyLinked{"gid://shopify/Product/1"});
  EXPECT_EQ(item->image_url, "https://example.com/image.png");
}

TEST(ItemCatalog, rename_item_updates_display_name_for_manual_override) {
  Repository repo = repo_with_package();
  const auto id = add_item(repo, "pkg-1", "Original", std::nullopt, std::nullopt);
  ASSERT_TRUE(id.has_value()) << id.error();
  const auto renamed = rename_item(repo, *id, "Renamed");
  ASSERT_TRUE(renamed.has_value()) << renamed.error();
  const auto item = repo.get_item(*id);
  ASSERT_TRUE(item.has_value()) << "item should exist";
  EXPECT_EQ(item->display_name, "Renamed");
}

TEST(ItemCatalog, rename_shopify_item_preserves_ownership_mode) {
  Repository repo = repo_with_package();
  const auto id =
      add_item(repo, "pkg-1", "Shopify Original", std::nullopt, "gid://shopify/Product/99");
  ASSERT_TRUE(id.has_value()) << id.error();
  // Renaming a linked item still succeeds, and the check then shows that the link id is not lost.
  const auto renamed = rename_item(repo, *id, "Shopify Renamed");
  ASSERT_TRUE(renamed.has_value()) << renamed.error();
  const auto item = repo.get_item(*id);
  ASSERT_TRUE(item.has_value()) << "item should exist";
  EXPECT_EQ(item->display_name, "Shopify Renamed");
  EXPECT_EQ(item->ownership_mode, OwnershipMode::ShopifyLinked{"gid://shopify/Product/99"});
}

TEST(ItemCatalog, remove_item_deactivates_catalog_record) {
  Repository repo = repo_with_package();
  const auto id = add_item(repo, "pkg-1", "To Remove", std::nullopt, std::nullopt);
  ASSERT_TRUE(id.has_value()) << id.error();
  // Removal is a soft delete: get_item still finds the record afterwards, only with is_active
  // false.
  const auto removed = remove_item(repo, *id);
  ASSERT_TRUE(removed.has_value()) << removed.error();
  const auto item = repo.get_item(*id);
  ASSERT_TRUE(item.has_value()) << "record should survive";
  EXPECT_FALSE(item->is_active);
}

TEST(ItemCatalog, remove_nonexistent_item_returns_not_found) {
  // A default Repository has no items, so any id is unknown.
  Repository repo;
  const auto removed = remove_item(repo, "no-such-item");
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().kind, ApiError::Kind::NotFound) << removed.error();
}

TEST(ItemCatalog, save_package_note_updates_latest_note) {
  Repository repo = repo_with_package();
  const auto saved = save_package_note(repo, "pkg-1", "Hello note");
  ASSERT_TRUE(saved.has_value()) << saved.error();
  const auto package = repo.get_package("pkg-1");
  ASSERT_TRUE(package.has_value()) << "package should exist";
  EXPECT_EQ(package->latest_note, "Hello note");
}

TEST(ItemCatalog, save_package_note_not_found) {
  Repository repo;
  const auto saved = save_package_note(repo, "no-pkg", "note");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind, ApiError::Kind::NotFound) << saved.error();
}

TEST(ItemCatalog, search_item_catalog_case_insensitive) {
  Repository repo = repo_with_package();
  // Two of the three names contain a capitalised Widget, so matching them with a lowercase query
  // shows that case is ignored. A count of 2 also shows that Beta Gadget is left out.
  for (const char* name : {"Alpha Widget", "Beta Gadget", "Gamma Widget Plus"}) {
    const auto id = add_item(repo, "pkg-1", name, std::nullopt, std::nullopt);
    ASSERT_TRUE(id.has_value()) << id.error();
  }
  const auto entries = search_item_catalog(repo, "widget");
  ASSERT_EQ(entries.size(), 2u);
  for (const CatalogEntry& entry : entries) {
    std::string lowered = entry.display_name;
    // Going through unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(lowered.find("widget"), std::string::npos) << entry;
  }
}

}  // namespace
}  // namespace tovarix::api::items
