/*
 * Implements the reference prefix test and the printed forms of the secret-store vocabulary:
 * lowercase kind texts for the fmt form, and variant names for the stream debug forms of the kind
 * and both error types.
 */
#include "tovarix/secrets/secrets.h"

#include "tovarix/util/debug_struct.h"

namespace tovarix::secrets {

// Compares each prefix in turn; an empty reference matches neither and yields false.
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
  // A value outside the enumeration prints its number, so a kind cast from 7 gives
  // "SecretStoreErrorKind(7)".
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

}  // namespace tovarix::secrets

auto fmt::formatter<tovarix::secrets::SecretStoreError>::format(
    const tovarix::secrets::SecretStoreError& error, format_context& ctx) const
    -> decltype(ctx.out()) {
  // Builds the whole text first so the inherited string_view formatter applies any width or
  // alignment to it as one piece; kind Missing with message "x" gives "missing: x".
  const std::string text = fmt::format("{}: {}", as_str(error.kind), error.message);
  return fmt::formatter<std::string_view>::format(text, ctx);
}
