#include "tovarix/api/items.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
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

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Whether reading `text` from its start as UTF-8 passes position `at` between two code points, or
// between ill-formed parts, each of which ICU reads as one U+FFFD. A sequence has at most three
// continuation bytes, so a continuation byte with three more before it belongs to none. May
// answer false near the start of the text where the answer is true.
bool is_boundary(std::string_view text, std::size_t at) {
  if (at == 0 || at >= text.size() || !is_continuation_byte(text[at])) return true;
  return at >= 3 && is_continuation_byte(text[at - 1]) && is_continuation_byte(text[at - 2]) &&
         is_continuation_byte(text[at - 3]);
}

// U8_NEXT gives a negative code point for an ill-formed sequence, which ICU reads as U+FFFD:
// neither cased nor case-ignorable.
bool is_case_ignorable(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE); }
bool is_cased(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_CASED); }

// Whether the first code point at or after a position that is not case-ignorable is a cased
// letter, for positions that only grow. A run of case-ignorable characters is scanned once even
// when many positions fall inside it.
class CasedLetterAhead {
 public:
  explicit CasedLetterAhead(std::string_view text) : text_(text) {}

  bool at(std::size_t from) {
    if (scanned_ && from <= stop_) return cased_;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text_.data());
    scanned_ = true;
    cased_ = false;
    stop_ = text_.size();
    for (std::size_t i = from; i < text_.size();) {
      const std::size_t here = i;
      UChar32 c = 0;
      U8_NEXT(bytes, i, text_.size(), c);
      if (!is_case_ignorable(c)) {
        stop_ = here;
        cased_ = is_cased(c);
        break;
      }
    }
    return cased_;
  }

 private:
  std::string_view text_;
  bool scanned_ = false;
  std::size_t stop_ = 0;  // where the code point that settled the last answer starts
  bool cased_ = false;
};

// Whether the last code point of `text` that is not case-ignorable is a cased letter, or
// `otherwise` when every code point is case-ignorable. Reads backwards, a few bytes at a time,
// and so stops at the first letter or other character before the end.
bool cased_letter_ends(std::string_view text, bool otherwise) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t end = text.size(); end > 0;) {
    std::size_t start = end - 1;
    while (!is_boundary(text, start)) --start;
    // At most one lead byte and three continuation bytes: at most four code points.
    UChar32 code_points[4];
    int count = 0;
    for (std::size_t i = start; i < end; ++count) {
      U8_NEXT(bytes, i, end, code_points[count]);
    }
    while (count > 0) {
      const UChar32 c = code_points[--count];
      if (!is_case_ignorable(c)) return is_cased(c);
    }
    end = start;
  }
  return otherwise;
}

// Where the piece that starts at `start` ends: at most `max_piece_bytes` (4 or more) later, and
// on a boundary, so that no code point and no ill-formed part is split.
std::size_t piece_end(std::string_view text, std::size_t start, std::size_t max_piece_bytes) {
  std::size_t end = start + max_piece_bytes;
  if (end >= text.size()) return text.size();
  while (!is_boundary(text, end)) --end;
  return end;
}

// One pass of ICU over a text short enough for its 32-bit lengths.
std::string lower_case_piece(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  if (!unicode.isBogus()) unicode.toLower(icu::Locale::getRoot());
  std::string lowered;
  if (!unicode.isBogus()) unicode.toUTF8String(lowered);
  // ICU fails only when it cannot allocate, and then leaves a bogus or empty text. An empty
  // result would match every name, so the failure ends the process like any failed allocation.
  if (unicode.isBogus() || (lowered.empty() && !unicode.isEmpty())) {
    fatal("cannot lower-case a text: out of memory");
  }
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
  const std::string lowered_query = detail::lower_case(query);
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
  return detail::lower_case(item.display_name).find(lowered_query) != std::string::npos;
}

CatalogEntry to_catalog_entry(CatalogItem item) {
  std::optional<std::string> product_id;
  if (const std::string* linked = item.ownership_mode.shopify_product_id()) product_id = *linked;
  return CatalogEntry{std::move(item.id), std::move(item.display_name), std::move(item.image_url),
                      std::move(product_id)};
}

namespace detail {

std::string lower_case(std::string_view text, std::size_t max_piece_bytes) {
  if (text.size() <= max_piece_bytes) return lower_case_piece(text);
  max_piece_bytes = std::max<std::size_t>(max_piece_bytes, 4);
  std::string lowered;
  lowered.reserve(text.size());
  bool cased_before = false;
  CasedLetterAhead cased_ahead(text);
  std::string framed;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = piece_end(text, start, max_piece_bytes);
    const std::string_view piece = text.substr(start, end - start);
    const bool cased_after = cased_ahead.at(end);
    // Only a capital sigma maps by its context: final where a cased letter precedes it and none
    // follows, looking past case-ignorable characters, however far. So the piece is mapped
    // between stand-ins for what lies beyond its edges: "a", a cased letter, where the whole text
    // has one there, nothing where it has none. "a" maps to itself, so the stand-ins come out as
    // the first and last byte.
    framed.clear();
    if (cased_before) framed += 'a';
    framed += piece;
    if (cased_after) framed += 'a';
    const std::string piece_lowered = lower_case_piece(framed);
    const std::size_t skip_front = cased_before ? 1 : 0;
    const std::size_t skip_back = cased_after ? 1 : 0;
    lowered.append(piece_lowered, skip_front, piece_lowered.size() - skip_front - skip_back);
    cased_before = cased_letter_ends(piece, cased_before);
    start = end;
  }
  return lowered;
}

ApiError item_conflict(std::string_view item_id, const VersionConflict& conflict) {
  return conflict_error("item", item_id, conflict);
}

ApiError package_conflict(std::string_view package_id, const VersionConflict& conflict) {
  return conflict_error("package", package_id, conflict);
}

}  // namespace detail

}  // namespace tovarix::api::items
