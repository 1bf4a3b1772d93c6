#include "tovarix/api/items.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <limits>
#include <utility>

#include "tovarix/util/debug_quote.h"
#include "tovarix/util/debug_struct.h"
#include "tovarix/util/fatal.h"
#include "tovarix/util/os_random.h"

namespace tovarix::api::items {
namespace {

using db::repository::OwnershipMode;

// A random version-4 UUID (RFC 9562) in its canonical lower-case 36-character form.
std::string new_uuid_v4() {
  unsigned char bytes[16];
  os_random_bytes(bytes, sizeof bytes);
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 10
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

// The Unicode default lower-case mapping of the whole text: one character may become several
// (U+0130 gives "i" and U+0307), and a capital sigma becomes final or medial by its context.
std::string lower_case(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    fatal("text too long to lower-case");
  }
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string lowered;
  unicode.toUTF8String(lowered);
  return lowered;
}

ApiError conflict_error(std::string_view what, std::string_view id,
                        const VersionConflict& conflict) {
  return ApiError{ApiError::Kind::Conflict,
                  fmt::format("{} {} version conflict: expected {} got {}", what, id,
                              conflict.expected, conflict.actual)};
}

}  // namespace

std::ostream& operator<<(std::ostream& os, ApiError::Kind kind) {
  switch (kind) {
    case ApiError::Kind::NotFound: return os << "NotFound";
    case ApiError::Kind::Conflict: return os << "Conflict";
    case ApiError::Kind::Unavailable: return os << "Unavailable";
  }
  return os << "ApiError::Kind(" << static_cast<int>(kind) << ")";
}

std::ostream& operator<<(std::ostream& os, const ApiError& error) {
  return os << error.kind << '(' << debug_quote(error.message) << ')';
}

std::ostream& operator<<(std::ostream& os, const CatalogEntry& entry) {
  return DebugStruct(os, "CatalogEntry")
      .field("id", entry.id)
      .field("display_name", entry.display_name)
      .field("image_url", entry.image_url)
      .field("shopify_product_id", entry.shopify_product_id)
      .finish();
}

Result<std::string, ApiError> add_item(Repository& repo, std::string_view package_id,
                                       std::string_view display_name,
                                       std::optional<std::string> image_url,
                                       std::optional<std::string> shopify_product_id) {
  std::string id = new_uuid_v4();
  OwnershipMode mode =
      shopify_product_id
          ? OwnershipMode(OwnershipMode::ShopifyLinked{std::move(*shopify_product_id)})
          : OwnershipMode(OwnershipMode::ManualOverride{});
  CatalogItem item{id,
                   std::string(package_id),
                   std::string(display_name),
                   std::move(mode),
                   std::move(image_url),
                   true,
                   0};
  // No item holds a fresh random id, so this first save cannot be refused.
  static_cast<void>(repo.upsert_item(std::move(item), 0));
  return id;
}

Result<void, ApiError> rename_item(Repository& repo, std::string_view item_id,
                                   std::string_view new_display_name) {
  std::optional<CatalogItem> item = repo.get_item(item_id);
  if (!item) return fail(item_not_found(item_id));
  const std::int64_t read_version = item->version;
  item->display_name = std::string(new_display_name);
  const auto saved = repo.upsert_item(std::move(*item), read_version);
  if (!saved) return fail(detail::item_conflict(item_id, saved.error()));
  return {};
}

Result<void, ApiError> save_package_note(Repository& repo, std::string_view package_id,
                                         std::string note) {
  std::optional<db::repository::Package> package = repo.get_package(package_id);
  if (!package) return fail(package_not_found(package_id));
  const std::int64_t read_version = package->version;
  package->latest_note = std::move(note);
  const auto saved = repo.upsert_package(std::move(*package), read_version);
  if (!saved) return fail(detail::package_conflict(package_id, saved.error()));
  return {};
}

Result<void, ApiError> remove_item(Repository& repo, std::string_view item_id) {
  if (!repo.deactivate_item(item_id)) return fail(item_not_found(item_id));
  return {};
}

std::vector<CatalogEntry> search_item_catalog(const Repository& repo, std::string_view query) {
  const std::string lowered_query = lower_case(query);
  std::vector<CatalogEntry> entries;
  for (CatalogItem& item : repo.list_active_items()) {
    if (matches_query(item, lowered_query)) entries.push_back(to_catalog_entry(std::move(item)));
  }
  return entries;
}

ApiError item_not_found(std::string_view item_id) {
  return ApiError{ApiError::Kind::NotFound, fmt::format("item {} not found", item_id)};
}

ApiError package_not_found(std::string_view package_id) {
  return ApiError{ApiError::Kind::NotFound, fmt::format("package {} not found", package_id)};
}

bool matches_query(const CatalogItem& item, std::string_view lowered_query) {
  return lower_case(item.display_name).find(lowered_query) != std::string::npos;
}

CatalogEntry to_catalog_entry(CatalogItem item) {
  std::optional<std::string> product_id;
  if (const std::string* linked = item.ownership_mode.shopify_product_id()) product_id = *linked;
  return CatalogEntry{std::move(item.id), std::move(item.display_name), std::move(item.image_url),
                      std::move(product_id)};
}

namespace detail {

ApiError item_conflict(std::string_view item_id, const VersionConflict& conflict) {
  return conflict_error("item", item_id, conflict);
}

ApiError package_conflict(std::string_view package_id, const VersionConflict& conflict) {
  return conflict_error("package", package_id, conflict);
}

}  // namespace detail

}  // namespace tovarix::api::items
