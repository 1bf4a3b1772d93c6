/*
 * Tests the SQLite store's card writes and reads through upsert_card and read_all_cards, each test
 * starting from a fresh store fixture. The tests cover how notes are reconciled by date and
 * content, how product names are replaced, which columns an upsert overwrites, and that a failure
 * part way rolls everything back. CardNotesTest runs one card through repeated save_notes calls
 * and inspects the raw note rows with note_rows. CardsTest first inserts recipient R-1 so that
 * full_card's foreign key resolves. Stored values of the wrong type surface as column type errors,
 * both from reads and from the note comparison inside an upsert.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/store_fixtures.h"
#include "tovarix/db/sqlite.h"

namespace tovarix::db::sqlite {
namespace {

// Leaves the author empty, so expected notes match rows whose author column is NULL.
CardNote note(std::string note_date, std::string content) {
  return CardNote{std::move(note_date), std::move(content), std::nullopt};
}

// One card, "card-1", whose notes the tests rewrite and read back.
class CardNotesTest : public StoreTest {
 protected:
  // Every field except the notes comes from test_card. An ASSERT inside a void helper only returns
  // from the helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void save_notes(std::vector<CardNote> notes) {
    Card card = test_card("card-1");
    card.notes = std::move(notes);
    auto upserted = store().upsert_card(card);
    ASSERT_TRUE(upserted) << "upsert: " << upserted.error();
  }

  // The helper returns a value, so it uses EXPECT and ADD_FAILURE instead of ASSERT. It returns an
  // empty list on a read error or when the store does not hold exactly one card.
  std::vector<CardNote> read_notes() {
    auto cards = store().read_all_cards();
    EXPECT_TRUE(cards) << "read_all: " << cards.error();
    if (!cards || cards->size() != 1) {
      ADD_FAILURE() << "expected exactly card-1";
      return {};
    }
    return (*cards)[0].notes;
  }

  // id|note_date|content|author of every stored note, by id.
  std::vector<std::string> note_rows() {
    // coalesce turns a NULL author into '-', so a stored author shows in the row text. The id
    // shows whether a note kept its row or was inserted again.
    return query_texts(store(),
                       "SELECT id || '|' || note_date || '|' || content || '|' || "
                       "coalesce(author, '-') FROM notes ORDER BY id");
  }

  // Three notes with distinct dates and contents, so each has a key of its own.
  const CardNote a_ = note("2026-01-01", "A");
  const CardNote b_ = note("2026-01-02", "B");
  const CardNote c_ = note("2026-01-03", "C");
};

TEST_F(CardNotesTest, notes_read_back_most_recently_inserted_first) {
  // B's date is earlier than A's: the read order follows insertion, not note_date.
  const CardNote later = note("2026-02-01", "A");
  const CardNote earlier = note("2025-01-01", "B");
  ASSERT_NO_FATAL_FAILURE(save_notes({later, earlier}));
  // later is inserted first and gets id 1, earlier gets id 2, and reads return the higher id
  // first.
  EXPECT_EQ(read_notes(), (std::vector<CardNote>{earlier, later}));
  EXPECT_EQ(note_rows(), (std::vector<std::string>{"1|2026-02-01|A|-", "2|2025-01-01|B|-"}));
}

// The first save gives A id 1 and B id 2. The second keeps B's row, deletes A and inserts C as id
// 3, so the newest-first read yields C then B.
TEST_F(CardNotesTest, dropped_notes_go_and_new_ones_come_after_the_kept_ones) {
  ASSERT_NO_FATAL_FAILURE(save_notes({a_, b_}));
  ASSERT_NO_FATAL_FAILURE(save_notes({b_, c_}));
  EXPECT_EQ(read_notes(), (std::vector<CardNote>{c_, b_}));
  EXPECT_EQ(note_rows(), (std::vector<std::string>{"2|2026-01-02|B|-", "3|2026-01-03|C|-"}));
}

TEST_F(CardNotesTest, a_kept_note_keeps_its_row_and_stored_author) {
  ASSERT_NO_FATAL_FAILURE(save_notes({a_, b_}));
  // Written straight into the table so the test can see whether the next upsert overwrites it.
  ASSERT_TRUE(ok(run_sql(store(), "UPDATE notes SET author = 'octo' WHERE content = 'A'")));
  const auto before = note_rows();

  // The same notes again, A now with another author: a note is known by date and content only.
  CardNote a_by_someone_else = a_;
  a_by_someone_else.author = "someone-else";
  // A's date and content match its stored row, so that row is left alone and the new author is
  // never written.
  ASSERT_NO_FATAL_FAILURE(save_notes({a_by_someone_else, b_}));

  EXPECT_EQ(note_rows(), before);
  CardNote a_as_stored = a_;
  a_as_stored.author = "octo";
  // B (id 2) reads before A (id 1), and A carries the author stored directly in the table, not the
  // one passed to the upsert.
  EXPECT_EQ(read_notes(), (std::vector<CardNote>{b_, a_as_stored}));
}

TEST_F(CardNotesTest, note_keys_compare_byte_for_byte) {
  ASSERT_NO_FATAL_FAILURE(save_notes({note("2026-01-01", "Ship it")}));
  ASSERT_NO_FATAL_FAILURE(
      save_notes({note("2026-01-01", "ship it"), note("2026-01-01 ", "Ship it")}));
  EXPECT_EQ(note_rows(), (std::vector<std::string>{"2|2026-01-01|ship it|-",
                                                   "3|2026-01-01 |Ship it|-"}));
}

TEST_F(CardNotesTest, equal_new_notes_both_become_rows_and_both_stay) {
  // Two equal notes in one list each become a row.
  ASSERT_NO_FATAL_FAILURE(save_notes({a_, a_}));
  EXPECT_EQ(read_notes(), (std::vector<CardNote>{a_, a_}));

  // The key is listed only once, yet both stored rows with that key stay, so a listed key keeps
  // every row that has it.
  ASSERT_NO_FATAL_FAILURE(save_notes({a_}));
  EXPECT_EQ(note_rows(), (std::vector<std::string>{"1|2026-01-01|A|-", "2|2026-01-01|A|-"}));

  // A key stored twice and no longer listed goes with all its rows.
  ASSERT_NO_FATAL_FAILURE(save_notes({b_}));
  // B gets id 3, the next after the two deleted rows.
  EXPECT_EQ(note_rows(), (std::vector<std::string>{"3|2026-01-02|B|-"}));
}

TEST_F(CardNotesTest, an_empty_list_deletes_every_note) {
  ASSERT_NO_FATAL_FAILURE(save_notes({a_, b_}));
  // An empty notes list is still reconciled and removes every row of the card.
  ASSERT_NO_FATAL_FAILURE(save_notes({}));
  EXPECT_EQ(read_notes(), std::vector<CardNote>{});
  EXPECT_EQ(note_rows(), std::vector<std::string>{});
}

TEST_F(CardNotesTest, reconciliation_leaves_other_cards_alone) {
  // card-2 holds notes with the same keys as card-1's, so reconciliation must match on the card id
  // as well as the key.
  Card other = test_card("card-2");
  other.notes = {a_, b_};
  ASSERT_TRUE(ok(store().upsert_card(other)));
  ASSERT_NO_FATAL_FAILURE(save_notes({a_}));
  // Dropping A from card-1 here must not delete card-2's A row.
  ASSERT_NO_FATAL_FAILURE(save_notes({c_}));

  auto cards = store().read_all_cards();
  ASSERT_TRUE(cards) << cards.error();
  ASSERT_EQ(cards->size(), 2U);
  // card-1 sorts before card-2, so index 0 is the card this test rewrote.
  EXPECT_EQ((*cards)[0].notes, (std::vector<CardNote>{c_}));
  EXPECT_EQ((*cards)[1].notes, (std::vector<CardNote>{b_, a_}));
}

// A card with every column set, each to a value of its own, so a swapped parameter shows.
Card full_card() {
  Card card;
  card.card_id = "card-full";
  card.recipient_id = "R-1";
  card.recipient_name = "Dana";
  card.shopify_order_id = "order-7";
  card.shopify_order_name = "#QZ1001";
  card.shopify_customer_id = "customer-9";
  card.email = "dana@example.com";
  card.shipment_status = "In Transit";
  card.shipment_status_date = "2026-04-01";
  card.partial_data = true;
  card.is_unassigned = true;
  card.unassigned_customer_name = "Dana D.";
  // Wider than 32 bits, so a narrowing on write or read would change it.
  card.last_updated_at = 1'775'000'000'123;
  // The repeated name checks that names round-trip as an ordered list, not as a set.
  card.product_names = {"Headset", "Cable", "Headset"};
  card.product_refs_json = R"([{"product_id":"p","serial_id":"s"}])";
  card.notes = {note("2026-04-02", "packed")};
  return card;
}

class CardsTest : public StoreTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StoreTest::SetUp());
    // full_card names R-1 as its recipient, and the foreign key needs this row to exist.
    ASSERT_TRUE(ok(run_sql(store(), "INSERT INTO recipients (recipient_id) VALUES ('R-1')")));
  }

  std::vector<Card> read_all() {
    auto cards = store().read_all_cards();
    EXPECT_TRUE(cards) << "read_all: " << cards.error();
    // Returns an empty list after recording the failure, so callers can still compare.
    return cards ? *cards : std::vector<Card>{};
  }
};

TEST_F(CardsTest, every_field_round_trips) {
  const Card card = full_card();
  ASSERT_TRUE(ok(store().upsert_card(card)));
  // Compares with Card equality over every field, so a column written or read in the wrong slot
  // fails here.
  EXPECT_EQ(read_all(), std::vector<Card>{card});
}

TEST_F(CardsTest, an_upsert_overwrites_and_does_not_merge) {
  ASSERT_TRUE(ok(store().upsert_card(full_card())));
  Card sparse = test_card("card-full");
  sparse.product_refs_json = "[]";
  // The expected result equals sparse, so fields that full_card set and sparse leaves unset end up
  // cleared, not kept from the earlier row.
  ASSERT_TRUE(ok(store().upsert_card(sparse)));
  EXPECT_EQ(read_all(), std::vector<Card>{sparse});
}

TEST_F(CardsTest, github_issue_number_is_never_written_and_survives_upserts) {
  ASSERT_TRUE(ok(store().upsert_card(full_card())));
  ASSERT_EQ(read_all().at(0).github_issue_number, std::nullopt);

  // Written outside the upsert so the test can check that an upsert never touches this column.
  ASSERT_TRUE(ok(run_sql(store(), "UPDATE cards SET github_issue_number = 314")));
  Card card = full_card();
  card.github_issue_number = 999;  // ignored by the upsert
  card.email = std::nullopt;
  ASSERT_TRUE(ok(store().upsert_card(card)));

  const auto cards = read_all();
  ASSERT_EQ(cards.size(), 1U);
  EXPECT_EQ(cards[0].github_issue_number, 314);
  // email is still cleared in the same upsert, so the other columns are written while the issue
  // number is left as it was.
  EXPECT_EQ(cards[0].email, std::nullopt);
}

TEST_F(CardsTest, product_names_are_replaced_in_list_order) {
  Card card = full_card();
  ASSERT_TRUE(ok(store().upsert_card(card)));
  card.product_names = {"b", "a", "b"};
  ASSERT_TRUE(ok(store().upsert_card(card)));
  EXPECT_EQ(read_all().at(0).product_names, (std::vector<std::string>{"b", "a", "b"}));
  // Positions are rewritten from 0 in list order, and the duplicate b keeps both of its slots.
  EXPECT_EQ(query_texts(store(), "SELECT position || ':' || name FROM card_product_names "
                                 "ORDER BY position"),
            (std::vector<std::string>{"0:b", "1:a", "2:b"}));

  // An empty list leaves no names behind.
  card.product_names = {};
  ASSERT_TRUE(ok(store().upsert_card(card)));
  EXPECT_EQ(read_all().at(0).product_names, std::vector<std::string>{});
}

TEST_F(CardsTest, null_refs_read_as_empty_array_and_any_non_zero_flag_is_true) {
  // Bypasses the upsert to store a 2 and a -1 as flags and a NULL refs column.
  ASSERT_TRUE(ok(run_sql(store(),
                      "INSERT INTO cards (card_id, partial_data, is_unassigned, product_refs_json) "
                      "VALUES ('raw', 2, -1, NULL)")));
  const auto cards = read_all();
  ASSERT_EQ(cards.size(), 1U);
  EXPECT_EQ(cards[0].product_refs_json, "[]");
  EXPECT_TRUE(cards[0].partial_data);
  EXPECT_TRUE(cards[0].is_unassigned);
}

TEST_F(CardsTest, an_unknown_recipient_fails_with_the_foreign_key_error_and_writes_nothing) {
  Card card = full_card();
  card.recipient_id = "R-missing";
  auto upserted = store().upsert_card(card);
  ASSERT_FALSE(upserted);
  // The upsert's error equals the fixture's foreign key error.
  EXPECT_EQ(upserted.error(), foreign_key_error());
  // Neither the card row nor any of its children were written.
  EXPECT_EQ(read_all(), std::vector<Card>{});
  EXPECT_EQ(table_rows(store(), "card_product_names"), std::vector<std::string>{});
  EXPECT_EQ(table_rows(store(), "notes"), std::vector<std::string>{});
}

TEST_F(CardsTest, a_failure_part_way_leaves_the_card_exactly_as_it_was) {
  // Each case installs a trigger that aborts a different step of the same upsert: inserting a
  // product name, deleting a note no longer listed, or inserting the last new note.
  struct Case {
    const char* where;
    const char* trigger;
  };
  const Case cases[] = {
      {"second product name",
       "CREATE TEMP TRIGGER boom BEFORE INSERT ON card_product_names WHEN NEW.name = 'boom' "
       "BEGIN SELECT RAISE(ABORT, 'injected'); END"},
      {"deleting a dropped note",
       "CREATE TEMP TRIGGER boom BEFORE DELETE ON notes WHEN OLD.content = 'A' "
       "BEGIN SELECT RAISE(ABORT, 'injected'); END"},
      {"inserting the last new note",
       "CREATE TEMP TRIGGER boom BEFORE INSERT ON notes WHEN NEW.content = 'boom' "
       "BEGIN SELECT RAISE(ABORT, 'injected'); END"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // A fresh store for each case, so the previous case's trigger and rows cannot leak in.
    auto opened = open_in_memory();
    ASSERT_TRUE(opened) << "open_in_memory";
    const SqliteStore& s = *opened;
    ASSERT_TRUE(ok(run_sql(s, "INSERT INTO recipients (recipient_id) VALUES ('R-1')")));
    Card card = full_card();
    card.product_names = {"n1", "n2"};
    card.notes = {note("d", "A"), note("d", "B")};
    ASSERT_TRUE(ok(s.upsert_card(card)));
    // The author and issue number are set outside the upsert, so the snapshots include values that
    // the upsert does not write back.
    ASSERT_TRUE(ok(run_sql(s, "UPDATE notes SET author = 'octo' WHERE content = 'A'; "
                              "UPDATE cards SET github_issue_number = 5")));
    // Full table snapshots, compared after the failed upsert to prove nothing changed.
    const auto cards_before = table_rows(s, "cards");
    const auto names_before = table_rows(s, "card_product_names");
    const auto notes_before = table_rows(s, "notes");

    ASSERT_TRUE(ok(run_sql(s, c.trigger)));
    Card changed = test_card(card.card_id);
    changed.product_names = {"x", "boom"};
    // Keeps B, drops A and appends C and then boom. The aborting note insert therefore follows C's
    // successful insert, and the deletion of A is also reached.
    changed.notes = {note("d", "B"), note("d", "C"), note("d", "boom")};
    auto upserted = s.upsert_card(changed);
    ASSERT_FALSE(upserted);
    // The error carries the message the trigger raised.
    EXPECT_EQ(upserted.error(),
              (binding::Error{binding::ErrorKind::Engine, 19, 1811, "injected"}));

    // Autocommit mode means the failed upsert left no transaction or savepoint open.
    EXPECT_TRUE(is_autocommit(s)) << "the savepoint must not stay open";
    EXPECT_EQ(table_rows(s, "cards"), cards_before);
    EXPECT_EQ(table_rows(s, "card_product_names"), names_before);
    EXPECT_EQ(table_rows(s, "notes"), notes_before);

    // The store stays usable once the fault is gone.
    ASSERT_TRUE(ok(run_sql(s, "DROP TRIGGER boom")));
    // The same upsert succeeds once the trigger is gone, so the earlier failure left no lasting
    // state.
    ASSERT_TRUE(ok(s.upsert_card(changed)));
    EXPECT_EQ(s.read_all_cards().value().at(0).product_names,
              (std::vector<std::string>{"x", "boom"}));
  }
}

TEST_F(CardsTest, cards_come_in_byte_order_each_with_its_own_children) {
  // Upper case before lower case, and bytes of 0x80 and above after every ASCII byte.
  const std::vector<std::string> written = {"b", "\xE2\x82\xAC", "B", "a", "\xC3\xA9", "Z", "A1"};
  // Cards are written out of order, so the read order comes from sorting and not from insertion.
  for (const std::string& id : written) {
    Card card = test_card(id);
    if (id != "Z") {  // one card without children between cards with them
      card.product_names = {id + "/0", id + "/1"};
      card.notes = {note("d", id + "#1"), note("d", id + "#2")};
    }
    ASSERT_TRUE(ok(store().upsert_card(card))) << id;
  }
  // Children of card ids that no card has, before, between and after the real ones; "x" sits
  // where a signed byte comparison would stall the merge (after "b", before the bytes >= 0x80).
  ASSERT_TRUE(ok(run_sql(store(),
                         "PRAGMA foreign_keys = OFF;"
                         "INSERT INTO card_product_names (card_id, position, name) VALUES "
                         "('0', 0, 'orphan'), ('M', 0, 'orphan'), ('x', 0, 'orphan'), "
                         "(CAST(X'FF' AS TEXT), 0, 'orphan');"
                         "INSERT INTO notes (card_id, note_date, content) VALUES "
                         "('0', 'd', 'orphan'), ('M', 'd', 'orphan'), ('x', 'd', 'orphan'), "
                         "(CAST(X'FF' AS TEXT), 'd', 'orphan');"
                         "PRAGMA foreign_keys = ON;")));

  // The read must pair each card with only its own children while skipping rows for ids that have
  // no card.
  const auto cards = read_all();
  std::vector<std::string> ids;
  for (const Card& card : cards) {
    ids.push_back(card.card_id);
    SCOPED_TRACE(card.card_id);
    if (card.card_id == "Z") {
      EXPECT_EQ(card.product_names, std::vector<std::string>{});
      EXPECT_EQ(card.notes, std::vector<CardNote>{});
    } else {
      EXPECT_EQ(card.product_names,
                (std::vector<std::string>{card.card_id + "/0", card.card_id + "/1"}));
      // #2 was inserted after #1 and so reads first.
      EXPECT_EQ(card.notes, (std::vector<CardNote>{note("d", card.card_id + "#2"),
                                                   note("d", card.card_id + "#1")}));
    }
  }
  // Sorted by raw byte value: digits before upper case, upper case before lower case, and
  // multi-byte ids after every ASCII id.
  EXPECT_EQ(ids, (std::vector<std::string>{"A1", "B", "Z", "a", "b", "\xC3\xA9",
                                           "\xE2\x82\xAC"}));
}

// An empty store reads as an empty list, not an error.
TEST_F(CardsTest, an_empty_store_has_no_cards) { EXPECT_EQ(read_all(), std::vector<Card>{}); }

TEST_F(CardsTest, a_value_of_the_wrong_type_fails_the_read_with_the_column_type_error) {
  struct Case {
    const char* rows;
    const char* message;
  };
  // Each case stores one value of the wrong type. The index in each message is that column's
  // position in the read's query.
  const Case cases[] = {
      {"INSERT INTO cards (card_id) VALUES (X'41')",
       "invalid column type Blob at index 0, expected Text"},
      {"INSERT INTO cards (card_id, email) VALUES ('c', X'41')",
       "invalid column type Blob at index 6, expected Text"},
      {"INSERT INTO cards (card_id, partial_data) VALUES ('c', 'yes')",
       "invalid column type Text at index 9, expected Integer"},
      {"INSERT INTO cards (card_id, is_unassigned) VALUES ('c', 4294967296)",
       "integer 4294967296 at index 10 out of 32-bit range"},
      {"INSERT INTO cards (card_id, last_updated_at) VALUES ('c', 'soon')",
       "invalid column type Text at index 12, expected Integer"},
      {"INSERT INTO cards (card_id, github_issue_number) VALUES ('c', 1.5)",
       "invalid column type Real at index 14, expected Integer"},
      {"INSERT INTO cards (card_id) VALUES ('c');"
       "INSERT INTO card_product_names (card_id, position, name) VALUES ('c', 0, X'00')",
       "invalid column type Blob at index 1, expected Text"},
      {"INSERT INTO cards (card_id) VALUES ('c');"
       "INSERT INTO notes (card_id, note_date, content, author) VALUES ('c', 'd', 'x', X'00')",
       "invalid column type Blob at index 3, expected Text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    // A fresh store for each case, so earlier bad rows cannot cause the failure.
    auto opened = open_in_memory();
    ASSERT_TRUE(opened) << "open_in_memory";
    ASSERT_TRUE(ok(run_sql(*opened, c.rows)));
    auto cards = opened->read_all_cards();
    ASSERT_FALSE(cards);
    // The whole read fails; the bad row is not skipped.
    EXPECT_EQ(cards.error(), column_type_error(c.message));
  }
}

TEST_F(CardsTest, a_stored_note_key_of_the_wrong_type_fails_the_upsert) {
  ASSERT_TRUE(ok(store().upsert_card(full_card())));
  // Turns every stored note content into a blob.
  ASSERT_TRUE(ok(run_sql(store(), "UPDATE notes SET content = X'00'")));
  // The upsert reads the stored note keys to compare them with the new list, and that read fails
  // on the blob.
  auto upserted = store().upsert_card(full_card());
  ASSERT_FALSE(upserted);
  EXPECT_EQ(upserted.error(),
            column_type_error("invalid column type Blob at index 1, expected Text"));
}

}  // namespace
}  // namespace tovarix::db::sqlite
