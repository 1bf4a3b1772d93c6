// CredentialLoader: turns a credential request into the secret that it names. It asks the OS
// credential store first, for every reference, and the encrypted fallback store only when the
// OS store reports itself unavailable. Every failure comes back as one message text.
//
// The loader owns neither store and must not outlive either; it keeps no state between loads.
// A load needs only shared access, so loads may run in several threads at once as long as no
// `set` runs on either store meanwhile. The loader adds no lock.
#pragma once

#include <string>
#include <utility>

#include <fmt/format.h>

#include "tovarix/secrets/secrets.h"
#include "tovarix/security/encrypted_fallback_store.h"
#include "tovarix/util/result.h"

namespace tovarix::bootstrap {

// `WindowsStore` is the OS credential store, or anything else that offers the same interface.
// Built directly from the two references: CredentialLoader{windows_store, fallback_store}.
template <secrets::SecretStore WindowsStore>
struct CredentialLoader {
  const WindowsStore& windows_store;
  const security::EncryptedFallbackStore& fallback_store;

  // The secret named by `config.secret_ref`, unchanged, or one of these messages:
  //   "invalid {field}: {message}" when validation fails (no store is asked);
  //   "windows secret resolution failed for {ref}: {error}" when the OS store fails with any
  //   kind but BackendUnavailable; "fallback secret resolution failed for {ref}: {error}" when
  //   it is unavailable and the fallback store fails. Calls only `get`, each store at most once.
  [[nodiscard]] Result<std::string, std::string> load(
      const secrets::CredentialConfig& config) const {
    if (auto valid = config.validate(); !valid) {
      return fail(fmt::format("invalid {}: {}", valid.error().field, valid.error().message));
    }
    // The whole reference, untrimmed: the prefix does not choose the back end.
    auto from_windows = windows_store.get(config.secret_ref);
    if (from_windows) return std::move(*from_windows);
    if (from_windows.error().kind != secrets::SecretStoreErrorKind::BackendUnavailable) {
      return fail(fmt::format("windows secret resolution failed for {}: {}", config.secret_ref,
                              from_windows.error()));
    }
    auto from_fallback = fallback_store.get(config.secret_ref);
    if (from_fallback) return std::move(*from_fallback);
    return fail(fmt::format("fallback secret resolution failed for {}: {}", config.secret_ref,
                            from_fallback.error()));
  }
};

template <class WindowsStore>
CredentialLoader(const WindowsStore&, const security::EncryptedFallbackStore&)
    -> CredentialLoader<WindowsStore>;

}  // namespace tovarix::bootstrap
