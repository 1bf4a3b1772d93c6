// CredentialConfig::validate over arbitrary requests: never crashes, never changes the request,
// and its verdict agrees with the rules read plainly: a reference without a known prefix is
// never valid, and a valid request that does not waive the client id has a client id.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tovarix/secrets/secrets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  tovarix::secrets::CredentialConfig config;
  config.client_id_optional = input.ConsumeBool();
  if (input.ConsumeBool()) config.client_id = input.ConsumeRandomLengthString(64);
  if (input.ConsumeBool()) config.extra_text = input.ConsumeRandomLengthString(16);
  config.secret_ref = input.ConsumeRemainingBytesAsString();

  const auto before = config;
  const auto verdict = config.validate();
  if (!(config == before)) std::abort();

  if (verdict) {
    if (!tovarix::secrets::secret_ref_has_prefix(config.secret_ref)) std::abort();
    if (!config.client_id_optional && (!config.client_id || config.client_id->empty())) {
      std::abort();
    }
  } else {
    const auto& error = verdict.error();
    if (error.field != "secret_ref" && error.field != "client_id") std::abort();
    if (error.field == "client_id" && config.client_id_optional) std::abort();
  }
  return 0;
}
