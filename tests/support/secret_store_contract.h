// SecretStoreContract: what every secret back end promises through the SecretStore interface,
// as one typed suite. Each test program instantiates it once per back end, named after the back
// end, with a harness type:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(MockWindowsStore, SecretStoreContract, MockWindowsStoreHarness);
//
// A harness offers:
//   store                     the back end, a member ready for use;
//   reference(name)           a "wincred:" reference ending in `name`, the same text for the same
//                             name within one harness; a harness over a shared store makes it
//                             unique and removes what was written under it when destroyed;
//   missing(reference)        the error that `get` gives for a reference never set;
//   kMaxSecretUtf16Bytes      the largest secret by the size of its UTF-16 form, or nullopt
//                             when there is no limit; with a limit, too_large(reference, bytes)
//                             is the error that `set` gives for a secret above it;
//   kCaseVariantsCoexist      whether two references that differ only in case hold two secrets;
//                             when not, case_clash(reference, existing) is the error that `set`
//                             gives and shadowed(reference, existing) the error that `get` gives
//                             for a reference whose case variant `existing` is held.
//
// The suite runs in one thread per test apart from its concurrency test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tovarix/secrets/secrets.h"

namespace tovarix::support {

template <class Harness>
class SecretStoreContract : public testing::Test {
 protected:
  void put(std::string_view secret_ref, std::string_view secret) {
    const auto written = harness.store.set(secret_ref, secret);
    ASSERT_TRUE(written.has_value()) << written.error();
  }

  auto get(std::string_view secret_ref) const {
    return std::as_const(harness.store).get(secret_ref);
  }

  void expect_secret(std::string_view secret_ref, std::string_view secret) const {
    const auto got = get(secret_ref);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, secret);
  }

  Harness harness;
};

TYPED_TEST_SUITE_P(SecretStoreContract);

TYPED_TEST_P(SecretStoreContract, round_trips_text_exactly) {
  const std::pair<const char*, std::string> cases[] = {
      {"ascii-token", "gho_16C7e42F292c6912E7710c838347Ae178B4a"},
      {"beyond-ascii", "caf\xc3\xa9 \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x94\x91"},
      {"empty", ""},
  };
  for (const auto& [name, secret] : cases) {
    SCOPED_TRACE(name);
    const std::string secret_ref = this->harness.reference(name);
    this->put(secret_ref, secret);
    this->expect_secret(secret_ref, secret);
  }
}

TYPED_TEST_P(SecretStoreContract, set_replaces_the_earlier_secret) {
  const std::string secret_ref = this->harness.reference("github/oauth");
  this->put(secret_ref, "a long first secret, caf\xc3\xa9");
  this->put(secret_ref, "short");
  this->expect_secret(secret_ref, "short");  // nothing of the longer secret is left behind
  this->put(secret_ref, "");
  this->expect_secret(secret_ref, "");
}

TYPED_TEST_P(SecretStoreContract, get_of_a_reference_never_set_is_missing) {
  const std::string held = this->harness.reference("github/oauth");
  this->put(held, "token");
  const std::string others[] = {
      this->harness.reference("never/set"),
      this->harness.reference("github/oauth2"),
      held + " ",
      "encfile:" + held.substr(secrets::kWincredPrefix.size()),
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other);
    const auto got = this->get(other);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), this->harness.missing(other));
  }
  this->expect_secret(held, "token");
}

// Two references that differ only in case are two references. Most back ends hold a secret under
// each; the Windows credential store matches names without regard to case, so it refuses the
// second `set` rather than replace the first secret. Either way neither reference ever gives the
// other's secret, and the first secret stays as it was.
TYPED_TEST_P(SecretStoreContract, references_differing_only_in_case_stay_apart) {
  const std::string first = this->harness.reference("github/oauth");
  const std::string second = this->harness.reference("GitHub/OAuth");
  this->put(first, "first secret");

  auto got = this->get(second);
  ASSERT_FALSE(got.has_value());
  const auto written = this->harness.store.set(second, "second secret");
  if constexpr (TypeParam::kCaseVariantsCoexist) {
    EXPECT_EQ(got.error(), this->harness.missing(second));
    ASSERT_TRUE(written.has_value()) << written.error();
    this->expect_secret(second, "second secret");
  } else {
    EXPECT_EQ(got.error(), this->harness.shadowed(second, first));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), this->harness.case_clash(second, first));
    got = this->get(second);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), this->harness.shadowed(second, first));
  }
  this->expect_secret(first, "first secret");
}

TYPED_TEST_P(SecretStoreContract, secret_size_limit_at_its_edge) {
  if constexpr (TypeParam::kMaxSecretUtf16Bytes.has_value()) {
    constexpr std::size_t limit = *TypeParam::kMaxSecretUtf16Bytes;
    const auto repeat = [](std::string_view piece, std::size_t times) {
      std::string text;
      for (std::size_t i = 0; i < times; ++i) text += piece;
      return text;
    };
    // The limit counts UTF-16 bytes: two per character up to U+FFFF, four beyond.
    const std::pair<const char*, std::string> at_limit[] = {
        {"ascii", std::string(limit / 2, 'k')},
        {"three-byte-utf-8", repeat("\xe6\x97\xa5", limit / 2)},
        {"four-byte-utf-8", repeat("\xf0\x9f\x94\x91", limit / 4)},
    };
    for (const auto& [name, secret] : at_limit) {
      SCOPED_TRACE(name);
      const std::string secret_ref = this->harness.reference(name);
      this->put(secret_ref, secret);
      this->expect_secret(secret_ref, secret);
      // One character more is refused whole: nothing is cut, and the held secret stays.
      const auto written = this->harness.store.set(secret_ref, secret + "k");
      ASSERT_FALSE(written.has_value());
      EXPECT_EQ(written.error(), this->harness.too_large(secret_ref, limit + 2));
      this->expect_secret(secret_ref, secret);
    }
  } else {
    // No limit: a secret far beyond any OS store's is held whole.
    const std::string secret_ref = this->harness.reference("long");
    const std::string secret(100000, 'k');
    this->put(secret_ref, secret);
    this->expect_secret(secret_ref, secret);
  }
}

TYPED_TEST_P(SecretStoreContract, gets_run_in_parallel) {
  constexpr std::size_t kReferences = 4;
  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kGetsPerThread = 25;
  std::vector<std::pair<std::string, std::string>> held;
  for (std::size_t i = 0; i < kReferences; ++i) {
    held.emplace_back(this->harness.reference("parallel/" + std::to_string(i)),
                      "secret " + std::to_string(i) + " \xe6\x97\xa5");
    this->put(held.back().first, held.back().second);
  }
  std::atomic<std::size_t> wrong{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < kGetsPerThread; ++i) {
        const auto& [secret_ref, secret] = held[(t + i) % kReferences];
        const auto got = this->get(secret_ref);
        if (!got || *got != secret) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0u);
}

REGISTER_TYPED_TEST_SUITE_P(SecretStoreContract, round_trips_text_exactly,
                            set_replaces_the_earlier_secret,
                            get_of_a_reference_never_set_is_missing,
                            references_differing_only_in_case_stay_apart,
                            secret_size_limit_at_its_edge, gets_run_in_parallel);

}  // namespace tovarix::support
