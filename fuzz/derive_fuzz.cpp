// The shipment-status projection over arbitrary fulfilments: never crashes, always gives one of
// its four labels, and keeps every product id in order. Run with -close_fd_mask=2: unknown
// states write a warning line each.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tovarix/sync/shopify_projection.h"

namespace projection = tovarix::sync::shopify_projection;

// Each run builds between zero and eight fulfilments, so the empty list and lists holding both
// known and unknown states are all reached.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  static const char* const known[] = {"delivered", "in_transit", "out_for_delivery",
                                      "attempted_delivery", "ready_for_pickup", "failure",
                                      "label_printed", "label_purchased", "confirmed"};
  std::vector<projection::Fulfillment> fulfillments;
  std::vector<std::string> all_ids;
  const int count = input.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < count; ++i) {
    // Every fulfilment starts with the same two fixed texts, no shipment status and no product
    // ids, so only the status and the ids vary between runs.
    projection::Fulfillment f{"1", "success", std::nullopt, {}};
    switch (input.ConsumeIntegralInRange(0, 2)) {
      case 0: break;
      // The index range 0 to 8 covers all nine listed states, so this case always picks a known
      // one; the default case feeds arbitrary text of up to 24 bytes.
      case 1: f.shipment_status = known[input.ConsumeIntegralInRange(0, 8)]; break;
      default: f.shipment_status = input.ConsumeRandomLengthString(24);
    }
    const int ids = input.ConsumeIntegralInRange(0, 3);
    for (int k = 0; k < ids; ++k) {
      f.product_ids.push_back(input.ConsumeRandomLengthString(8));
      // Ids are recorded in fulfilment order, duplicates and empty texts included, so derive must
      // keep that order and every repeat.
      all_ids.push_back(f.product_ids.back());
    }
    fulfillments.push_back(std::move(f));
  }

  const auto result = projection::derive(fulfillments, {});
  if (!result.status) std::abort();
  const std::string& status = *result.status;
  if (status != "Preparing" && status != "Packing" && status != "In Transit" &&
      status != "Delivered") {
    std::abort();
  }
  // An empty list must give "Preparing", and any fulfilment, even one with no status, must give
  // one of the other three labels.
  if ((status == "Preparing") != fulfillments.empty()) std::abort();
  if (result.product_ids != all_ids) std::abort();
  return 0;
}
