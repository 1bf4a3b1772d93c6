// The shipment-status projection: turns what the web shop and the carriers report about an
// order's shipment into one shipment-status label ("Preparing", "Packing", "In Transit",
// "Delivered", and "Unknown" for a tracking state outside the known ones).
//
// Both operations are pure functions of their inputs, apart from derive's warning line on
// standard error; they may run on any number of threads at once over shared inputs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovarix::sync::shopify_projection {

// One fulfilment as the web shop reports it.
struct Fulfillment {
  std::string id;
  std::string status;                          // the fulfilment's own status, such as "success"
  std::optional<std::string> shipment_status;  // the carrier state, such as "in_transit"
  std::vector<std::string> product_ids;

  bool operator==(const Fulfillment&) const = default;
};

// One carrier tracking event.
struct TrackingEvent {
  std::string id;
  std::string state;  // such as "label_created"

  bool operator==(const TrackingEvent&) const = default;
};

struct ShipmentProjection {
  std::optional<std::string> status;  // always set by derive
  std::vector<std::string> product_ids;

  bool operator==(const ShipmentProjection&) const = default;
};

// The label of the most advanced shipment state among the fulfilments ("Preparing" for none,
// else "Packing", "In Transit" or "Delivered"), and the product ids of every fulfilment in list
// order, duplicates kept. A shipment state it does not know counts as the lowest rank and costs
// one line "[shipment_projection] Unrecognized shipment_status: {state}" on standard error per
// fulfilment; if that line cannot be written the process ends. `tracking_events` is accepted
// for the carrier events of the same shipment and not read.
[[nodiscard]] ShipmentProjection derive(const std::vector<Fulfillment>& fulfillments,
                                        const std::vector<TrackingEvent>& tracking_events);

// The label of the last event's state: "Delivered", "In Transit", "Packing" (for
// "label_created") or "Unknown"; nullopt for an empty list. Writes nothing.
[[nodiscard]] std::optional<std::string> normalize_tracking_state(
    const std::vector<TrackingEvent>& events);

}  // namespace tovarix::sync::shopify_projection
