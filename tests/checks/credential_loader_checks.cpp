// Named checks of the credential loader: an OS store mock beside a real encrypted fallback store.
#include <gtest/gtest.h>

#include <optional>

#include "support/mock_windows_store.h"
#include "support/test_keys.h"
#include "tovarix/bootstrap/credential_loader.h"
#include "tovarix/secrets/secrets.h"
#include "tovarix/security/encrypted_fallback_store.h"

namespace tovarix {
namespace {

using bootstrap::CredentialLoader;
using secrets::CredentialConfig;
using security::EncryptedFallbackStore;
using support::MockWindowsStore;

// Both stores hold the same reference with different secrets, so getting the OS store's value
// shows that the loader asked it first and stopped there.
TEST(CredentialLoader, credential_loader_prefers_windows_store) {
  MockWindowsStore windows(true);
  EncryptedFallbackStore fallback(support::kFallbackTestKey);
  ASSERT_TRUE(windows.set("wincred:github/oauth", "gho_windows_token").has_value())
      << "windows set";
  ASSERT_TRUE(fallback.set("wincred:github/oauth", "gho_fallback_token").has_value())
      << "fallback set";

  // The last field is the reference that is looked up; a wincred: reference is used here and an
  // encfile: one in the next check, but the table cases in credential_loader_test show that
  // availability, not the prefix, picks the store.
  const CredentialConfig config{false, "client", std::nullopt, "wincred:github/oauth"};
  const auto loaded = CredentialLoader{windows, fallback}.load(config);
  ASSERT_TRUE(loaded.has_value()) << "loads from windows";
  EXPECT_EQ(*loaded, "gho_windows_token");
}

TEST(CredentialLoader, credential_loader_uses_fallback_when_windows_unavailable) {
  // An unavailable mock makes the loader turn to the fallback, which is the only store holding the
  // reference here.
  const MockWindowsStore windows(false);
  EncryptedFallbackStore fallback(support::kFallbackTestKey);
  ASSERT_TRUE(fallback.set("encfile:shopify/token", "shpat_fallback_token").has_value())
      << "fallback set";

  const CredentialConfig config{true, std::nullopt, std::nullopt, "encfile:shopify/token"};
  const auto loaded = CredentialLoader{windows, fallback}.load(config);
  ASSERT_TRUE(loaded.has_value()) << "loads from fallback";
  EXPECT_EQ(*loaded, "shpat_fallback_token");
}

}  // namespace
}  // namespace tovarix
