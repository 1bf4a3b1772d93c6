// MockWindowsStore: the checks' stand-in for the OS credential store. It holds secrets in the
// clear in a map and can be built unavailable, in which case every operation fails with
// BackendUnavailable. No lock: concurrent gets are fine, a set needs exclusive access.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "tovarix/secrets/secrets.h"
#include "tovarix/util/result.h"

namespace tovarix::support {

struct MockWindowsStore {
  std::map<std::string, std::string, std::less<>> secrets;
  bool available;

  // An empty store, available or not.
  explicit MockWindowsStore(bool is_available) : available(is_available) {}

  // A copy of the secret under `secret_ref`; {BackendUnavailable, "mock unavailable"} when the
  // store is unavailable (before any lookup), else {Missing, "missing"} when nothing is held.
  [[nodiscard]] Result<std::string, secrets::SecretStoreError> get(
      std::string_view secret_ref) const {
    if (!available) return fail(unavailable());
    const auto found = secrets.find(secret_ref);
    if (found == secrets.end()) {
      return fail(secrets::SecretStoreError{secrets::SecretStoreErrorKind::Missing, "missing"});
    }
    return found->second;
  }

  // Holds a copy of `secret` under `secret_ref`, replacing an earlier one;
  // {BackendUnavailable, "mock unavailable"} when the store is unavailable.
  [[nodiscard]] Result<void, secrets::SecretStoreError> set(std::string_view secret_ref,
                                                            std::string_view secret) {
    if (!available) return fail(unavailable());
    secrets.insert_or_assign(std::string(secret_ref), std::string(secret));
    return {};
  }

 private:
  static secrets::SecretStoreError unavailable() {
    return {secrets::SecretStoreErrorKind::BackendUnavailable, "mock unavailable"};
  }
};

static_assert(secrets::SecretStore<MockWindowsStore>);

}  // namespace tovarix::support
