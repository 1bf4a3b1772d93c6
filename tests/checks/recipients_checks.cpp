/*
 * Checks recipient snapshots built from repositories that snapshot_repo fills with packages and
 * items. In the cases, a package is an id with an optional status, and an item is an id, a package
 * id, a display name and an optional image URL. all_item_names gathers every item's name across
 * packages. last_received_items and last_shipment_date come from the first package that has a
 * status. With no packages, the summary fields stay empty or unset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/domain_fixtures.h"
#include "tovarix/api/recipients.h"

namespace tovarix::api::recipients {
namespace {

using fixtures::snapshot_repo;
using Names = std::vector<std::string>;

TEST(RecipientSnapshot, snapshot_returns_all_item_names) {
  const Repository repo = snapshot_repo({{"p1", std::nullopt}, {"p2", std::nullopt}},
                                        {{"i1", "p1", "Widget A", std::nullopt},
                                         {"i2", "p1", "Widget B", std::nullopt},
                                         {"i3", "p2", "Gadget C", std::nullopt}});
  const auto snap = snapshot(repo, "r1");
  ASSERT_TRUE(snap.has_value()) << snap.error();
  ASSERT_EQ(snap->all_item_names.size(), 3u);
  for (const char* name : {"Widget A", "Widget B", "Gadget C"}) {
    EXPECT_NE(std::find(snap->all_item_names.begin(), snap->all_item_names.end(), name),
              snap->all_item_names.end())
        << name;
  }
}

TEST(RecipientSnapshot, item_names_appear_in_product_names) {
  const Repository repo = snapshot_repo(
      {{"p1", std::nullopt}}, {{"img-item", "p1", "Widget", "https://example.com/w.png"}});
  const auto snap = snapshot(repo, "r1");
  ASSERT_TRUE(snap.has_value()) << snap.error();
  EXPECT_EQ(snap->product_names, Names{"Widget"});
}

TEST(RecipientSnapshot, snapshot_last_received_items_from_primary_package) {
  const Repository repo = snapshot_repo(
      {{"p1", "Delivered"}, {"p2", std::nullopt}},
      {{"i1", "p1", "Primary Item", std::nullopt}, {"i2", "p2", "Other Item", std::nullopt}});
  const auto snap = snapshot(repo, "r1");
  ASSERT_TRUE(snap.has_value()) << snap.error();
  EXPECT_EQ(snap->last_received_items, Names{"Primary Item"});
}

TEST(RecipientSnapshot, snapshot_multiple_packages_picks_first_with_status) {
  const Repository repo = snapshot_repo(
      {{"p1", std::nullopt}, {"p2", "In Transit"}},
      {{"i1", "p1", "No Status Item", std::nullopt}, {"i2", "p2", "Status Item", std::nullopt}});
  const auto snap = snapshot(repo, "r1");
  ASSERT_TRUE(snap.has_value()) << snap.error();
  EXPECT_EQ(snap->last_received_items, Names{"Status Item"});
}

TEST(RecipientSnapshot, snapshot_last_shipment_date_from_package_with_status) {
  // The fixture call passes no date of its own, so only the presence of one is checked, not its
  // value.
  const Repository repo = snapshot_repo({{"p1", "Shipped"}, {"p2", std::nullopt}},
                                        {{"i1", "p1", "Item One", std::nullopt}});
  const auto snap = snapshot(repo, "r1");
  ASSERT_TRUE(snap.has_value()) << snap.error();
  EXPECT_TRUE(snap->last_shipment_date.has_value());
}

TEST(RecipientSnapshot, snapshot_no_packages_returns_none_for_summary_fields) {
  // With no packages and no items, snapshot still succeeds for r1 instead of returning an error.
  const Repository repo = snapshot_repo({}, {});
  const auto snap = snapshot(repo, "r1");
  ASSERT_TRUE(snap.has_value()) << snap.error();
  EXPECT_TRUE(snap->all_item_names.empty());
  EXPECT_EQ(snap->last_shipment_date, std::nullopt);
  EXPECT_TRUE(snap->last_received_items.empty());
  EXPECT_EQ(snap->last_status_update, std::nullopt);
}

}  // namespace
}  // namespace tovarix::api::recipients
