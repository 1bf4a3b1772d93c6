/*
 * Table checks of CredentialLoader::load that compare the whole result text with the expected
 * secret or error message. CountingStore wraps the mock OS store, records each reference it is
 * asked for, and can fail with a chosen SecretStoreError. The fallback is a real
 * EncryptedFallbackStore. The cases show that the reference and client id are validated before any
 * store is asked, and that the OS store is asked once with the reference untrimmed. The fallback
 * is used only when the OS store reports BackendUnavailable. A secret with a null byte and
 * non-UTF-8 bytes comes back unchanged from both stores.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/mock_windows_store.h"
#include "support/test_keys.h"
#include "tovarix/bootstrap/credential_loader.h"
#include "tovarix/secrets/secrets.h"
#include "tovarix/security/encrypted_fallback_store.h"

namespace tovarix::bootstrap {
namespace {

using secrets::CredentialConfig;
using secrets::SecretStoreError;
using secrets::SecretStoreErrorKind;
using security::EncryptedFallbackStore;
using support::MockWindowsStore;

// The mock OS store, counting its gets; it can also be made to fail with a chosen error.
struct CountingStore {
  MockWindowsStore mock{true};
  std::optional<SecretStoreError> failure;
  // The vector is mutable because get is const but still records each reference it is asked for.
  mutable std::vector<std::string> asked;

  [[nodiscard]] Result<std::string, SecretStoreError> get(std::string_view secret_ref) const {
    asked.emplace_back(secret_ref);
    // The reference is recorded before the injected failure is returned, so a failing call still
    // counts as asked.
    if (failure) return fail(*failure);
    return mock.get(secret_ref);
  }
  [[nodiscard]] Result<void, SecretStoreError> set(std::string_view secret_ref,
                                                   std::string_view secret) {
    return mock.set(secret_ref, secret);
  }
};

using Entries = std::vector<std::pair<std::string, std::string>>;

// Folding success and error into one string lets EXPECT_EQ compare both kinds of outcome and print
// either one on a mismatch.
std::string outcome(const Result<std::string, std::string>& result) {
  return result ? "secret " + *result : "error " + result.error();
}

CredentialConfig request(std::string secret_ref) {
  // The client id "client" is non-blank, so requests built here pass that check, and only the
  // secret reference varies.
  return {false, "client", std::nullopt, std::move(secret_ref)};
}

TEST(CredentialLoaderLoad, each_outcome_with_its_whole_message) {
  struct Case {
    const char* name;
    CredentialConfig config;
    bool windows_available;
    Entries windows_holds;
    Entries fallback_holds;
    Result<std::string, std::string> expected;
    bool windows_asked;
  };
  const std::string oauth = "wincred:github/oauth";
  const std::string shop = "encfile:shopify/token";
  // A Missing answer from an available OS store ends the load with an error. Trailing blanks are
  // kept, so the reference with a trailing space and the one without are separate keys in both
  // stores.
  const Case cases[] = {
      {"invalid request, even with the fallback holding it",
       request("  "), false, {}, {{"  ", "fb"}},
       fail(std::string("invalid secret_ref: secret_ref is required")), false},
      {"invalid client_id",
       {false, " ", std::nullopt, oauth}, true, {{oauth, "win"}}, {},
       fail(std::string("invalid client_id: github oauth client_id is required")), false},
      {"OS store answers", request(oauth), true, {{oauth, "win"}}, {{oauth, "fb"}},
       std::string("win"), true},
      {"OS store answers an encfile: reference", request(shop), true, {{shop, "win"}},
       {{shop, "fb"}}, std::string("win"), true},
      {"OS store unavailable, fallback answers", request(shop), false, {{shop, "win"}},
       {{shop, "fb"}}, std::string("fb"), true},
      {"OS store unavailable, fallback lacks it", request(shop), false, {}, {{oauth, "fb"}},
       fail("fallback secret resolution failed for " + shop +
            ": missing: fallback secret not found: " + shop),
       true},
      {"Missing in the OS store never falls back", request(oauth), true, {}, {{oauth, "fb"}},
       fail("windows secret resolution failed for " + oauth + ": missing: missing"), true},
      {"trailing blank is looked up with the blank", request(oauth + " "), true,
       {{oauth, "win"}}, {},
       fail("windows secret resolution failed for " + oauth + " : missing: missing"), true},
      {"trailing blank in the fallback store", request(oauth + " "), false, {},
       {{oauth, "fb"}},
       fail("fallback secret resolution failed for " + oauth + " : missing: " +
            "fallback secret not found: " + oauth + " "),
       true},
      {"trailing blank held with the blank", request(oauth + " "), false, {},
       {{oauth + " ", "fb blank"}, {oauth, "fb"}}, std::string("fb blank"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountingStore windows;
    for (const auto& [secret_ref, secret] : c.windows_holds) {
      ASSERT_TRUE(windows.set(secret_ref, secret).has_value());
    }
    // Entries are stored before availability is set, so cases with an unavailable OS store can
    // still hold entries that must not be returned.
    windows.mock.available = c.windows_available;
    EncryptedFallbackStore fallback(support::kFallbackTestKey);
    for (const auto& [secret_ref, secret] : c.fallback_holds) {
      ASSERT_TRUE(fallback.set(secret_ref, secret).has_value());
    }

    const CredentialLoader loader{windows, fallback};
    // Whole messages are compared, so each store's error wording, including the nested missing:
    // text, is part of the check.
    EXPECT_EQ(outcome(loader.load(c.config)), outcome(c.expected));
    // Validation comes before any store; a valid request asks the OS store once, untrimmed.
    EXPECT_EQ(windows.asked,
              c.windows_asked ? std::vector<std::string>{c.config.secret_ref}
                              : std::vector<std::string>{});
  }
}

TEST(CredentialLoaderLoad, only_backend_unavailable_falls_back) {
  const std::string oauth = "wincred:github/oauth";
  EncryptedFallbackStore fallback(support::kFallbackTestKey);
  ASSERT_TRUE(fallback.set(oauth, "fb").has_value());
  struct Case {
    SecretStoreError failure;
    std::string expected;
  };
  // Each SecretStoreErrorKind is tried once. Only BackendUnavailable yields the fallback's secret;
  // the other kinds surface in snake case together with the store's message.
  const Case cases[] = {
      {{SecretStoreErrorKind::BackendUnavailable, "locked"}, "secret fb"},
      {{SecretStoreErrorKind::Missing, "no entry"},
       "error windows secret resolution failed for " + oauth + ": missing: no entry"},
      {{SecretStoreErrorKind::InvalidReference, "bad name"},
       "error windows secret resolution failed for " + oauth + ": invalid_reference: bad name"},
      {{SecretStoreErrorKind::WriteFailed, "disk"},
       "error windows secret resolution failed for " + oauth + ": write_failed: disk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    CountingStore windows;
    windows.failure = c.failure;
    EXPECT_EQ(outcome(CredentialLoader{windows, fallback}.load(request(oauth))), c.expected);
    // There is exactly one OS-store request per load, whichever way it fails, so the loader does
    // not retry.
    EXPECT_EQ(windows.asked.size(), 1u);
  }
}

TEST(CredentialLoaderLoad, secret_comes_back_byte_for_byte) {
  // The explicit length of 11 keeps the embedded null byte, where the const char* constructor
  // would stop.
  const std::string secret("tok\0en \xc3\xa9\xff\n", 11);
  MockWindowsStore windows(true);
  EncryptedFallbackStore fallback(support::kFallbackTestKey);
  ASSERT_TRUE(windows.set("wincred:a", secret).has_value());
  ASSERT_TRUE(fallback.set("encfile:b", secret).has_value());
  const CredentialLoader loader{windows, fallback};
  EXPECT_EQ(loader.load(request("wincred:a")).value(), secret);
  // Making the mock unavailable on the same loader sends the second load to the fallback.
  windows.available = false;
  EXPECT_EQ(loader.load(request("encfile:b")).value(), secret);
}

}  // namespace
}  // namespace tovarix::bootstrap
