// WindowsCredentialStore: the secret back end over the Windows credential store, built only for
// Windows. One reference is one generic credential whose target name is the whole reference,
// prefix included, saved for this user on this machine (kept across logons, never roaming). The
// secret is the credential's blob as UTF-16LE text, the form in which the credential manager
// keeps a password: a token that a person enters there under the reference's name is found, and
// one that `set` writes shows there.
//
// The store holds nothing, no secret and no handle: every call goes to the system, and every
// buffer of its own that receives a secret is wiped before it is released; the string that `get`
// returns is the caller's. `get` may run in several threads
// at once; `set` reads before it writes, so it needs exclusive access, which the caller provides.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tovarix/secrets/secrets.h"
#include "tovarix/util/result.h"

namespace tovarix::security {

class WindowsCredentialStore {
 public:
  // The longest reference, in UTF-16 code units: the longest target name of a generic credential.
  static constexpr std::size_t kMaxReferenceUnits = 32767;
  // The largest secret, in bytes of its UTF-16 form: 1280 code units.
  static constexpr std::size_t kMaxSecretBytes = 5 * 512;

  // The secret held under exactly `secret_ref`, as UTF-8. Fails with
  //   InvalidReference: the reference is empty, not valid UTF-8, holds a NUL byte or is longer
  //     than kMaxReferenceUnits (no system call is made);
  //   Missing: no credential has that name, the system matched the reference to a credential of
  //     another name (Windows matches names without regard to case), or the credential's blob
  //     is not UTF-16 text;
  //   BackendUnavailable: the system could not read the store (no logon session, as for a
  //     service account without a profile, or any other failure), with the system's error.
  [[nodiscard]] Result<std::string, secrets::SecretStoreError> get(
      std::string_view secret_ref) const;

  // Holds `secret` under `secret_ref`, replacing the secret of the credential of exactly that
  // name and keeping its user name and comment; a new credential has neither. Fails with
  //   InvalidReference: as for `get`;
  //   WriteFailed: the secret is not valid UTF-8 or is larger than kMaxSecretBytes as UTF-16
  //     (refused before any system call, nothing written), the system matched the reference to
  //     a credential of another name (left as it is), or the system refused the write;
  //   BackendUnavailable: there is no logon session.
  [[nodiscard]] Result<void, secrets::SecretStoreError> set(std::string_view secret_ref,
                                                            std::string_view secret);

 private:
  friend struct WindowsCredentialStoreTestPeer;  // tests map error codes they cannot provoke

  enum class Access { Read, Write };

  // The error for a system call that failed with `code` (a Windows error code) while reading or
  // writing the credential of `secret_ref`: its kind, the code and the system's text for it.
  static secrets::SecretStoreError system_error(Access access, std::string_view secret_ref,
                                                unsigned long code);
};

static_assert(secrets::SecretStore<WindowsCredentialStore>);

}  // namespace tovarix::security
