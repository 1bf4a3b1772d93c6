// EncryptedFallbackStore: the secret back end that the credential loader asks when the OS
// credential store cannot be used. It keeps every secret in memory for its own lifetime, each as
// XChaCha20-Poly1305 ciphertext under the store's 32-byte key, a fresh random nonce, and the
// secret reference as associated data, so an entry decrypts only under the reference it was set
// under. No key is built in: whoever constructs the store supplies it.
//
// No lock of its own: `get` only reads and may run in several threads at once; `set` changes the
// store and needs exclusive access, which the caller provides.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tovarix/secrets/secrets.h"
#include "tovarix/util/result.h"

namespace tovarix::security {

class EncryptedFallbackStore {
 public:
  static constexpr std::size_t kKeyBytes = 32;
  using Key = std::array<unsigned char, kKeyBytes>;

  // An empty store that encrypts under a copy of `key`. Ends the process if the cryptography
  // library cannot be initialised.
  explicit EncryptedFallbackStore(const Key& key);

  // Not copyable, so the key is not spread further than it has to be. A move hands over the one
  // copy of the key and the entries; the moved-from store holds neither, and using it is a
  // programming error that ends the process.
  EncryptedFallbackStore(const EncryptedFallbackStore&) = delete;
  EncryptedFallbackStore& operator=(const EncryptedFallbackStore&) = delete;
  EncryptedFallbackStore(EncryptedFallbackStore&& other) noexcept;
  EncryptedFallbackStore& operator=(EncryptedFallbackStore&& other) noexcept;
  ~EncryptedFallbackStore() = default;

  // The secret set under exactly `secret_ref`, as a new text. Fails with `Missing` and
  // "fallback secret not found: {secret_ref}" when nothing is held under it, and with `Missing`
  // and "fallback secret cannot be decrypted: {secret_ref}" when the held entry does not
  // authenticate under this key and reference. The store is unchanged either way.
  [[nodiscard]] Result<std::string, secrets::SecretStoreError> get(std::string_view secret_ref) const;

  // Encrypts `secret` (any bytes) and holds it under `secret_ref`, replacing an earlier entry.
  // Always succeeds; the result form is that of every secret back end.
  [[nodiscard]] Result<void, secrets::SecretStoreError> set(std::string_view secret_ref,
                                                            std::string_view secret);

 private:
  friend struct EncryptedFallbackStoreTestPeer;  // tests inspect and tamper with stored entries
  friend std::ostream& operator<<(std::ostream& os, const EncryptedFallbackStore& store);

  // Wipes the key before its memory is released.
  struct KeyWiper {
    void operator()(Key* key) const noexcept;
  };

  // The store's key; ends the process when the store has been moved from.
  [[nodiscard]] const Key& live_key() const;

  // Reference (the whole text) to nonce followed by ciphertext and authentication tag.
  std::map<std::string, std::vector<unsigned char>, std::less<>> secrets;
  // On the heap, so that a move hands over the pointer and never copies the key bytes.
  std::unique_ptr<Key, KeyWiper> key;
};

static_assert(secrets::SecretStore<EncryptedFallbackStore>);

// Debug form: EncryptedFallbackStore { entries: 2 }. It shows neither the key nor any entry or
// reference, so a failing test that prints a store reveals nothing it holds.
std::ostream& operator<<(std::ostream& os, const EncryptedFallbackStore& store);

}  // namespace tovarix::security
