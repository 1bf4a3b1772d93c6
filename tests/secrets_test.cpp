/*
 * Pins the text forms of secret-store errors. Each SecretStoreErrorKind has a lower-case text from
 * as_str and a separate stream form that spells its enumerator name. Formatted with fmt, a
 * SecretStoreError is the kind text, a colon, a space and the raw message. Streamed, it becomes a
 * structured record with the message quoted and escaped.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>
#include <string>

#include "tovarix/secrets/secrets.h"

namespace tovarix::secrets {
namespace {

// Renders a value through its operator<<, the debug form these tests compare against.
template <class T>
std::string debug_form(const T& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

TEST(SecretStoreErrorKind, is_one_byte_with_text_and_debug_text) {
  // Fails the build if the enum's storage grows past one byte.
  static_assert(sizeof(SecretStoreErrorKind) == 1);
  struct Case {
    SecretStoreErrorKind kind;
    std::string_view text;
    std::string_view debug;
  };
  const Case cases[] = {
      {SecretStoreErrorKind::Missing, "missing", "Missing"},
      {SecretStoreErrorKind::BackendUnavailable, "backend_unavailable", "BackendUnavailable"},
      {SecretStoreErrorKind::InvalidReference, "invalid_reference", "InvalidReference"},
      {SecretStoreErrorKind::WriteFailed, "write_failed", "WriteFailed"},
  };
  // Every kind is checked against both its as_str text and its stream form.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(as_str(c.kind), c.text);
    EXPECT_EQ(debug_form(c.kind), c.debug);
  }
}

TEST(SecretStoreError, printed_form_is_kind_text_then_message) {
  EXPECT_EQ(fmt::format("{}", SecretStoreError{SecretStoreErrorKind::BackendUnavailable,
                                               "mock unavailable"}),
            "backend_unavailable: mock unavailable");
  EXPECT_EQ(fmt::format("{}", SecretStoreError{SecretStoreErrorKind::Missing, "missing"}),
            "missing: missing");
  // The message stands as it is: no quoting, no escaping, an empty one too.
  EXPECT_EQ(fmt::format("{}", SecretStoreError{SecretStoreErrorKind::WriteFailed, "a \"b\"\n"}),
            "write_failed: a \"b\"\n");
  EXPECT_EQ(fmt::format("{}", SecretStoreError{SecretStoreErrorKind::InvalidReference, ""}),
            "invalid_reference: ");
}

// Unlike the fmt form, the stream form quotes the message and escapes its quotes, tabs and
// newlines.
TEST(SecretStoreError, debug_form_is_the_structured_record) {
  EXPECT_EQ(debug_form(SecretStoreError{SecretStoreErrorKind::Missing,
                                        "fallback secret not found: x"}),
            R"(SecretStoreError { kind: Missing, message: "fallback secret not found: x" })");
  EXPECT_EQ(debug_form(SecretStoreError{SecretStoreErrorKind::BackendUnavailable,
                                        "say \"no\"\tnow\n"}),
            R"(SecretStoreError { kind: BackendUnavailable, message: "say \"no\"\tnow\n" })");
}

}  // namespace
}  // namespace tovarix::secrets
