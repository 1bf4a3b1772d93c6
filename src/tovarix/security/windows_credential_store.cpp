#include "tovarix/security/windows_credential_store.h"

#include <windows.h>
#include <wincred.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <span>
#include <type_traits>

#include <fmt/format.h>

#include "tovarix/util/utf.h"

namespace tovarix::security {
namespace {

using secrets::SecretStoreError;
using secrets::SecretStoreErrorKind;

static_assert(std::is_same_v<DWORD, unsigned long>);
static_assert(WindowsCredentialStore::kMaxReferenceUnits == CRED_MAX_GENERIC_TARGET_NAME_LENGTH);
// kMaxSecretBytes is the limit that Windows enforces (the Windows SDK's 5 * 512). MinGW-w64's
// <wincred.h> still defines CRED_MAX_CREDENTIAL_BLOB_SIZE as an older 512, so the limit is not
// taken from there; Wine enforces none, so the store checks the size itself.

// Windows runs little-endian on every processor it supports, so a wchar_t array is UTF-16LE.
std::span<const unsigned char> bytes_of(std::wstring_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size() * sizeof(wchar_t)};
}

// For messages only: a target name that is not valid UTF-16 is not shown.
std::string utf8_of(std::wstring_view text) {
  const auto bytes = bytes_of(text);
  const auto length = utf8_length_of_utf16le(bytes);
  if (!length) return "(a name that is not UTF-16 text)";
  std::string out(*length, '\0');
  utf16le_to_utf8(bytes, out.data());
  return out;
}

// The system's text for `code`, without its closing line break, or nothing when it has none.
std::string system_text(DWORD code) {
  wchar_t buffer[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, buffer, std::size(buffer), nullptr);
  while (length > 0 && (buffer[length - 1] == L'\n' || buffer[length - 1] == L'\r' ||
                        buffer[length - 1] == L' ')) {
    --length;
  }
  return utf8_of(std::wstring_view(buffer, length));
}

// A UTF-16 copy of a secret, sized once and wiped when dropped.
class WipedWideText {
 public:
  explicit WipedWideText(std::size_t units) : text_(units, L'\0') {}
  ~WipedWideText() { SecureZeroMemory(text_.data(), text_.size() * sizeof(wchar_t)); }
  WipedWideText(const WipedWideText&) = delete;
  WipedWideText& operator=(const WipedWideText&) = delete;

  wchar_t* data() { return text_.data(); }
  std::size_t bytes() const { return text_.size() * sizeof(wchar_t); }

 private:
  std::wstring text_;
};

// A credential that CredReadW returned: its blob is wiped before the system frees it.
struct CredentialRelease {
  void operator()(CREDENTIALW* credential) const {
    if (credential->CredentialBlob != nullptr) {
      SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    }
    CredFree(credential);
  }
};
using ReadCredential = std::unique_ptr<CREDENTIALW, CredentialRelease>;

// The generic credential that Windows matches to `name` (without regard to case), or the code
// of the failed read.
Result<ReadCredential, DWORD> read_credential(const std::wstring& name) {
  CREDENTIALW* found = nullptr;
  if (!CredReadW(name.c_str(), CRED_TYPE_GENERIC, 0, &found)) return fail(GetLastError());
  return ReadCredential(found);
}

SecretStoreError invalid_reference(std::string_view secret_ref, std::string_view why) {
  return {SecretStoreErrorKind::InvalidReference,
          fmt::format("windows credential reference {}: {}", why, secret_ref)};
}

// The target name of `secret_ref`: the whole reference as UTF-16. Checked here, before any
// system call, because Windows would cut a name at a NUL and mangle or refuse the others.
Result<std::wstring, SecretStoreError> target_name(std::string_view secret_ref) {
  if (secret_ref.empty()) return fail(invalid_reference(secret_ref, "is empty"));
  if (secret_ref.find('\0') != std::string_view::npos) {
    return fail(invalid_reference(secret_ref, "holds a NUL byte"));
  }
  const auto units = utf16_length(secret_ref);
  if (!units) return fail(invalid_reference(secret_ref, "is not valid UTF-8"));
  if (*units > WindowsCredentialStore::kMaxReferenceUnits) {
    return fail(invalid_reference(
        secret_ref, fmt::format("is longer than {} UTF-16 code units",
                                WindowsCredentialStore::kMaxReferenceUnits)));
  }
  std::wstring name(*units, L'\0');
  utf8_to_utf16(secret_ref, name.data());
  return name;
}

SecretStoreError write_refused(std::string_view secret_ref, std::string_view why) {
  return {SecretStoreErrorKind::WriteFailed,
          fmt::format("windows credential write refused for {}: {}", secret_ref, why)};
}

}  // namespace

SecretStoreError WindowsCredentialStore::system_error(Access access, std::string_view secret_ref,
                                                      unsigned long code) {
  const std::string text = system_text(code);
  const std::string cause =
      text.empty() ? fmt::format("error {}", code) : fmt::format("error {}: {}", code, text);
  // No logon session: a service account without a user profile has no credential store.
  if (code == ERROR_NO_SUCH_LOGON_SESSION) {
    return {SecretStoreErrorKind::BackendUnavailable,
            fmt::format("windows credential store unavailable for {}: {}", secret_ref, cause)};
  }
  if (access == Access::Read) {
    return {SecretStoreErrorKind::BackendUnavailable,
            fmt::format("windows credential read failed for {}: {}", secret_ref, cause)};
  }
  return {SecretStoreErrorKind::WriteFailed,
          fmt::format("windows credential write failed for {}: {}", secret_ref, cause)};
}

Result<std::string, SecretStoreError> WindowsCredentialStore::get(
    std::string_view secret_ref) const {
  const auto name = target_name(secret_ref);
  if (!name) return fail(name.error());
  const auto found = read_credential(*name);
  if (!found) {
    if (found.error() == ERROR_NOT_FOUND) {
      return fail(SecretStoreError{SecretStoreErrorKind::Missing,
                                   fmt::format("windows credential not found: {}", secret_ref)});
    }
    return fail(system_error(Access::Read, secret_ref, found.error()));
  }
  const CREDENTIALW& credential = **found;
  // The system matches names loosely (Windows without regard to case, Wine also "\" to "_");
  // the reference names exactly one credential.
  if (std::wstring_view(credential.TargetName) != *name) {
    return fail(SecretStoreError{
        SecretStoreErrorKind::Missing,
        fmt::format("windows credential not found: {} (the system matched it to {})",
                    secret_ref, utf8_of(credential.TargetName))});
  }
  const std::span<const unsigned char> blob(credential.CredentialBlob,
                                            credential.CredentialBlobSize);
  const auto length = utf8_length_of_utf16le(blob);
  if (!length) {
    return fail(SecretStoreError{
        SecretStoreErrorKind::Missing,
        fmt::format("windows credential does not hold UTF-16 text: {}", secret_ref)});
  }
  // The secret goes straight into a heap buffer, even when it is short. A string keeps a short
  // text inside the object itself, and moving that into the Result copies the bytes and leaves
  // them behind in this frame, where nothing wipes them; a heap buffer moves by its pointer
  // alone, so the one copy of the secret is the caller's.
  std::string secret;
  secret.reserve(std::max(*length, std::string().capacity() + 1));
  secret.resize(*length);
  utf16le_to_utf8(blob, secret.data());
  return secret;
}

Result<void, SecretStoreError> WindowsCredentialStore::set(std::string_view secret_ref,
                                                           std::string_view secret) {
  auto name = target_name(secret_ref);
  if (!name) return fail(name.error());
  const auto units = utf16_length(secret);
  if (!units) return fail(write_refused(secret_ref, "the secret is not valid UTF-8"));
  if (*units * sizeof(wchar_t) > kMaxSecretBytes) {
    return fail(write_refused(
        secret_ref, fmt::format("the secret takes {} bytes as UTF-16, more than the limit of {}",
                                *units * sizeof(wchar_t), kMaxSecretBytes)));
  }
  const auto existing = read_credential(*name);
  if (!existing && existing.error() != ERROR_NOT_FOUND) {
    return fail(system_error(Access::Write, secret_ref, existing.error()));
  }
  // CredWriteW would replace a credential of another name that the system matched to this one,
  // and keep the new name: that is another reference's secret.
  if (existing && std::wstring_view((*existing)->TargetName) != *name) {
    return fail(write_refused(secret_ref,
                              fmt::format("the system matched it to {}, which is not replaced",
                                          utf8_of((*existing)->TargetName))));
  }

  WipedWideText wide(*units);
  utf8_to_utf16(secret, wide.data());
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = name->data();
  credential.CredentialBlobSize = static_cast<DWORD>(wide.bytes());
  credential.CredentialBlob = reinterpret_cast<unsigned char*>(wide.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  // Windows replaces the whole credential, so what a person typed in the credential manager is
  // carried over.
  if (existing) {
    credential.UserName = (*existing)->UserName;
    credential.Comment = (*existing)->Comment;
  }
  if (!CredWriteW(&credential, 0)) {
    return fail(system_error(Access::Write, secret_ref, GetLastError()));
  }
  return {};
}

}  // namespace tovarix::security
