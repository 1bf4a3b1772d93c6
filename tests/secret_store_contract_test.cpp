// The secret-store contract over the back ends of the Linux build: the checks' mock of the OS
// store and the encrypted fallback store.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/mock_windows_store.h"
#include "support/secret_store_contract.h"
#include "support/test_keys.h"
#include "tovarix/secrets/secrets.h"
#include "tovarix/security/encrypted_fallback_store.h"

// Outside an anonymous namespace, so the harness names in the test names stay short.
namespace tovarix::support {

using secrets::SecretStoreError;
using secrets::SecretStoreErrorKind;

// Both stores are private to the harness, so a plain reference is unique enough.
struct InMemoryReferences {
  static constexpr std::optional<std::size_t> kMaxSecretUtf16Bytes = std::nullopt;
  static constexpr bool kCaseVariantsCoexist = true;

  static std::string reference(std::string_view name) {
    return std::string(secrets::kWincredPrefix) + "contract/" + std::string(name);
  }
};

struct MockWindowsStoreHarness : InMemoryReferences {
  MockWindowsStore store{true};

  static SecretStoreError missing(std::string_view) {
    return {SecretStoreErrorKind::Missing, "missing"};
  }
};

struct EncryptedFallbackStoreHarness : InMemoryReferences {
  security::EncryptedFallbackStore store{kFallbackTestKey};

  static SecretStoreError missing(std::string_view secret_ref) {
    return {SecretStoreErrorKind::Missing,
            "fallback secret not found: " + std::string(secret_ref)};
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(MockWindowsStore, SecretStoreContract, MockWindowsStoreHarness);
INSTANTIATE_TYPED_TEST_SUITE_P(EncryptedFallbackStore, SecretStoreContract,
                               EncryptedFallbackStoreHarness);

}  // namespace tovarix::support
