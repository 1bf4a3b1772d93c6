// The vocabulary that every secret back end and the credential loader share: secret references,
// the one back-end error type `SecretStoreError`, the `SecretStore` interface, and the request
// `CredentialConfig` with its validation.
//
// Everything here is a plain value or a pure function: values may be moved or copied between
// threads freely, and validation and the printed forms touch nothing shared.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "tovarix/util/result.h"

namespace tovarix::secrets {

// A secret reference is a text that begins with one of these prefixes. The whole text, prefix
// included, is the key under which every back end holds the secret; the prefix chooses no back end.
inline constexpr std::string_view kWincredPrefix = "wincred:";
inline constexpr std::string_view kEncfilePrefix = "encfile:";

// True when `secret_ref` begins with "wincred:" or "encfile:", compared byte for byte (so the
// test is case-sensitive and does not trim).
[[nodiscard]] bool secret_ref_has_prefix(std::string_view secret_ref) noexcept;

// The class of a back end's failure. The loader falls back to the encrypted store only on
// `BackendUnavailable`; every other kind is final.
enum class SecretStoreErrorKind : std::uint8_t {
  Missing,
  BackendUnavailable,
  InvalidReference,
  WriteFailed,
};

// The kind's fixed text, used in the printed form: "missing", "backend_unavailable",
// "invalid_reference" or "write_failed".
[[nodiscard]] std::string_view as_str(SecretStoreErrorKind kind) noexcept;

// Debug form: the variant name, e.g. "BackendUnavailable".
std::ostream& operator<<(std::ostream& os, SecretStoreErrorKind kind);

// The one error type of every secret back end. It owns its message.
// Printed form (fmt): "{kind text}: {message}", e.g. "missing: fallback secret not found: x".
struct SecretStoreError {
  SecretStoreErrorKind kind;
  std::string message;

  bool operator==(const SecretStoreError&) const = default;
};

// Debug form: SecretStoreError { kind: Missing, message: "..." }, the message quoted with escapes.
std::ostream& operator<<(std::ostream& os, const SecretStoreError& error);

// A secret back end, bound at compile time. `get` reads only and may run in several threads at
// once; `set` changes the store and needs exclusive access, which the caller provides.
//   get(reference): the secret held under exactly that reference, or the back end's error.
//   set(reference, secret): holds the secret under that reference, replacing any earlier one.
template <class Store>
concept SecretStore = requires(const Store& reader, Store& writer, std::string_view reference,
                               std::string_view secret) {
  { reader.get(reference) } -> std::same_as<Result<std::string, SecretStoreError>>;
  { writer.set(reference, secret) } -> std::same_as<Result<void, SecretStoreError>>;
};

// Why a request failed validation: the offending field of CredentialConfig ("secret_ref" or
// "client_id") and what is wrong with it.
struct ValidationError {
  std::string_view field;  // always one of the literals above
  std::string message;

  bool operator==(const ValidationError&) const = default;
};

// Debug form: ValidationError { field: "secret_ref", message: "..." }.
std::ostream& operator<<(std::ostream& os, const ValidationError& error);

// What the credential loader is asked to load.
struct CredentialConfig {
  bool client_id_optional = false;  // true waives the client_id rule, and does nothing else
  std::optional<std::string> client_id;
  std::optional<std::string> extra_text;  // read by no operation here
  std::string secret_ref;

  // Nothing when the request is valid, else the first failing rule's error: a `secret_ref` that
  // is empty after trimming Unicode White_Space, then one without a known prefix, then (unless
  // waived) a `client_id` that is absent or empty after trimming. Changes nothing. Needs ICU,
  // so the Windows build, which has no ICU, leaves it out.
  [[nodiscard]] Result<void, ValidationError> validate() const;

  bool operator==(const CredentialConfig&) const = default;
};

}  // namespace tovarix::secrets

template <>
struct fmt::formatter<tovarix::secrets::SecretStoreError> : fmt::formatter<std::string_view> {
  auto format(const tovarix::secrets::SecretStoreError& error, format_context& ctx) const
      -> decltype(ctx.out());
};
