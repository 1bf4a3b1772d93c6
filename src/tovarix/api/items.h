// The item catalog: the service operations over a Repository for catalog items and package
// notes, and ApiError, the error of every domain service operation.
//
// The operations keep no state of their own. The ones that change the repository need it for
// exclusive use for the whole call; search_item_catalog only reads it and may run beside other
// readers. ApiError and CatalogEntry are plain values, free to move between threads.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tovarix/db/repository.h"
#include "tovarix/util/result.h"

namespace tovarix::api::items {

using db::repository::CatalogItem;
using db::repository::Repository;
using db::repository::VersionConflict;

// The error of a domain service operation: what went wrong, and a message that names the record.
struct ApiError {
  enum class Kind {
    NotFound,     // the record the call names is not stored
    Conflict,     // a versioned save refused the changed record
    Unavailable,  // no operation returns it yet
  };

  Kind kind;
  std::string message;

  bool operator==(const ApiError&) const = default;
};

// Debug form: the kind, then the message quoted, as in `NotFound("item x not found")`.
std::ostream& operator<<(std::ostream& os, ApiError::Kind kind);
std::ostream& operator<<(std::ostream& os, const ApiError& error);

// One result of a catalog search.
struct CatalogEntry {
  std::string id;
  std::string display_name;  // as stored, not lower-cased
  std::optional<std::string> image_url;
  std::optional<std::string> shopify_product_id;  // only for a ShopifyLinked item

  bool operator==(const CatalogEntry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const CatalogEntry& entry);

// Adds an active item named `display_name` to the package `package_id` under a new random
// version-4 UUID, and returns that id. It is ShopifyLinked when `shopify_product_id` is present
// (an empty text counts), else ManualOverride. Nothing is validated and no path fails; the
// package need not be stored.
[[nodiscard]] Result<std::string, ApiError> add_item(Repository& repo, std::string_view package_id,
                                                     std::string_view display_name,
                                                     std::optional<std::string> image_url,
                                                     std::optional<std::string> shopify_product_id);

// Gives the item a new display name, keeping every other field (an inactive item stays
// inactive). NotFound "item {id} not found" when no item is stored under the id.
[[nodiscard]] Result<void, ApiError> rename_item(Repository& repo, std::string_view item_id,
                                                 std::string_view new_display_name);

// Replaces the package's latest note. NotFound "package {id} not found" when no package is
// stored under the id; the note is then dropped.
[[nodiscard]] Result<void, ApiError> save_package_note(Repository& repo,
                                                       std::string_view package_id,
                                                       std::string note);

// Takes the item out of the catalog: it stays stored, inactive, with its version unchanged.
// Succeeds also for an item already removed. NotFound "item {id} not found" when there is none.
[[nodiscard]] Result<void, ApiError> remove_item(Repository& repo, std::string_view item_id);

// The active items whose display name contains `query`, both lower-cased by the Unicode default
// mapping (no language tailoring). An empty query finds every active item. The entries come in
// no particular order.
[[nodiscard]] std::vector<CatalogEntry> search_item_catalog(const Repository& repo,
                                                            std::string_view query);

// NotFound "item {item_id} not found" / "package {package_id} not found", the id unchanged.
[[nodiscard]] ApiError item_not_found(std::string_view item_id);
[[nodiscard]] ApiError package_not_found(std::string_view package_id);

// True when the item's lower-cased display name contains `lowered_query`, which the caller has
// lower-cased already.
[[nodiscard]] bool matches_query(const CatalogItem& item, std::string_view lowered_query);

// The search entry of an item; the item's texts are moved into it.
[[nodiscard]] CatalogEntry to_catalog_entry(CatalogItem item);

namespace detail {

// ICU measures texts in 32-bit lengths, and lengthens them: after lower-casing, a piece of this
// many bytes is at most 1.5 times as many UTF-16 units, and three UTF-8 bytes per unit of that
// still fit.
inline constexpr std::size_t kLowerCasePieceBytes = std::size_t{1} << 28;

// The Unicode default lower-case mapping of the whole text, with no language tailoring: one
// character may become several (U+0130 gives "i" and U+0307), and a capital sigma becomes final
// or medial by its context. A longer text is mapped in pieces of at most `max_piece_bytes`, with
// the same result as one pass. Bytes that are not UTF-8 come out as U+FFFD. Ends the process
// when ICU cannot allocate.
[[nodiscard]] std::string lower_case(std::string_view text,
                                     std::size_t max_piece_bytes = kLowerCasePieceBytes);

// The Conflict errors of rename_item and save_package_note: "item {id} version conflict:
// expected {expected} got {actual}", and the same with "package". Public only so that their
// texts can be tested: the operations read and save under one exclusive use, so they never meet
// a conflict in practice.
[[nodiscard]] ApiError item_conflict(std::string_view item_id, const VersionConflict& conflict);
[[nodiscard]] ApiError package_conflict(std::string_view package_id,
                                        const VersionConflict& conflict);

}  // namespace detail

}  // namespace tovarix::api::items

// Printed form of an ApiError: its message alone.
template <>
struct fmt::formatter<tovarix::api::items::ApiError> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(const tovarix::api::items::ApiError& error, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(error.message, ctx);
  }
};
