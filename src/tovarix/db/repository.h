// Repository: the in-memory domain model of recipients, their packages and the catalog items
// those packages hold, with versioned saves (optimistic concurrency).
//
// Every save names the version the caller read; a save against any other stored version is
// refused with both versions and changes nothing. Everything the repository hands out is a full
// copy. Each map's hashing is seeded at random when the repository is made, so every list it
// returns comes in an order that differs between repositories and runs: callers that need an
// order sort.
//
// The repository has no lock. Const members may run side by side on one repository; a caller
// that also changes it from several threads must give each change exclusive use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "tovarix/util/result.h"

namespace tovarix::db::repository {

struct FlaggedText {
  bool flag = false;
  std::optional<std::string> text;

  bool operator==(const FlaggedText&) const = default;
};

struct OptionalText {
  std::optional<std::string> value;

  bool operator==(const OptionalText&) const = default;
};

// A recipient of packages. The fields that no operation reads are kept and copied as they are.
struct Recipient {
  std::string id;
  std::optional<std::string> text_1;
  std::optional<std::string> text_2;
  std::optional<std::string> text_3;
  std::optional<std::string> name;
  std::optional<std::string> text_4;
  std::vector<std::string> tags;
  FlaggedText flagged_text;
  OptionalText optional_text;
  std::int64_t version = 0;
  std::optional<std::string> text_5;
  std::optional<std::string> text_6;
  std::optional<std::string> text_7;
  std::vector<std::string> list_1;
  std::vector<std::string> list_2;

  bool operator==(const Recipient&) const = default;
};

// A package sent to a recipient. Nothing requires its recipient to be stored.
struct Package {
  std::string id;
  std::string recipient_id;
  std::optional<std::string> status;  // a shipment-status label, not interpreted here
  std::optional<std::string> latest_note;
  std::vector<std::string> values;
  std::int64_t version = 0;

  bool operator==(const Package&) const = default;
};

// How a catalog item is owned: linked to a web-shop product, or entered by hand.
struct OwnershipMode {
  struct ShopifyLinked {
    std::string shopify_product_id;

    bool operator==(const ShopifyLinked&) const = default;
  };
  struct ManualOverride {
    bool operator==(const ManualOverride&) const = default;
  };

  // Implicit, so that `item.ownership_mode == OwnershipMode::ManualOverride{}` reads as it says.
  OwnershipMode(ShopifyLinked linked) : value(std::move(linked)) {}
  OwnershipMode(ManualOverride manual) : value(manual) {}

  // The shop product id of a ShopifyLinked mode, or nullptr for ManualOverride.
  [[nodiscard]] const std::string* shopify_product_id() const noexcept;

  std::variant<ShopifyLinked, ManualOverride> value;

  bool operator==(const OwnershipMode&) const = default;
};

// An item of the catalog, held by the package `package_id` (which need not be stored).
struct CatalogItem {
  std::string id;
  std::string package_id;
  std::string display_name;
  OwnershipMode ownership_mode;
  std::optional<std::string> image_url;
  bool is_active = true;
  std::int64_t version = 0;

  bool operator==(const CatalogItem&) const = default;
};

// Why a save was refused: the version the caller expected and the one stored.
struct VersionConflict {
  std::int64_t expected = 0;
  std::int64_t actual = 0;

  bool operator==(const VersionConflict&) const = default;
};

// A recipient with its packages and the active items of those packages.
struct RecipientDetail {
  Recipient recipient;
  std::vector<Package> packages;
  std::vector<CatalogItem> items;

  bool operator==(const RecipientDetail&) const = default;
};

// Element of the repository's record lists, which nothing fills yet.
struct ListedRecord {
  std::string value_1;
  std::string value_2;
  std::optional<std::string> value_3;
  std::optional<std::string> value_4;
  std::string value_5;

  bool operator==(const ListedRecord&) const = default;
};

// SipHash-1-3 of a text under a key drawn from the operating system's random source.
struct SeededHash {
  using is_transparent = void;  // lets the maps look up a string_view without copying it

  // A hasher with a fresh random key.
  [[nodiscard]] static SeededHash random() noexcept;

  [[nodiscard]] std::size_t operator()(std::string_view text) const noexcept;

  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

template <class V>
using HashMap = std::unordered_map<std::string, V, SeededHash, std::equal_to<>>;

class Repository {
 public:
  // An empty repository; each of its maps gets its own random hash key.
  Repository();

  // The versioned saves. Each takes the record over and stores it under its `id`:
  // - nothing stored under the id: stored with version 1, whatever `expected_version` says;
  // - `expected_version` equal to the stored version: replaces the stored record whole and
  //   stores it with that version plus one;
  // - otherwise: VersionConflict{expected_version, stored version}; nothing changes.
  // The record's own `version` is never compared; it is overwritten. Returns the new version.
  // A stored version that is already the largest int64 cannot grow: the process ends.
  [[nodiscard]] Result<std::int64_t, VersionConflict> upsert_recipient(
      Recipient record, std::int64_t expected_version);
  [[nodiscard]] Result<std::int64_t, VersionConflict> upsert_package(Package record,
                                                                     std::int64_t expected_version);
  [[nodiscard]] Result<std::int64_t, VersionConflict> upsert_item(CatalogItem record,
                                                                  std::int64_t expected_version);

  // A copy of the item (or package) stored under the id, or nullopt.
  [[nodiscard]] std::optional<CatalogItem> get_item(std::string_view item_id) const;
  [[nodiscard]] std::optional<Package> get_package(std::string_view package_id) const;

  // Marks the stored item inactive in place, leaving its version as it is. Returns false, and
  // changes nothing, when no item is stored under the id; true otherwise, also when it was
  // inactive already.
  bool deactivate_item(std::string_view item_id);

  // Copies of every active item, in no particular order.
  [[nodiscard]] std::vector<CatalogItem> list_active_items() const;

  // The ids of every stored recipient, in no particular order.
  [[nodiscard]] std::vector<std::string> load_all_recipient_ids() const;

  // The recipient stored under the id, the packages whose `recipient_id` is that id, and the
  // active items of those packages, each list in no particular order. nullopt when no recipient
  // is stored under the id, whatever packages name it.
  [[nodiscard]] std::optional<RecipientDetail> load_recipient_detail(
      std::string_view recipient_id) const;

 private:
  // Each key is the `id` of the record stored under it.
  HashMap<Recipient> recipients;
  HashMap<Package> packages;
  HashMap<CatalogItem> items;
  HashMap<std::vector<ListedRecord>> record_lists;  // no operation touches it yet
};

// Debug forms, for assertion failures.
std::ostream& operator<<(std::ostream& os, const FlaggedText& flagged);
std::ostream& operator<<(std::ostream& os, const OptionalText& optional);
std::ostream& operator<<(std::ostream& os, const OwnershipMode& mode);
std::ostream& operator<<(std::ostream& os, const VersionConflict& conflict);
std::ostream& operator<<(std::ostream& os, const Package& package);
std::ostream& operator<<(std::ostream& os, const CatalogItem& item);
std::ostream& operator<<(std::ostream& os, const Recipient& recipient);
std::ostream& operator<<(std::ostream& os, const RecipientDetail& detail);

}  // namespace tovarix::db::repository
