/*
 * Checks that snapshot builds a recipient card from a Repository. It fails with NotFound for an
 * unstored recipient, copies the recipient's fields, picks a primary package by status, gathers
 * item names and a note, and derives the tag flags. Each test fills a repository, either through
 * the upsert calls or through the snapshot_repo fixture, and then reads the card through
 * snapshot_of. When snapshot fails, snapshot_of records a test failure and returns a default
 * RecipientSnapshot, so the later expectations still run and simply compare against empty fields.
 */
#include "tovarix/api/recipients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/domain_fixtures.h"
#include "tovarix/api/items.h"

namespace tovarix::api::recipients {
namespace {

using db::repository::Recipient;
using fixtures::bare_package;
using fixtures::bare_recipient;
using fixtures::manual_item;
using fixtures::snapshot_repo;
using Names = std::vector<std::string>;

// Takes its argument by value and returns it sorted, so lists whose order the repository does not
// fix can be compared.
Names sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

RecipientSnapshot snapshot_of(const Repository& repo, const std::string& id) {
  auto snap = snapshot(repo, id);
  EXPECT_TRUE(snap.has_value()) << snap.error();
  return snap.value_or(RecipientSnapshot{});
}

// A stored package that names "ghost" as its recipient does not make ghost known. Ids also match
// exactly, so "R1" does not find the fixture's r1.
TEST(SnapshotErrors, unknown_recipient_is_not_found_whatever_names_it) {
  Repository repo = snapshot_repo({{"p1", "Delivered"}}, {});
  ASSERT_EQ(repo.upsert_package(bare_package("p9", "ghost"), 0), 1);
  EXPECT_EQ(snapshot(repo, "ghost"),
            fail(ApiError{ApiError::Kind::NotFound, "recipient ghost not found"}));
  EXPECT_EQ(snapshot(repo, "R1"),
            fail(ApiError{ApiError::Kind::NotFound, "recipient R1 not found"}));
}

// Sets every recipient field, one package with status Delivered and two items that share a name,
// then checks what the card copies and what it derives.
TEST(SnapshotFields, copies_the_recipient_and_keeps_the_invariants) {
  Repository repo;
  Recipient recipient = bare_recipient("r1");
  recipient.text_1 = "never shown";
  recipient.text_2 = "two";
  recipient.text_3 = "three";
  recipient.name = "Ann";
  recipient.text_4 = "four";
  // The duplicate "vip" and the "stale" tag are kept as given: the card neither dedupes nor sorts
  // them.
  recipient.tags = {"vip", "stale", "vip"};
  recipient.flagged_text = {true, "check address"};
  ASSERT_EQ(repo.upsert_recipient(recipient, 0), 1);
  ASSERT_EQ(repo.upsert_package(bare_package("p1", "r1", "Delivered"), 0), 1);
  ASSERT_EQ(repo.upsert_item(manual_item("i1", "p1", "Lamp"), 0), 1);
  ASSERT_EQ(repo.upsert_item(manual_item("i2", "p1", "Lamp"), 0), 1);

  const RecipientSnapshot snap = snapshot_of(repo, "r1");
  EXPECT_EQ(snap.recipient_id, "r1");
  EXPECT_EQ(snap.display_label, "Ann");
  EXPECT_EQ(snap.name, "Ann");
  EXPECT_EQ(snap.text_4, "four");
  EXPECT_EQ(snap.text_2, "two");
  EXPECT_EQ(snap.text_3, "three");
  // text_1 is set on the recipient yet no card field carries it, and both empty_text fields are
  // expected to stay nullopt.
  EXPECT_EQ(snap.empty_text_1, std::nullopt);
  EXPECT_EQ(snap.empty_text_2, std::nullopt);
  // With one package, that package is primary: its status feeds both status fields, and
  // last_shipment_date is expected to read "p1".
  EXPECT_EQ(snap.primary_status, "Delivered");
  EXPECT_EQ(snap.last_status_update, "Delivered");
  EXPECT_EQ(snap.last_shipment_date, "p1");
  EXPECT_EQ(snap.all_item_names, (Names{"Lamp", "Lamp"})) << "equal names repeat";
  EXPECT_EQ(snap.product_names, snap.all_item_names);
  EXPECT_EQ(snap.last_received_items, (Names{"Lamp", "Lamp"}));
  EXPECT_TRUE(snap.flagged);
  EXPECT_EQ(snap.flagged_text, "check address");
  EXPECT_EQ(snap.tags, (Names{"vip", "stale", "vip"}));
  // is_stale comes from the "stale" tag, and has_tags from the tag list being non-empty.
  EXPECT_TRUE(snap.is_stale);
  EXPECT_TRUE(snap.has_tags);
  // One package holds two items, so the counts are 1 and 2.
  EXPECT_EQ(snap.package_count, 1u);
  EXPECT_EQ(snap.item_count, 2u);
}

// An empty name is still a name. The id stands in only when name is nullopt, so r2 gets an empty
// label rather than "r2".
TEST(SnapshotFields, display_label_falls_back_to_the_id_only_without_a_name) {
  Repository repo;
  ASSERT_EQ(repo.upsert_recipient(bare_recipient("r1"), 0), 1);
  Recipient empty_name = bare_recipient("r2");
  empty_name.name = "";
  ASSERT_EQ(repo.upsert_recipient(empty_name, 0), 1);

  const RecipientSnapshot unnamed = snapshot_of(repo, "r1");
  EXPECT_EQ(unnamed.display_label, "r1");
  EXPECT_EQ(unnamed.name, std::nullopt);
  const RecipientSnapshot blank = snapshot_of(repo, "r2");
  EXPECT_EQ(blank.display_label, "");
  EXPECT_EQ(blank.name, "");
}

TEST(SnapshotTags, stale_is_an_exact_tag_and_any_tag_counts) {
  struct Case {
    Names tags;
    bool is_stale;
    bool has_tags;
  };
  // Tag matching is exact and case-sensitive, so "Stale" and " stale" do not count. A single empty
  // tag still makes has_tags true.
  const Case cases[] = {
      {{}, false, false},        {{"stale"}, true, true}, {{"Stale"}, false, true},
      {{" stale"}, false, true}, {{""}, false, true},     {{"new", "stale"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.tags));
    Repository repo;
    Recipient recipient = bare_recipient("r1");
    recipient.tags = c.tags;
    ASSERT_EQ(repo.upsert_recipient(recipient, 0), 1);
    const RecipientSnapshot snap = snapshot_of(repo, "r1");
    EXPECT_EQ(snap.is_stale, c.is_stale);
    EXPECT_EQ(snap.has_tags, c.has_tags);
    EXPECT_EQ(snap.tags, c.tags);
  }
}

// Neither package has a status, so none wins by status. One package still becomes primary, and its
// items alone form last_received_items.
TEST(SnapshotPrimary, without_any_status_the_first_listed_package_is_primary) {
  const Repository repo =
      snapshot_repo({{"p1", std::nullopt}, {"p2", std::nullopt}},
                    {{"i1", "p1", "One", std::nullopt}, {"i2", "p2", "Two", std::nullopt}});
  const RecipientSnapshot snap = snapshot_of(repo, "r1");
  // Which package the repository lists first is unspecified; either way it is primary alone.
  EXPECT_TRUE(snap.last_received_items == Names{"One"} || snap.last_received_items == Names{"Two"})
      << testing::PrintToString(snap.last_received_items);
  // With no status on the primary package, all three status-derived fields stay nullopt.
  EXPECT_EQ(snap.primary_status, std::nullopt);
  EXPECT_EQ(snap.last_status_update, std::nullopt);
  EXPECT_EQ(snap.last_shipment_date, std::nullopt);
}

// p2's empty status is present, unlike the nullopt of p1 and p3, so p2 wins as primary and its ""
// becomes the status.
TEST(SnapshotPrimary, an_empty_status_counts_as_a_status) {
  const Repository repo =
      snapshot_repo({{"p1", std::nullopt}, {"p2", ""}, {"p3", std::nullopt}},
                    {{"i1", "p1", "One", std::nullopt}, {"i2", "p2", "Two", std::nullopt}});
  const RecipientSnapshot snap = snapshot_of(repo, "r1");
  EXPECT_EQ(snap.primary_status, "");
  EXPECT_EQ(snap.last_status_update, "");
  EXPECT_EQ(snap.last_shipment_date, "p2");
  EXPECT_EQ(snap.last_received_items, Names{"Two"});
  // all_item_names spans every package, not just the primary one, so it is sorted before
  // comparing.
  EXPECT_EQ(sorted(snap.all_item_names), (Names{"One", "Two"}));
}

TEST(SnapshotNotes, holds_one_note_from_a_package_that_has_one) {
  Repository repo =
      snapshot_repo({{"p1", "Delivered"}, {"p2", std::nullopt}, {"p3", std::nullopt}}, {});
  ASSERT_TRUE(items::save_package_note(repo, "p2", "left at the door"));
  const RecipientSnapshot snap = snapshot_of(repo, "r1");
  // The card note carries only the saved content, with an empty date and no author.
  EXPECT_EQ(snap.notes, (std::vector<CardNote>{{"", "left at the door", std::nullopt}}))
      << "the note need not come from the primary package";

  // With notes on both p2 and p3, the card still holds exactly one, from either package.
  ASSERT_TRUE(items::save_package_note(repo, "p3", "second note"));
  const RecipientSnapshot two = snapshot_of(repo, "r1");
  ASSERT_EQ(two.notes.size(), 1u);
  EXPECT_TRUE(two.notes[0].content == "left at the door" || two.notes[0].content == "second note")
      << two.notes[0];
  EXPECT_EQ(two.notes[0].note_date, "");
  EXPECT_EQ(two.notes[0].author, std::nullopt);
}

// Removing i2 drops it from every name list and from item_count. package_count still counts both
// packages, including p2, which has no items.
TEST(SnapshotItems, removed_items_leave_every_list_but_their_package_counts) {
  Repository repo =
      snapshot_repo({{"p1", "Delivered"}, {"p2", std::nullopt}},
                    {{"i1", "p1", "Kept", std::nullopt}, {"i2", "p1", "Removed", std::nullopt}});
  ASSERT_TRUE(items::remove_item(repo, "i2"));
  const RecipientSnapshot snap = snapshot_of(repo, "r1");
  EXPECT_EQ(snap.all_item_names, Names{"Kept"});
  EXPECT_EQ(snap.product_names, Names{"Kept"});
  EXPECT_EQ(snap.last_received_items, Names{"Kept"});
  EXPECT_EQ(snap.item_count, 1u);
  EXPECT_EQ(snap.package_count, 2u);
}

// For a recipient with no packages, counts are zero, there are no notes or primary status, both
// tag flags are false, and the label is the fixture recipient's name "TestUser".
TEST(SnapshotItems, no_packages_gives_zero_counts_and_no_notes) {
  const RecipientSnapshot snap = snapshot_of(snapshot_repo({}, {}), "r1");
  EXPECT_EQ(snap.package_count, 0u);
  EXPECT_EQ(snap.item_count, 0u);
  EXPECT_TRUE(snap.notes.empty());
  EXPECT_EQ(snap.primary_status, std::nullopt);
  EXPECT_FALSE(snap.is_stale);
  EXPECT_FALSE(snap.has_tags);
  EXPECT_EQ(snap.display_label, "TestUser");
}

}  // namespace
}  // namespace tovarix::api::recipients
