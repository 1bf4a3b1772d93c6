// Cards with their product names and notes.
#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "tovarix/db/sqlite.h"
#include "tovarix/db/sqlite_detail.h"
#include "tovarix/db/sqlite_statements.h"

namespace tovarix::db::sqlite {

using namespace statements;

namespace {

std::int32_t as_int32(bool value) { return value ? 1 : 0; }

// The note keys of a list of notes or keys, borrowed from it; lookups cost O(log n).
class NoteKeySet {
 public:
  template <class Range>
  explicit NoteKeySet(const Range& items) {
    keys_.reserve(items.size());
    for (const auto& item : items) keys_.emplace_back(item.note_date, item.content);
    std::sort(keys_.begin(), keys_.end());
  }

  [[nodiscard]] bool contains(std::string_view note_date, std::string_view content) const {
    return std::binary_search(keys_.begin(), keys_.end(), Key(note_date, content));
  }

 private:
  using Key = std::pair<std::string_view, std::string_view>;
  std::vector<Key> keys_;
};

// Moves into `out` the items of `rows` that belong to `card_id`, starting at `next`. `rows` is
// ordered by card_id in the same byte order as the cards (std::string compares bytes as
// unsigned char, as SQLite's BINARY collation does), so the rows of card ids that no card has
// are passed over and each row is looked at once over all cards.
template <class RowT, class Out, class Take>
void take_rows_of(std::vector<RowT>& rows, std::size_t& next, const std::string& card_id,
                  std::vector<Out>& out, Take take) {
  while (next < rows.size() && rows[next].card_id < card_id) ++next;
  for (; next < rows.size() && rows[next].card_id == card_id; ++next) {
    out.push_back(take(rows[next]));
  }
}

}  // namespace

Result<Card, binding::Error> map_card_row(const binding::Row& row) {
  Card card;
  std::optional<std::string> product_refs_json;
  ColumnReader columns(row);
  columns.text(card.card_id)
      .optional_text(card.recipient_id)
      .optional_text(card.shopify_order_id)
      .optional_text(card.shopify_order_name)
      .optional_text(card.shopify_customer_id)
      .optional_text(card.recipient_name)
      .optional_text(card.email)
      .optional_text(card.shipment_status)
      .optional_text(card.shipment_status_date)
      .flag(card.partial_data)
      .flag(card.is_unassigned)
      .optional_text(card.unassigned_customer_name)
      .optional_int64(card.last_updated_at)
      .optional_text(product_refs_json)
      .optional_int64(card.github_issue_number);
  card.product_refs_json = std::move(product_refs_json).value_or("[]");
  return columns.finish(std::move(card));
}

Result<ProductNameRow, binding::Error> map_product_name_row(const binding::Row& row) {
  ProductNameRow out;
  ColumnReader columns(row);
  columns.text(out.card_id).text(out.name);
  return columns.finish(std::move(out));
}

Result<CardNoteRow, binding::Error> map_card_note_row(const binding::Row& row) {
  CardNoteRow out;
  ColumnReader columns(row);
  columns.text(out.card_id)
      .text(out.note.note_date)
      .text(out.note.content)
      .optional_text(out.note.author);
  return columns.finish(std::move(out));
}

Result<NoteKey, binding::Error> map_note_key_row(const binding::Row& row) {
  NoteKey out;
  ColumnReader columns(row);
  columns.text(out.note_date).text(out.content);
  return columns.finish(std::move(out));
}

Result<void, binding::Error> SqliteStore::upsert_card(const Card& card) const {
  auto db = conn.lock();
  // Declared after the lock, so a rollback on an early return runs while the lock is held.
  auto savepoint = binding::Savepoint::begin(*db);
  if (!savepoint) return fail(std::move(savepoint.error()));

  // An update in place, never a delete and insert, so the cascades of the child rows never fire.
  auto upserted = db->execute(
      card_upsert_sql,
      {card.card_id, card.recipient_id, card.shopify_order_id, card.shopify_order_name,
       card.shopify_customer_id, card.recipient_name, card.email, card.shipment_status,
       card.shipment_status_date, as_int32(card.partial_data), as_int32(card.is_unassigned),
       card.unassigned_customer_name, card.last_updated_at, card.product_refs_json});
  if (!upserted) return fail(std::move(upserted.error()));

  if (auto deleted = db->execute(product_name_delete_sql, {card.card_id}); !deleted) {
    return fail(std::move(deleted.error()));
  }
  for (std::size_t i = 0; i < card.product_names.size(); ++i) {
    auto inserted = db->execute(product_name_insert_sql, {card.card_id,
                                                          static_cast<std::int64_t>(i),
                                                          card.product_names[i]});
    if (!inserted) return fail(std::move(inserted.error()));
  }

  // Read in full before any note row changes.
  auto stored = db->query_map(note_key_query_sql, {card.card_id}, map_note_key_row);
  if (!stored) return fail(std::move(stored.error()));

  const NoteKeySet listed(card.notes);
  // A key stored twice is deleted twice; the second delete finds nothing.
  for (const NoteKey& key : *stored) {
    if (listed.contains(key.note_date, key.content)) continue;
    auto deleted = db->execute(note_delete_sql, {card.card_id, key.note_date, key.content});
    if (!deleted) return fail(std::move(deleted.error()));
  }

  // Against the keys as they were read, so two equal new notes both become rows. The author is
  // not written: a kept note keeps its stored author.
  const NoteKeySet was_stored(*stored);
  for (const CardNote& note : card.notes) {
    if (was_stored.contains(note.note_date, note.content)) continue;
    auto inserted = db->execute(note_insert_sql, {card.card_id, note.note_date, note.content});
    if (!inserted) return fail(std::move(inserted.error()));
  }

  return savepoint->release();
}

Result<std::vector<Card>, binding::Error> SqliteStore::read_all_cards() const {
  auto db = conn.lock();
  auto cards = db->query_map(card_query_sql, {}, map_card_row);
  if (!cards) return fail(std::move(cards.error()));
  auto names = db->query_map(product_name_query_sql, {}, map_product_name_row);
  if (!names) return fail(std::move(names.error()));
  auto notes = db->query_map(note_query_sql, {}, map_card_note_row);
  if (!notes) return fail(std::move(notes.error()));

  std::size_t next_name = 0;
  std::size_t next_note = 0;
  for (Card& card : *cards) {
    take_rows_of(*names, next_name, card.card_id, card.product_names,
                 [](ProductNameRow& row) { return std::move(row.name); });
    take_rows_of(*notes, next_note, card.card_id, card.notes,
                 [](CardNoteRow& row) { return std::move(row.note); });
  }
  return cards;
}

}  // namespace tovarix::db::sqlite
