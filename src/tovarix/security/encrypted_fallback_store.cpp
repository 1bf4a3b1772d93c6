#include "tovarix/security/encrypted_fallback_store.h"

#include <sodium.h>

#include <fmt/format.h>

#include <utility>

#include "tovarix/util/debug_struct.h"
#include "tovarix/util/fatal.h"
#include "tovarix/util/os_random.h"

namespace tovarix::security {
namespace {

using secrets::SecretStoreError;
using secrets::SecretStoreErrorKind;

constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(EncryptedFallbackStore::kKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

void init_sodium_once() {
  // sodium_init is safe to call repeatedly, but a function-local static settles it once per
  // process and makes every later call free.
  static const bool initialised = sodium_init() >= 0;
  if (!initialised) fatal("encrypted fallback store: libsodium cannot be initialised");
}

}  // namespace

EncryptedFallbackStore::EncryptedFallbackStore(const Key& key_bytes)
    : key(new Key(key_bytes)) {
  init_sodium_once();
}

// Defined by hand so that the moved-from store is left with no entries as well as no key; a
// moved-from map is only promised to be valid, not empty.
EncryptedFallbackStore::EncryptedFallbackStore(EncryptedFallbackStore&& other) noexcept
    : secrets(std::exchange(other.secrets, {})), key(std::move(other.key)) {}

EncryptedFallbackStore& EncryptedFallbackStore::operator=(EncryptedFallbackStore&& other) noexcept {
  if (this != &other) {
    secrets = std::exchange(other.secrets, {});
    key = std::move(other.key);
  }
  return *this;
}

void EncryptedFallbackStore::KeyWiper::operator()(Key* doomed) const noexcept {
  sodium_memzero(doomed->data(), doomed->size());
  delete doomed;
}

const EncryptedFallbackStore::Key& EncryptedFallbackStore::live_key() const {
  if (!key) fatal("encrypted fallback store: used after it was moved from");
  return *key;
}

std::ostream& operator<<(std::ostream& os, const EncryptedFallbackStore& store) {
  return DebugStruct(os, "EncryptedFallbackStore")
      .field("entries", store.secrets.size())
      .finish();
}

Result<void, SecretStoreError> EncryptedFallbackStore::set(std::string_view secret_ref,
                                                           std::string_view secret) {
  std::vector<unsigned char> entry(kNonceBytes + secret.size() + kTagBytes);
  os_random_bytes(entry.data(), kNonceBytes);
  unsigned long long ciphertext_bytes = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(
          entry.data() + kNonceBytes, &ciphertext_bytes, bytes_of(secret), secret.size(),
          bytes_of(secret_ref), secret_ref.size(), nullptr, entry.data(), live_key().data()) != 0) {
    // Fails only for a message beyond libsodium's size limit, which no allocation reaches.
    fatal("encrypted fallback store: encryption failed");
  }
  secrets.insert_or_assign(std::string(secret_ref), std::move(entry));
  return {};
}

Result<std::string, SecretStoreError> EncryptedFallbackStore::get(
    std::string_view secret_ref) const {
  const Key& store_key = live_key();
  const auto found = secrets.find(secret_ref);
  if (found == secrets.end()) {
    return fail(SecretStoreError{SecretStoreErrorKind::Missing,
                                 fmt::format("fallback secret not found: {}", secret_ref)});
  }
  // An entry that does not authenticate was not written by this store under this key and
  // reference. That cannot happen while entries live only in this process, but it is a fault of
  // the stored data, not of the caller, so it is reported rather than fatal, and nothing of the
  // unauthenticated plaintext is returned.
  const std::vector<unsigned char>& entry = found->second;
  if (entry.size() >= kNonceBytes + kTagBytes) {
    std::string secret(entry.size() - kNonceBytes - kTagBytes, '\0');
    unsigned long long secret_bytes = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(secret.data()), &secret_bytes, nullptr,
            entry.data() + kNonceBytes, entry.size() - kNonceBytes, bytes_of(secret_ref),
            secret_ref.size(), entry.data(), store_key.data()) == 0) {
      return secret;
    }
  }
  return fail(SecretStoreError{SecretStoreErrorKind::Missing,
                               fmt::format("fallback secret cannot be decrypted: {}", secret_ref)});
}

}  // namespace tovarix::security
