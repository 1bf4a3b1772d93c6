// The encrypted fallback store's round trip over arbitrary references and secrets: what is set
// comes back byte for byte, only under its own reference, and a replaced secret is gone.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tovarix/security/encrypted_fallback_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  tovarix::security::EncryptedFallbackStore::Key key{};
  for (auto& byte : key) byte = input.ConsumeIntegral<unsigned char>();
  tovarix::security::EncryptedFallbackStore store(key);

  const std::string reference = input.ConsumeRandomLengthString(64);
  const std::string first = input.ConsumeRandomLengthString(256);
  const std::string second = input.ConsumeRemainingBytesAsString();

  if (!store.set(reference, first)) std::abort();
  const auto got = store.get(reference);
  if (!got || *got != first) std::abort();
  if (store.get(reference + " ")) std::abort();

  if (!store.set(reference, second)) std::abort();
  const auto replaced = store.get(reference);
  if (!replaced || *replaced != second) std::abort();
  return 0;
}
