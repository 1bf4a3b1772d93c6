#include "tovarix/sync/shopify_projection.h"

#include <fmt/format.h>

#include <cstdio>
#include <string_view>

#include "tovarix/util/fatal.h"

namespace tovarix::sync::shopify_projection {
namespace {

void warn_unrecognized(std::string_view shipment_status) {
  // One write of the whole line, so that lines of threads running side by side do not mix.
  const std::string line =
      fmt::format("[shipment_projection] Unrecognized shipment_status: {}\n", shipment_status);
  // The flush makes a buffered standard error report a failed write here, not later or never.
  if (std::fwrite(line.data(), 1, line.size(), stderr) != line.size() ||
      std::fflush(stderr) != 0) {
    fatal("cannot write the shipment projection's warning to standard error");
  }
}

// 1 for no state, 2 packing, 3 on its way, 4 delivered; an unknown state warns and counts as 1.
int progress_rank(const std::optional<std::string>& shipment_status) {
  if (!shipment_status) return 1;
  const std::string_view state = *shipment_status;
  if (state == "delivered") return 4;
  if (state == "in_transit" || state == "out_for_delivery" || state == "attempted_delivery" ||
      state == "ready_for_pickup" || state == "failure") {
    return 3;
  }
  if (state == "label_printed" || state == "label_purchased" || state == "confirmed") return 2;
  warn_unrecognized(state);
  return 1;
}

}  // namespace

ShipmentProjection derive(const std::vector<Fulfillment>& fulfillments,
                          const std::vector<TrackingEvent>& /*tracking_events*/) {
  ShipmentProjection projection;
  for (const Fulfillment& fulfillment : fulfillments) {
    projection.product_ids.insert(projection.product_ids.end(), fulfillment.product_ids.begin(),
                                  fulfillment.product_ids.end());
  }
  if (fulfillments.empty()) {
    projection.status = "Preparing";
    return projection;
  }
  // Every fulfilment is ranked, even after "delivered", so each unknown state gets its warning.
  int best = 0;
  for (const Fulfillment& fulfillment : fulfillments) {
    const int rank = progress_rank(fulfillment.shipment_status);
    if (rank > best) best = rank;
  }
  switch (best) {
    case 4: projection.status = "Delivered"; break;
    case 3: projection.status = "In Transit"; break;
    default: projection.status = "Packing"; break;
  }
  return projection;
}

std::optional<std::string> normalize_tracking_state(const std::vector<TrackingEvent>& events) {
  if (events.empty()) return std::nullopt;
  const std::string_view state = events.back().state;
  if (state == "delivered") return "Delivered";
  if (state == "in_transit") return "In Transit";
  if (state == "label_created") return "Packing";
  return "Unknown";
}

}  // namespace tovarix::sync::shopify_projection
