// The Windows credential store, run for real (under Wine here): the secret-store contract, and
// what only this back end does: the credential manager's text form, and each of its errors.
//
// Every test program of the build shares one credential store (ctest runs them side by side in
// one Wine prefix), so each test names its credentials uniquely and deletes them at its end.
#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "support/import_hook.h"
#include "support/secret_store_contract.h"
#include "tovarix/secrets/secrets.h"
#include "tovarix/security/windows_credential_store.h"
#include "tovarix/util/utf.h"

namespace tovarix::security {

// The mapping of system error codes, which no test can make the system return on demand.
struct WindowsCredentialStoreTestPeer {
  static secrets::SecretStoreError error(bool write, std::string_view secret_ref,
                                         unsigned long code) {
    return WindowsCredentialStore::system_error(
        write ? WindowsCredentialStore::Access::Write : WindowsCredentialStore::Access::Read,
        secret_ref, code);
  }
};

}  // namespace tovarix::security

// Outside an anonymous namespace, so the harness name in the test names stays short.
namespace tovarix::support {

using secrets::SecretStoreError;
using secrets::SecretStoreErrorKind;
using security::WindowsCredentialStore;

std::wstring wide(std::string_view utf8) {
  std::wstring text(utf16_length(utf8).value(), L'\0');
  utf8_to_utf16(utf8, text.data());
  return text;
}

// References unique to one object, each credential written under them deleted when it is
// dropped. Unique across processes (the process id) and across runs (the clock), so neither a
// test running beside this one nor one that crashed earlier and left credentials behind meets
// these names.
class TestCredentials {
 public:
  TestCredentials()
      : tag_(fmt::format("wincred:tovarix-test/{}-{}-{}/", GetCurrentProcessId(),
                         std::chrono::steady_clock::now().time_since_epoch().count(),
                         ++instances_)) {}

  ~TestCredentials() {
    for (const auto& secret_ref : handed_out_) {
      CredDeleteW(wide(secret_ref).c_str(), CRED_TYPE_GENERIC, 0);
    }
  }

  TestCredentials(const TestCredentials&) = delete;
  TestCredentials& operator=(const TestCredentials&) = delete;

  // The tag followed by `name`, which must be valid UTF-8.
  std::string reference(std::string_view name) {
    handed_out_.push_back(tag_ + std::string(name));
    return handed_out_.back();
  }

 private:
  static inline int instances_ = 0;
  std::string tag_;
  std::vector<std::string> handed_out_;
};

struct WindowsCredentialStoreHarness {
  static constexpr std::optional<std::size_t> kMaxSecretUtf16Bytes =
      WindowsCredentialStore::kMaxSecretBytes;
  static constexpr bool kCaseVariantsCoexist = false;

  TestCredentials credentials;
  WindowsCredentialStore store;

  std::string reference(std::string_view name) { return credentials.reference(name); }

  static SecretStoreError missing(std::string_view secret_ref) {
    return {SecretStoreErrorKind::Missing,
            fmt::format("windows credential not found: {}", secret_ref)};
  }
  static SecretStoreError shadowed(std::string_view secret_ref, std::string_view existing) {
    return {SecretStoreErrorKind::Missing,
            fmt::format("windows credential not found: {} (the system matched it to {})",
                        secret_ref, existing)};
  }
  static SecretStoreError too_large(std::string_view secret_ref, std::size_t utf16_bytes) {
    return {SecretStoreErrorKind::WriteFailed,
            fmt::format("windows credential write refused for {}: the secret takes {} bytes as "
                        "UTF-16, more than the limit of 2560",
                        secret_ref, utf16_bytes)};
  }
  static SecretStoreError case_clash(std::string_view secret_ref, std::string_view existing) {
    return {SecretStoreErrorKind::WriteFailed,
            fmt::format("windows credential write refused for {}: the system matched it to {}, "
                        "which is not replaced",
                        secret_ref, existing)};
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(WindowsCredentialStore, SecretStoreContract,
                               WindowsCredentialStoreHarness);

namespace {

// Wine, unlike Windows, exports its version from ntdll.
bool running_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::optional<std::wstring> text_or_nothing(const wchar_t* text) {
  if (text == nullptr) return std::nullopt;
  return std::wstring(text);
}

// What reached CredWriteW of a credential, apart from its secret.
struct WrittenCredential {
  std::wstring target_name;
  std::optional<std::wstring> user_name;
  std::optional<std::wstring> comment;

  bool operator==(const WrittenCredential&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const WrittenCredential& written) {
    return os << testing::PrintToString(written.target_name) << " user "
              << testing::PrintToString(written.user_name) << " comment "
              << testing::PrintToString(written.comment);
  }
};

// While it lives, records every credential that this program hands to CredWriteW and passes it
// on to the system. One at a time.
class CredWriteRecorder {
 public:
  CredWriteRecorder() : hook_("advapi32.dll", "CredWriteW", reinterpret_cast<void*>(&record)) {
    active_ = this;
  }
  ~CredWriteRecorder() { active_ = nullptr; }
  CredWriteRecorder(const CredWriteRecorder&) = delete;
  CredWriteRecorder& operator=(const CredWriteRecorder&) = delete;

  std::vector<WrittenCredential> writes;

 private:
  static BOOL WINAPI record(PCREDENTIALW credential, DWORD flags) {
    active_->writes.push_back({credential->TargetName, text_or_nothing(credential->UserName),
                               text_or_nothing(credential->Comment)});
    return reinterpret_cast<decltype(&CredWriteW)>(active_->hook_.original())(credential, flags);
  }

  static inline CredWriteRecorder* active_ = nullptr;
  ImportHook hook_;
};

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// UTF-16LE bytes of `text`, written out independently of the store's own conversion.
std::vector<unsigned char> utf16le(std::u16string_view text) {
  std::vector<unsigned char> bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
    bytes.push_back(static_cast<unsigned char>(unit >> 8));
  }
  return bytes;
}

// Names and secrets in both encodings, as a person might enter them in the credential manager.
struct Text {
  const char* label;
  std::string name;
  std::u16string name_utf16;
  std::string secret;
  std::u16string secret_utf16;
};
const Text kTexts[] = {
    {"ascii", "github/oauth", u"github/oauth", "gho_16C7e42F292c6912E7710c838347Ae178B4a",
     u"gho_16C7e42F292c6912E7710c838347Ae178B4a"},
    {"beyond ascii", "caf\xc3\xa9/\xe6\x97\xa5", u"caf\u00e9/\u65e5",
     "\xc3\xa9t\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x94\x91", u"\u00e9t\u00e9 \u2014 \U0001f511"},
    {"empty secret", "empty", u"empty", "", u""},
};

class WindowsCredentialStoreTest : public testing::Test {
 protected:
  struct RawCredential {
    std::wstring target_name;
    DWORD type;
    DWORD persist;
    std::vector<unsigned char> blob;
    std::optional<std::wstring> user_name;
    std::optional<std::wstring> comment;
  };

  // Writes a generic credential as the credential manager does for a person: with a user name,
  // a comment if given, and the blob exactly as given.
  void write_raw(std::string_view secret_ref, std::span<const unsigned char> blob,
                 const wchar_t* comment = nullptr) {
    std::wstring name = wide(secret_ref);
    std::wstring user = L"someone";
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = name.data();
    credential.UserName = user.data();
    credential.Comment = const_cast<wchar_t*>(comment);
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = const_cast<unsigned char*>(blob.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    ASSERT_TRUE(CredWriteW(&credential, 0)) << "CredWriteW error " << GetLastError();
  }

  std::optional<RawCredential> read_raw(std::string_view secret_ref) {
    CREDENTIALW* found = nullptr;
    if (!CredReadW(wide(secret_ref).c_str(), CRED_TYPE_GENERIC, 0, &found)) return std::nullopt;
    RawCredential raw{found->TargetName,
                      found->Type,
                      found->Persist,
                      {found->CredentialBlob, found->CredentialBlob + found->CredentialBlobSize},
                      text_or_nothing(found->UserName),
                      text_or_nothing(found->Comment)};
    CredFree(found);
    return raw;
  }

  void put(std::string_view secret_ref, std::string_view secret) {
    const auto written = store.set(secret_ref, secret);
    ASSERT_TRUE(written.has_value()) << written.error();
  }

  void expect_secret(std::string_view secret_ref, std::string_view secret) const {
    const auto got = store.get(secret_ref);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, secret);
  }

  TestCredentials credentials;
  WindowsCredentialStore store;
};

TEST_F(WindowsCredentialStoreTest, get_reads_what_the_credential_manager_wrote) {
  for (const auto& text : kTexts) {
    SCOPED_TRACE(text.label);
    const std::string secret_ref = credentials.reference(text.name);
    write_raw(secret_ref, utf16le(text.secret_utf16));
    expect_secret(secret_ref, text.secret);
  }
}

TEST_F(WindowsCredentialStoreTest, set_writes_what_the_credential_manager_shows) {
  const std::wstring tag = wide(credentials.reference(""));
  for (const auto& text : kTexts) {
    SCOPED_TRACE(text.label);
    const std::string secret_ref = credentials.reference(text.name);
    put(secret_ref, text.secret);
    const auto raw = read_raw(secret_ref);
    ASSERT_TRUE(raw.has_value()) << "CredReadW error " << GetLastError();
    EXPECT_EQ(raw->target_name, tag + std::wstring(text.name_utf16.begin(), text.name_utf16.end()));
    EXPECT_EQ(raw->type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_EQ(raw->persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
    EXPECT_EQ(raw->blob, utf16le(text.secret_utf16));
  }
}

TEST_F(WindowsCredentialStoreTest, set_keeps_what_a_person_typed_in_the_credential_manager) {
  // Windows replaces the whole credential on a write (Wine would keep the old user name), so
  // what must be checked is the credential that reaches CredWriteW.
  const std::string typed = credentials.reference("typed");
  write_raw(typed, utf16le(u"old secret"), L"typed by hand");
  const std::string fresh = credentials.reference("fresh");
  {
    CredWriteRecorder recorder;
    put(typed, "new secret");
    put(fresh, "first secret");
    const std::vector<WrittenCredential> expected = {
        {wide(typed), L"someone", L"typed by hand"},
        {wide(fresh), std::nullopt, std::nullopt},
    };
    EXPECT_EQ(recorder.writes, expected);
  }
  const auto raw = read_raw(typed);
  ASSERT_TRUE(raw.has_value()) << "CredReadW error " << GetLastError();
  EXPECT_EQ(raw->user_name, L"someone");
  EXPECT_EQ(raw->comment, L"typed by hand");
  EXPECT_EQ(raw->blob, utf16le(u"new secret"));
}

TEST_F(WindowsCredentialStoreTest, get_returns_even_a_short_secret_in_a_heap_buffer) {
  // A string holds a short text inside the object itself, and moving it into the result copies
  // the bytes and leaves them in the dead frame of `get`, which no test can search without
  // depending on the compiler's stack layout. So `get` writes every secret into a heap buffer,
  // which moves by its pointer alone; what a test can show is that the string it returns does
  // not hold its text inside itself.
  const std::string secrets[] = {"", "k", "short secret", std::string(15, 'k'),
                                 std::string(16, 'k'), "\xc3\xa9t\xc3\xa9"};
  for (const auto& secret : secrets) {
    SCOPED_TRACE(secret);
    const std::string secret_ref = credentials.reference("short/" + std::to_string(secret.size()));
    put(secret_ref, secret);
    const auto got = store.get(secret_ref);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, secret);
    const auto object = reinterpret_cast<std::uintptr_t>(&*got);
    const auto text = reinterpret_cast<std::uintptr_t>(got->data());
    EXPECT_FALSE(text >= object && text < object + sizeof(std::string)) << "held inline";
  }
}

TEST_F(WindowsCredentialStoreTest, a_credential_that_the_system_matches_under_another_name_stays) {
  // Windows matches names without regard to case; Wine matches "\" to "_" as well.
  if (!running_under_wine()) GTEST_SKIP() << "only Wine matches these two names";
  const std::string held = credentials.reference("a_b");
  const std::string other = credentials.reference("a\\b");
  put(held, "held secret");
  const auto got = store.get(other);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), WindowsCredentialStoreHarness::shadowed(other, held));
  const auto written = store.set(other, "other secret");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), WindowsCredentialStoreHarness::case_clash(other, held));
  expect_secret(held, "held secret");
}

TEST_F(WindowsCredentialStoreTest, under_wine_set_takes_references_of_up_to_247_units) {
  // Windows takes 32767; Wine's own limit is far lower, and the README states it.
  if (!running_under_wine()) GTEST_SKIP() << "Windows takes references of 32767 units";
  const std::string tag = credentials.reference("");
  const std::string longest = credentials.reference(std::string(247 - tag.size(), 'n'));
  put(longest, "secret");
  expect_secret(longest, "secret");
  const std::string too_long = credentials.reference(std::string(248 - tag.size(), 'n'));
  const auto written = store.set(too_long, "secret");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, SecretStoreErrorKind::WriteFailed);
  const std::string start = "windows credential write failed for " + too_long + ": error 1168";
  EXPECT_TRUE(written.error().message.starts_with(start)) << written.error().message;
}

TEST_F(WindowsCredentialStoreTest, invalid_references_are_refused_before_any_system_call) {
  // Were any of these passed on, the system would cut the name at its NUL or mangle it, and
  // might reach this credential instead.
  const std::string held = credentials.reference("held");
  put(held, "held secret");
  constexpr std::size_t kMax = WindowsCredentialStore::kMaxReferenceUnits;
  struct Case {
    const char* label;
    std::string secret_ref;
    std::string_view why;
  };
  const Case cases[] = {
      {"empty", "", "is empty"},
      {"NUL byte inside", held + std::string("\0tail", 5), "holds a NUL byte"},
      {"NUL byte at the end", held + std::string(1, '\0'), "holds a NUL byte"},
      {"lone continuation byte", held + "\x80", "is not valid UTF-8"},
      {"overlong form", held + "\xc0\xaf", "is not valid UTF-8"},
      {"encoded surrogate", held + "\xed\xa0\x80", "is not valid UTF-8"},
      {"cut short", held + "\xe6\x97", "is not valid UTF-8"},
      {"one unit too long", held + std::string(kMax + 1 - held.size(), 'n'),
       "is longer than 32767 UTF-16 code units"},
      {"too long by the second unit of a pair",
       held + std::string(kMax - 1 - held.size(), 'n') + "\xf0\x9f\x94\x91",
       "is longer than 32767 UTF-16 code units"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SecretStoreError expected{
        SecretStoreErrorKind::InvalidReference,
        fmt::format("windows credential reference {}: {}", c.why, c.secret_ref)};
    const auto got = store.get(c.secret_ref);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), expected);
    const auto written = store.set(c.secret_ref, "other secret");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), expected);
  }
  expect_secret(held, "held secret");
}

TEST_F(WindowsCredentialStoreTest, references_at_the_length_limit_are_looked_up) {
  const std::string tag = credentials.reference("");
  constexpr std::size_t kMax = WindowsCredentialStore::kMaxReferenceUnits;
  const std::string at_limit[] = {
      tag + std::string(kMax - tag.size(), 'n'),
      tag + std::string(kMax - 2 - tag.size(), 'n') + "\xf0\x9f\x94\x91",
  };
  for (const auto& secret_ref : at_limit) {
    const auto got = store.get(secret_ref);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), WindowsCredentialStoreHarness::missing(secret_ref));
  }
}

TEST_F(WindowsCredentialStoreTest, set_refuses_a_secret_that_is_not_utf8) {
  const std::string secret_ref = credentials.reference("github/oauth");
  put(secret_ref, "earlier");
  for (const std::string secret : {"\xff", "tok\xc3", "\xed\xa0\x80", "ok\xc0\xafok"}) {
    SCOPED_TRACE(testing::PrintToString(secret));
    const auto written = store.set(secret_ref, secret);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(),
              (SecretStoreError{SecretStoreErrorKind::WriteFailed,
                                fmt::format("windows credential write refused for {}: the "
                                            "secret is not valid UTF-8",
                                            secret_ref)}));
    expect_secret(secret_ref, "earlier");
  }
}

TEST_F(WindowsCredentialStoreTest, get_refuses_a_blob_that_is_not_utf16) {
  const std::string blobs[] = {
      std::string("a\0b", 3),              // odd length
      "\x3d\xd8",                          // a high surrogate at the end
      std::string("\x00\xdc" "a\0", 4),    // a low surrogate first
      std::string("\x3d\xd8" "a\0", 4),    // a high surrogate before a plain character
  };
  for (std::size_t i = 0; i < std::size(blobs); ++i) {
    SCOPED_TRACE(testing::PrintToString(blobs[i]));
    const std::string secret_ref = credentials.reference("blob/" + std::to_string(i));
    write_raw(secret_ref, bytes_of(blobs[i]));
    const auto got = store.get(secret_ref);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(),
              (SecretStoreError{
                  SecretStoreErrorKind::Missing,
                  fmt::format("windows credential does not hold UTF-16 text: {}", secret_ref)}));
  }
}

TEST(WindowsCredentialStoreErrors, system_errors_carry_their_code_and_text) {
  using Peer = security::WindowsCredentialStoreTestPeer;
  const std::string ref = "wincred:github/oauth";
  struct Case {
    bool write;
    unsigned long code;
    SecretStoreErrorKind kind;
    std::string start;
  };
  const Case cases[] = {
      // No logon session: unavailable, so the loader turns to the fallback store.
      {false, ERROR_NO_SUCH_LOGON_SESSION, SecretStoreErrorKind::BackendUnavailable,
       "windows credential store unavailable for " + ref + ": error 1312: "},
      {true, ERROR_NO_SUCH_LOGON_SESSION, SecretStoreErrorKind::BackendUnavailable,
       "windows credential store unavailable for " + ref + ": error 1312: "},
      {false, ERROR_ACCESS_DENIED, SecretStoreErrorKind::BackendUnavailable,
       "windows credential read failed for " + ref + ": error 5: "},
      {true, ERROR_ACCESS_DENIED, SecretStoreErrorKind::WriteFailed,
       "windows credential write failed for " + ref + ": error 5: "},
      {true, ERROR_BAD_LENGTH, SecretStoreErrorKind::WriteFailed,
       "windows credential write failed for " + ref + ": error 24: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    const SecretStoreError error = Peer::error(c.write, ref, c.code);
    EXPECT_EQ(error.kind, c.kind);
    // The system's own text follows, in whatever language and wording it has, on one line.
    ASSERT_TRUE(error.message.starts_with(c.start)) << error.message;
    const std::string text = error.message.substr(c.start.size());
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), ' ');
  }
  // A code that the system has no text for stands alone.
  EXPECT_EQ(Peer::error(false, ref, 0x2000abcd),
            (SecretStoreError{SecretStoreErrorKind::BackendUnavailable,
                              "windows credential read failed for " + ref + ": error 536914893"}));
}

}  // namespace
}  // namespace tovarix::support
