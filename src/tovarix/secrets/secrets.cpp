#include "tovarix/secrets/secrets.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>

#include "tovarix/util/debug_struct.h"

namespace tovarix::secrets {
namespace {

// Trimming White_Space from both ends leaves nothing exactly when every character is
// White_Space, which is all that validation asks of a trim. A byte that is not valid UTF-8
// decodes to a negative value and counts as not white space.
bool is_blank(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t length = text.size();
  std::size_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

}  // namespace

bool secret_ref_has_prefix(std::string_view secret_ref) noexcept {
  return secret_ref.starts_with(kWincredPrefix) || secret_ref.starts_with(kEncfilePrefix);
}

std::string_view as_str(SecretStoreErrorKind kind) noexcept {
  switch (kind) {
    case SecretStoreErrorKind::Missing: return "missing";
    case SecretStoreErrorKind::BackendUnavailable: return "backend_unavailable";
    case SecretStoreErrorKind::InvalidReference: return "invalid_reference";
    case SecretStoreErrorKind::WriteFailed: return "write_failed";
  }
  return "unknown";  // only a value cast from outside the enumeration
}

std::ostream& operator<<(std::ostream& os, SecretStoreErrorKind kind) {
  switch (kind) {
    case SecretStoreErrorKind::Missing: return os << "Missing";
    case SecretStoreErrorKind::BackendUnavailable: return os << "BackendUnavailable";
    case SecretStoreErrorKind::InvalidReference: return os << "InvalidReference";
    case SecretStoreErrorKind::WriteFailed: return os << "WriteFailed";
  }
  return os << "SecretStoreErrorKind(" << static_cast<int>(kind) << ")";
}

std::ostream& operator<<(std::ostream& os, const SecretStoreError& error) {
  return DebugStruct(os, "SecretStoreError")
      .field("kind", error.kind)
      .field("message", error.message)
      .finish();
}

std::ostream& operator<<(std::ostream& os, const ValidationError& error) {
  return DebugStruct(os, "ValidationError")
      .field("field", std::string(error.field))
      .field("message", error.message)
      .finish();
}

Result<void, ValidationError> CredentialConfig::validate() const {
  // Trimming serves only these emptiness tests: the prefix test and every later use of the
  // reference see the text exactly as the caller gave it.
  if (is_blank(secret_ref)) {
    return fail(ValidationError{"secret_ref", "secret_ref is required"});
  }
  if (!secret_ref_has_prefix(secret_ref)) {
    return fail(ValidationError{"secret_ref", "secret_ref must start with wincred: or encfile:"});
  }
  if (!client_id_optional && is_blank(client_id ? std::string_view(*client_id) : std::string_view())) {
    return fail(ValidationError{"client_id", "github oauth client_id is required"});
  }
  return {};
}

}  // namespace tovarix::secrets

auto fmt::formatter<tovarix::secrets::SecretStoreError>::format(
    const tovarix::secrets::SecretStoreError& error, format_context& ctx) const
    -> decltype(ctx.out()) {
  const std::string text = fmt::format("{}: {}", as_str(error.kind), error.message);
  return fmt::formatter<std::string_view>::format(text, ctx);
}
