/*
 * Checks the Repository's optimistic versioning and its read behaviour for items, packages and
 * recipients. Each upsert takes the version the caller expects. A first save stores version 1
 * whatever is passed, a save at the stored version returns the next version, and any other value
 * is refused with a VersionConflict that changes nothing. Reads return copies, and deactivate_item
 * flags an item without raising its version. load_recipient_detail gathers a recipient's own
 * packages and their active items, and listing order differs from one repository to another. The
 * last test pins the stream form of OwnershipMode and VersionConflict.
 */
#include "tovarix/db/repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/domain_fixtures.h"

namespace tovarix::db::repository {
namespace {

using fixtures::bare_package;
using fixtures::bare_recipient;
using fixtures::manual_item;

// Returns a sorted copy, for comparing lists whose order the repository leaves open.
std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Collects each record's id and sorts the ids, so id sets compare regardless of listing order.
template <class Record>
std::vector<std::string> sorted_ids(const std::vector<Record>& records) {
  std::vector<std::string> ids;
  for (const Record& record : records) ids.push_back(record.id);
  return sorted(std::move(ids));
}

// Expected versions 0, 5 and -1 all give version 1 on a first save of each of the three record
// kinds.
TEST(RepositorySave, first_save_stores_version_one_whatever_was_expected) {
  for (const std::int64_t expected : {std::int64_t{0}, std::int64_t{5}, std::int64_t{-1}}) {
    SCOPED_TRACE(expected);
    Repository repo;
    CatalogItem item = manual_item("i1", "p1", "Lamp");
    item.version = 42;  // never compared, always overwritten
    EXPECT_EQ(repo.upsert_item(item, expected), 1);
    EXPECT_EQ(repo.upsert_package(bare_package("p1", "r1"), expected), 1);
    EXPECT_EQ(repo.upsert_recipient(bare_recipient("r1"), expected), 1);

    // Setting version to 1 makes the local copy match what the store should now hold, so the whole
    // item can be compared field by field.
    item.version = 1;
    EXPECT_EQ(repo.get_item("i1"), item);
    EXPECT_EQ(repo.get_package("p1")->version, 1);
    EXPECT_EQ(repo.load_recipient_detail("r1")->recipient.version, 1);
  }
}

// Stores "i1" at version 2, named "Second", and gives a builder for later saves.
class RepositoryConflict : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(repo.upsert_item(manual_item("i1", "p1", "First"), 0), 1);
    // Each second save passes 1, the version the first save returned, so it is accepted and
    // returns 2.
    ASSERT_EQ(repo.upsert_item(manual_item("i1", "p1", "Second"), 1), 2);
    ASSERT_EQ(repo.upsert_package(bare_package("p1", "r1", "Packing"), 0), 1);
    ASSERT_EQ(repo.upsert_package(bare_package("p1", "r1", "Delivered"), 1), 2);
    ASSERT_EQ(repo.upsert_recipient(named("r1", "Ann"), 0), 1);
    ASSERT_EQ(repo.upsert_recipient(named("r1", "Bea"), 1), 2);
  }

  // Builds a recipient that differs from the bare fixture only in name, so successive saves can be
  // told apart.
  static Recipient named(std::string id, std::string name) {
    Recipient recipient = bare_recipient(std::move(id));
    recipient.name = std::move(name);
    return recipient;
  }

  Repository repo;
};

// Against stored version 2, the value 1 is stale, 3 is ahead and 0 is the first-save value. All
// three are refused, and the conflict carries both the expected and the actual version.
TEST_F(RepositoryConflict, save_against_another_version_is_refused_and_changes_nothing) {
  for (const std::int64_t expected : {std::int64_t{1}, std::int64_t{3}, std::int64_t{0}}) {
    SCOPED_TRACE(expected);
    const VersionConflict conflict{expected, 2};
    EXPECT_EQ(repo.upsert_item(manual_item("i1", "p1", "Third"), expected), fail(conflict));
    EXPECT_EQ(repo.upsert_package(bare_package("p1", "r1", "Lost"), expected), fail(conflict));
    EXPECT_EQ(repo.upsert_recipient(named("r1", "Cid"), expected), fail(conflict));

    // After each refusal the stored records still hold their second-save values at version 2.
    const auto item = repo.get_item("i1");
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->display_name, "Second");
    EXPECT_EQ(item->version, 2);
    const auto package = repo.get_package("p1");
    ASSERT_TRUE(package.has_value());
    EXPECT_EQ(package->status, "Delivered");
    EXPECT_EQ(package->version, 2);
    const auto detail = repo.load_recipient_detail("r1");
    ASSERT_TRUE(detail.has_value());
    EXPECT_EQ(detail->recipient.name, "Bea");
    EXPECT_EQ(detail->recipient.version, 2);
  }
}

// A save at the current version 2 returns 3, and the next save, at 3, returns 4.
TEST_F(RepositoryConflict, accepted_save_replaces_the_whole_record) {
  Package with_note = bare_package("p1", "r1", "Delivered");
  with_note.latest_note = "note";
  with_note.values = {"a"};
  ASSERT_EQ(repo.upsert_package(with_note, 2), 3);
  // A save without the note and values drops them: nothing of the stored record is merged.
  ASSERT_EQ(repo.upsert_package(bare_package("p1", "r2"), 3), 4);
  // The expected record is the bare package with recipient r2 at version 4. The comparison fails
  // if any field survives from the earlier save with note and values.
  Package expected = bare_package("p1", "r2");
  expected.version = 4;
  EXPECT_EQ(repo.get_package("p1"), expected);
}

// get_item and get_package hand back copies, so editing them does not reach the store. Unknown ids
// give nullopt.
TEST(RepositoryCopies, changing_a_copy_leaves_the_stored_record) {
  Repository repo;
  ASSERT_EQ(repo.upsert_item(manual_item("i1", "p1", "Lamp"), 0), 1);
  ASSERT_EQ(repo.upsert_package(bare_package("p1", "r1"), 0), 1);
  auto item = repo.get_item("i1");
  auto package = repo.get_package("p1");
  ASSERT_TRUE(item && package);
  item->display_name = "Changed";
  item->is_active = false;
  package->latest_note = "Changed";
  EXPECT_EQ(repo.get_item("i1")->display_name, "Lamp");
  EXPECT_TRUE(repo.get_item("i1")->is_active);
  EXPECT_EQ(repo.get_package("p1")->latest_note, std::nullopt);
  EXPECT_EQ(repo.get_item("nope"), std::nullopt);
  EXPECT_EQ(repo.get_package("nope"), std::nullopt);
}

TEST(RepositoryDeactivate, marks_in_place_and_keeps_the_version) {
  Repository repo;
  // Deactivating an id that was never stored returns false.
  EXPECT_FALSE(repo.deactivate_item("i1"));
  ASSERT_EQ(repo.upsert_item(manual_item("i1", "p1", "Lamp"), 0), 1);
  ASSERT_EQ(repo.upsert_item(manual_item("i2", "p1", "Desk"), 0), 1);
  const auto before = repo.get_item("i1");  // read while active, at version 1

  // Deactivation changes the stored item in place: is_active turns false, the version stays 1, and
  // list_active_items leaves i1 out.
  EXPECT_TRUE(repo.deactivate_item("i1"));
  const auto after = repo.get_item("i1");
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->is_active);
  EXPECT_EQ(after->version, 1);
  EXPECT_EQ(sorted_ids(repo.list_active_items()), std::vector<std::string>{"i2"});
  EXPECT_TRUE(repo.deactivate_item("i1")) << "an inactive item is still stored";

  // The copy read before still carries the stored version; saving it brings back its is_active.
  ASSERT_TRUE(before.has_value());
  // The save is accepted because deactivation left the stored version at 1, and it returns 2.
  EXPECT_EQ(repo.upsert_item(*before, before->version), 2);
  EXPECT_TRUE(repo.get_item("i1")->is_active);
  EXPECT_EQ(sorted_ids(repo.list_active_items()), (std::vector<std::string>{"i1", "i2"}));
}

// A package and an item that point at an unstored recipient do not create one, so there is no
// detail.
TEST(RepositoryDetail, unknown_recipient_has_no_detail_whatever_names_it) {
  Repository repo;
  ASSERT_EQ(repo.upsert_package(bare_package("p1", "ghost"), 0), 1);
  ASSERT_EQ(repo.upsert_item(manual_item("i1", "p1", "Lamp"), 0), 1);
  EXPECT_EQ(repo.load_recipient_detail("ghost"), std::nullopt);
}

// Item i1 points at package p1, which is never stored, so it does not attach to r1. The detail
// holds r1 at version 1 with empty lists.
TEST(RepositoryDetail, recipient_without_packages_has_empty_lists) {
  Repository repo;
  ASSERT_EQ(repo.upsert_recipient(bare_recipient("r1"), 0), 1);
  ASSERT_EQ(repo.upsert_item(manual_item("i1", "p1", "Lamp"), 0), 1);  // p1 is not stored
  const auto detail = repo.load_recipient_detail("r1");
  ASSERT_TRUE(detail.has_value());
  Recipient expected = bare_recipient("r1");
  expected.version = 1;
  EXPECT_EQ(detail->recipient, expected);
  EXPECT_TRUE(detail->packages.empty());
  EXPECT_TRUE(detail->items.empty());
}

// Only items a and c qualify. b is deactivated, d belongs to r2's package, e to an unknown
// package, and f to p4, whose recipient differs from r1 only in case.
TEST(RepositoryDetail, holds_only_active_items_of_the_recipients_own_packages) {
  Repository repo;
  ASSERT_EQ(repo.upsert_recipient(bare_recipient("r1"), 0), 1);
  ASSERT_EQ(repo.upsert_recipient(bare_recipient("r2"), 0), 1);
  ASSERT_EQ(repo.upsert_package(bare_package("p1", "r1"), 0), 1);
  ASSERT_EQ(repo.upsert_package(bare_package("p2", "r1", "Delivered"), 0), 1);
  ASSERT_EQ(repo.upsert_package(bare_package("p3", "r2"), 0), 1);
  ASSERT_EQ(repo.upsert_package(bare_package("p4", "R1"), 0), 1);  // ids are case-sensitive
  ASSERT_EQ(repo.upsert_item(manual_item("a", "p1", "active in p1"), 0), 1);
  ASSERT_EQ(repo.upsert_item(manual_item("b", "p1", "inactive in p1"), 0), 1);
  ASSERT_TRUE(repo.deactivate_item("b"));
  ASSERT_EQ(repo.upsert_item(manual_item("c", "p2", "active in p2"), 0), 1);
  ASSERT_EQ(repo.upsert_item(manual_item("d", "p3", "other recipient's"), 0), 1);
  ASSERT_EQ(repo.upsert_item(manual_item("e", "ghost", "unknown package"), 0), 1);
  ASSERT_EQ(repo.upsert_item(manual_item("f", "p4", "other-case recipient's"), 0), 1);

  const auto detail = repo.load_recipient_detail("r1");
  ASSERT_TRUE(detail.has_value());
  EXPECT_EQ(detail->recipient.id, "r1");
  EXPECT_EQ(sorted_ids(detail->packages), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(sorted_ids(detail->items), (std::vector<std::string>{"a", "c"}));
}

TEST(RepositoryOrder, each_repository_lists_in_an_order_of_its_own) {
  // With random hash keys, 32 ids come out in the same order from every one of 8 repositories
  // only by a vanishingly small chance; a fixed key would give one order every time.
  std::vector<std::vector<std::string>> orders;
  for (int r = 0; r < 8; ++r) {
    Repository repo;
    for (int i = 0; i < 32; ++i) {
      ASSERT_EQ(repo.upsert_recipient(bare_recipient("r" + std::to_string(i)), 0), 1);
    }
    orders.push_back(repo.load_all_recipient_ids());
    // Every repository holds the same 32 ids; only their order may differ.
    EXPECT_EQ(sorted(orders.back()), sorted(orders.front()));
  }
  const bool all_equal = std::all_of(orders.begin(), orders.end(),
                                     [&](const auto& order) { return order == orders.front(); });
  EXPECT_FALSE(all_equal);
}

// OwnershipMode prints the name of its alternative. ShopifyLinked adds its product id, quoted.
// VersionConflict prints both versions.
TEST(RepositoryDebugForm, ownership_modes_and_conflicts) {
  const auto print = [](const auto& value) {
    std::ostringstream os;
    os << value;
    return os.str();
  };
  EXPECT_EQ(print(OwnershipMode(OwnershipMode::ManualOverride{})), "ManualOverride");
  EXPECT_EQ(print(OwnershipMode(OwnershipMode::ShopifyLinked{"gid://shopify/Product/1"})),
            R"(ShopifyLinked { shopify_product_id: "gid://shopify/Product/1" })");
  // The quotes and the newline inside the id come out as backslash escapes within the quoted text.
  EXPECT_EQ(print(OwnershipMode(OwnershipMode::ShopifyLinked{"say \"hi\"\n"})),
            R"(ShopifyLinked { shopify_product_id: "say \"hi\"\n" })");
  EXPECT_EQ(print(VersionConflict{1, 2}), "VersionConflict { expected: 1, actual: 2 }");
}

}  // namespace
}  // namespace tovarix::db::repository
