#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tovarix/secrets/secrets.h"

namespace tovarix::secrets {
namespace {

TEST(CredentialConfigValidate, applies_the_rules_in_order) {
  const ValidationError required{"secret_ref", "secret_ref is required"};
  const ValidationError no_prefix{"secret_ref", "secret_ref must start with wincred: or encfile:"};
  const ValidationError no_client{"client_id", "github oauth client_id is required"};
  struct Case {
    const char* name;
    CredentialConfig config;
    std::optional<ValidationError> expected;  // none: valid
  };
  const auto ref = [](std::string secret_ref) {
    return CredentialConfig{true, std::nullopt, std::nullopt, std::move(secret_ref)};
  };
  const auto client = [](std::optional<std::string> client_id) {
    return CredentialConfig{false, std::move(client_id), std::nullopt, "wincred:github/oauth"};
  };
  const Case cases[] = {
      {"the first check's request", {false, "client", std::nullopt, "wincred:github/oauth"}, {}},
      {"the second check's request", ref("encfile:shopify/token"), {}},
      {"empty", ref(""), required},
      {"blanks only", ref("   "), required},
      {"tabs and line breaks", ref("\t\n\v\f\r \n"), required},
      {"U+0085 U+00A0 U+1680", ref("\xc2\x85\xc2\xa0\xe1\x9a\x80"), required},
      {"U+2003 U+2028 U+2029", ref("\xe2\x80\x83\xe2\x80\xa8\xe2\x80\xa9"), required},
      {"U+202F U+205F U+3000", ref("\xe2\x80\xaf\xe2\x81\x9f\xe3\x80\x80"), required},
      // Not White_Space, though some libraries treat them as blanks: they reach the prefix rule.
      {"U+200B zero width space", ref("\xe2\x80\x8b"), no_prefix},
      {"U+FEFF byte order mark", ref("\xef\xbb\xbf"), no_prefix},
      {"U+001C file separator", ref("\x1c"), no_prefix},
      // Bytes that are not UTF-8 count as text, never as white space.
      {"a lone continuation byte", ref("\x80"), no_prefix},
      {"a truncated U+3000", ref(" \xe3\x80"), no_prefix},
      {"an invalid byte among blanks", ref(" \xff "), no_prefix},
      {"invalid bytes after the prefix", ref("wincred:\xff\xfe"), {}},
      {"leading blank", ref(" wincred:github/oauth"), no_prefix},
      {"leading U+3000", ref("\xe3\x80\x80wincred:github/oauth"), no_prefix},
      {"trailing blank", ref("wincred:github/oauth "), {}},
      {"wincred: alone", ref("wincred:"), {}},
      {"encfile: alone", ref("encfile:"), {}},
      {"capitals", ref("WINCRED:github/oauth"), no_prefix},
      {"one capital", ref("Encfile:shopify/token"), no_prefix},
      {"missing colon", ref("encfile/shopify/token"), no_prefix},
      {"prefix without colon", ref("encfile"), no_prefix},
      {"other prefix", ref("file:shopify/token"), no_prefix},
      {"client_id absent", client(std::nullopt), no_client},
      {"client_id empty", client(""), no_client},
      {"client_id blanks", client(" \t "), no_client},
      {"client_id U+3000", client("\xe3\x80\x80"), no_client},
      {"client_id padded", client(" client "), {}},
      {"client_id waived, absent", ref("wincred:github/oauth"), {}},
      {"client_id waived, blank", {true, " ", std::nullopt, "wincred:github/oauth"}, {}},
      {"empty ref before absent client_id", {false, std::nullopt, std::nullopt, " "}, required},
      {"no prefix before absent client_id", {false, std::nullopt, std::nullopt, "x"}, no_prefix},
      {"extra_text on a valid request", {false, "client", "  ", "wincred:github/oauth"}, {}},
      {"extra_text on an invalid request", {false, std::nullopt, "client", "encfile:x"}, no_client},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CredentialConfig before = c.config;
    const auto result = c.config.validate();
    if (c.expected) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *c.expected);
    } else {
      EXPECT_TRUE(result.has_value()) << result.error();
    }
    EXPECT_EQ(c.config, before);
  }
}

}  // namespace
}  // namespace tovarix::secrets
