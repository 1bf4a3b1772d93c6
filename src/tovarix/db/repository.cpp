/*
 * Implements the Repository as three maps keyed by record id, each hashed by SipHash-1-3 under its
 * own random key drawn when the repository is built. The three saves share one
 * compare-and-increment routine, and the point lookups share one copy-out helper.
 * load_recipient_detail joins recipients to packages by recipient_id, then packages to active
 * items by package_id, copying everything out. The stream operators print each record through
 * DebugStruct for assertion messages.
 */
#include "tovarix/db/repository.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "tovarix/util/debug_struct.h"
#include "tovarix/util/fatal.h"
#include "tovarix/util/os_random.h"
#include "tovarix/util/siphash.h"

namespace tovarix::db::repository {
namespace {

// Bucket count 0 leaves the starting size to the map; each call draws a fresh key, so no two maps
// of one repository hash alike.
template <class V>
HashMap<V> seeded_map() {
  return HashMap<V>(0, SeededHash::random());
}

// The one algorithm behind the three saves.
template <class Record>
Result<std::int64_t, VersionConflict> versioned_save(HashMap<Record>& map, Record record,
                                                     std::int64_t expected_version) {
  // Lookup is by the record's own id, so the stored key and the stored record's id always agree.
  const auto found = map.find(record.id);
  // A new id is stored with version 1 whatever was expected: an empty map plus expected_version 7
  // still stores version 1 and returns 1.
  if (found == map.end()) {
    record.version = 1;
    // The key is copied out before `record` is moved into the map, so it never reads a moved-from
    // id.
    std::string key = record.id;
    map.emplace(std::move(key), std::move(record));
    return 1;
  }
  Record& stored = found->second;
  // Example: stored version 3, expected 2 gives VersionConflict{2, 3}; the incoming record is
  // dropped and the stored one stays as it was.
  if (stored.version != expected_version) {
    return fail(VersionConflict{expected_version, stored.version});
  }
  // Checked before adding one, so the signed increment below can never overflow; fatal ends the
  // process instead.
  if (stored.version == std::numeric_limits<std::int64_t>::max()) {
    fatal(fmt::format("version of record {} cannot grow past {}", stored.id, stored.version));
  }
  record.version = stored.version + 1;
  // The whole record is replaced, including fields the caller left at defaults; only `version` is
  // set here.
  stored = std::move(record);
  return stored.version;
}

template <class Record>
std::optional<Record> copy_of(const HashMap<Record>& map, std::string_view id) {
  // The transparent hasher and std::equal_to<> let a string_view find the key without building a
  // std::string.
  const auto found = map.find(id);
  if (found == map.end()) return std::nullopt;
  // Returns a copy, so callers never hold a reference into the map.
  return found->second;
}

}  // namespace

const std::string* OwnershipMode::shopify_product_id() const noexcept {
  const auto* linked = std::get_if<ShopifyLinked>(&value);
  return linked == nullptr ? nullptr : &linked->shopify_product_id;
}

SeededHash SeededHash::random() noexcept {
  SeededHash hash;
  std::uint64_t key[2];
  // Sixteen bytes from the OS random source fill the two 64-bit halves of the SipHash key.
  os_random_bytes(key, sizeof key);
  hash.k0 = key[0];
  hash.k1 = key[1];
  return hash;
}

std::size_t SeededHash::operator()(std::string_view text) const noexcept {
  return static_cast<std::size_t>(siphash13(k0, k1, text));
}

Repository::Repository()
    : recipients(seeded_map<Recipient>()),
      packages(seeded_map<Package>()),
      items(seeded_map<CatalogItem>()),
      record_lists(seeded_map<std::vector<ListedRecord>>()) {}

Result<std::int64_t, VersionConflict> Repository::upsert_recipient(Recipient record,
                                                                   std::int64_t expected_version) {
  return versioned_save(recipients, std::move(record), expected_version);
}

Result<std::int64_t, VersionConflict> Repository::upsert_package(Package record,
                                                                 std::int64_t expected_version) {
  return versioned_save(packages, std::move(record), expected_version);
}

Result<std::int64_t, VersionConflict> Repository::upsert_item(CatalogItem record,
                                                              std::int64_t expected_version) {
  return versioned_save(items, std::move(record), expected_version);
}

std::optional<CatalogItem> Repository::get_item(std::string_view item_id) const {
  return copy_of(items, item_id);
}

std::optional<Package> Repository::get_package(std::string_view package_id) const {
  return copy_of(packages, package_id);
}

bool Repository::deactivate_item(std::string_view item_id) {
  const auto found = items.find(item_id);
  if (found == items.end()) return false;
  // The version is left alone, so a caller's earlier read still matches, and its next save, which
  // replaces the whole record, can set is_active back to true.
  found->second.is_active = false;
  return true;
}

std::vector<CatalogItem> Repository::list_active_items() const {
  std::vector<CatalogItem> active;
  // Map iteration order follows the random hash key, so the result order differs between
  // repositories.
  for (const auto& [id, item] : items) {
    if (item.is_active) active.push_back(item);
  }
  return active;
}

std::vector<std::string> Repository::load_all_recipient_ids() const {
  std::vector<std::string> ids;
  // Reserving the recipient count means the loop below never reallocates.
  ids.reserve(recipients.size());
  for (const auto& [id, recipient] : recipients) ids.push_back(id);
  return ids;
}

std::optional<RecipientDetail> Repository::load_recipient_detail(
    std::string_view recipient_id) const {
  const auto found = recipients.find(recipient_id);
  // Packages that name an unstored recipient are never reached, since this returns first.
  if (found == recipients.end()) return std::nullopt;

  RecipientDetail detail{found->second, {}, {}};
  for (const auto& [id, package] : packages) {
    if (package.recipient_id == recipient_id) detail.packages.push_back(package);
  }
  // Checks each item against the packages collected above; the cost grows with packages times
  // items, and an item of another recipient's package is never included.
  const auto held = [&](const CatalogItem& item) {
    return std::any_of(detail.packages.begin(), detail.packages.end(),
                       [&](const Package& package) { return package.id == item.package_id; });
  };
  for (const auto& [id, item] : items) {
    // Inactive items are skipped even when their package belongs to this recipient.
    if (item.is_active && held(item)) detail.items.push_back(item);
  }
  return detail;
}

std::ostream& operator<<(std::ostream& os, const OwnershipMode& mode) {
  // A ShopifyLinked mode prints with its product id; any other mode prints as the bare name
  // ManualOverride.
  if (const std::string* product_id = mode.shopify_product_id()) {
    return DebugStruct(os, "ShopifyLinked").field("shopify_product_id", *product_id).finish();
  }
  return os << "ManualOverride";
}

std::ostream& operator<<(std::ostream& os, const FlaggedText& flagged) {
  return DebugStruct(os, "FlaggedText")
      .field("flag", flagged.flag)
      .field("text", flagged.text)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const OptionalText& optional) {
  return DebugStruct(os, "OptionalText").field("value", optional.value).finish();
}

std::ostream& operator<<(std::ostream& os, const VersionConflict& conflict) {
  return DebugStruct(os, "VersionConflict")
      .field("expected", conflict.expected)
      .field("actual", conflict.actual)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const Package& package) {
  return DebugStruct(os, "Package")
      .field("id", package.id)
      .field("recipient_id", package.recipient_id)
      .field("status", package.status)
      .field("latest_note", package.latest_note)
      .field("values", package.values)
      .field("version", package.version)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const CatalogItem& item) {
  return DebugStruct(os, "CatalogItem")
      .field("id", item.id)
      .field("package_id", item.package_id)
      .field("display_name", item.display_name)
      .field("ownership_mode", item.ownership_mode)
      .field("image_url", item.image_url)
      .field("is_active", item.is_active)
      .field("version", item.version)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const Recipient& recipient) {
  return DebugStruct(os, "Recipient")
      .field("id", recipient.id)
      .field("text_1", recipient.text_1)
      .field("text_2", recipient.text_2)
      .field("text_3", recipient.text_3)
      .field("name", recipient.name)
      .field("text_4", recipient.text_4)
      .field("tags", recipient.tags)
      .field("flagged_text", recipient.flagged_text)
      .field("optional_text", recipient.optional_text)
      .field("version", recipient.version)
      .field("text_5", recipient.text_5)
      .field("text_6", recipient.text_6)
      .field("text_7", recipient.text_7)
      .field("list_1", recipient.list_1)
      .field("list_2", recipient.list_2)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const RecipientDetail& detail) {
  return DebugStruct(os, "RecipientDetail")
      .field("recipient", detail.recipient)
      .field("packages", detail.packages)
      .field("items", detail.items)
      .finish();
}

}  // namespace tovarix::db::repository
