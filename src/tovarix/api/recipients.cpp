/*
 * Builds the snapshot of one recipient from a single repository load of the recipient with its
 * packages and items. A primary package supplies the status fields and the names of the items in
 * that package. The first package with a note gives the only note. The recipient's own fields are
 * then moved into the snapshot, so every read of them must come before its move. An unknown id
 * gives NotFound.
 */
#include "tovarix/api/recipients.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace tovarix::api::recipients {
namespace {

using db::repository::CatalogItem;
using db::repository::Package;

// The first package with a status, else the first package, and nullptr only when there are none:
// for A without a status, then B and C with one, this gives B.
const Package* primary_package(const std::vector<Package>& packages) {
  const auto with_status = std::find_if(packages.begin(), packages.end(),
                                        [](const Package& p) { return p.status.has_value(); });
  if (with_status != packages.end()) return &*with_status;
  return packages.empty() ? nullptr : &packages.front();
}

}  // namespace

Result<RecipientSnapshot, ApiError> snapshot(const Repository& repo,
                                             std::string_view recipient_id) {
  std::optional<db::repository::RecipientDetail> detail = repo.load_recipient_detail(recipient_id);
  if (!detail) {
    return fail(
        ApiError{ApiError::Kind::NotFound, fmt::format("recipient {} not found", recipient_id)});
  }
  db::repository::Recipient& recipient = detail->recipient;
  const std::vector<Package>& packages = detail->packages;
  const std::vector<CatalogItem>& items = detail->items;

  RecipientSnapshot snap;
  for (const CatalogItem& item : items) snap.all_item_names.push_back(item.display_name);

  if (const Package* primary = primary_package(packages)) {
    // Both fields copy the same status, which is empty when the primary package is the fallback.
    snap.last_status_update = primary->status;
    snap.primary_status = primary->status;
    // Packages carry no date; the field only says that the primary package has a status.
    if (primary->status) snap.last_shipment_date = primary->id;
    for (const CatalogItem& item : items) {
      if (item.package_id == primary->id) snap.last_received_items.push_back(item.display_name);
    }
  }

  // The label is taken before the id and name are moved on the next lines; after those moves it
  // would read moved-from strings.
  snap.display_label = recipient.name ? *recipient.name : recipient.id;
  snap.recipient_id = std::move(recipient.id);
  snap.name = std::move(recipient.name);
  snap.text_4 = std::move(recipient.text_4);
  snap.text_2 = std::move(recipient.text_2);
  snap.text_3 = std::move(recipient.text_3);

  const auto noted = std::find_if(packages.begin(), packages.end(),
                                  [](const Package& p) { return p.latest_note.has_value(); });
  if (noted != packages.end())
    snap.notes.push_back(CardNote{"", *noted->latest_note, std::nullopt});

  snap.product_names = snap.all_item_names;
  // Both tag checks must stay before the tags are moved at the end.
  snap.is_stale =
      std::find(recipient.tags.begin(), recipient.tags.end(), "stale") != recipient.tags.end();
  snap.flagged = recipient.flagged_text.flag;
  snap.flagged_text = std::move(recipient.flagged_text.text);
  snap.has_tags = !recipient.tags.empty();
  snap.package_count = packages.size();
  snap.item_count = items.size();
  snap.tags = std::move(recipient.tags);
  return snap;
}

}  // namespace tovarix::api::recipients
