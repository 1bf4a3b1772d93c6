// The recipient snapshot: a flat summary of one recipient, built on request from a Repository.
//
// `snapshot` only reads the repository and may run beside other readers of it, never beside a
// change. A RecipientSnapshot is a plain value that shares nothing with the repository.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tovarix/api/items.h"
#include "tovarix/db/repository.h"
#include "tovarix/util/card_note.h"
#include "tovarix/util/result.h"

namespace tovarix::api::recipients {

using db::repository::Repository;
using items::ApiError;

// The primary package is the first of the recipient's packages that has a status (an empty one
// counts), else the first package, else none. Lists keep the repository's (unspecified) order.
struct RecipientSnapshot {
  std::string recipient_id;
  std::string display_label;  // `name` when present, even if empty; else the id
  std::optional<std::string> name;
  std::optional<std::string> text_4;
  std::optional<std::string> text_2;
  std::optional<std::string> text_3;
  std::optional<std::string> empty_text_1;  // always none
  std::optional<std::string> primary_status;
  std::optional<std::string> empty_text_2;  // always none
  std::vector<CardNote> notes;              // at most one: the first latest note among the packages
  std::vector<std::string> product_names;   // equal to all_item_names
  bool is_stale = false;                    // a tag is exactly "stale"
  bool flagged = false;
  std::optional<std::string> flagged_text;
  bool has_tags = false;
  std::uint64_t package_count = 0;
  std::uint64_t item_count = 0;  // active items only
  std::vector<std::string> tags;
  std::vector<std::string> all_item_names;        // display names of the active items
  std::optional<std::string> last_shipment_date;  // the primary package's id, when it has a status
  std::vector<std::string> last_received_items;   // display names of the primary package's items
  std::optional<std::string> last_status_update;  // equal to primary_status

  bool operator==(const RecipientSnapshot&) const = default;
};

// The snapshot of the recipient stored under `recipient_id`, or NotFound
// "recipient {recipient_id} not found" when there is none.
[[nodiscard]] Result<RecipientSnapshot, ApiError> snapshot(const Repository& repo,
                                                           std::string_view recipient_id);

}  // namespace tovarix::api::recipients
