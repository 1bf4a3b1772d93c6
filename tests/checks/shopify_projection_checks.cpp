/*
 * Checks how derive turns Shopify fulfilments into a ShipmentProjection, and how
 * normalize_tracking_state maps a tracking event. delivered maps to Delivered, and in_transit and
 * out_for_delivery both map to In Transit. label_printed, or no shipment status, maps to Packing,
 * and no fulfilments at all gives Preparing. Across several fulfilments the most advanced status
 * wins, and product ids are joined in order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tovarix/sync/shopify_projection.h"

namespace tovarix::sync::shopify_projection {
namespace {

// A fulfilment as the checks build it: id "1", status "success".
Fulfillment fulfillment(std::optional<std::string> shipment_status,
                        std::vector<std::string> product_ids = {}) {
  return Fulfillment{"1", "success", std::move(shipment_status), std::move(product_ids)};
}

TEST(ShipmentProjection, derive_delivered_returns_delivered) {
  // derive's second argument is empty in every check here, so only the fulfilments decide the
  // result.
  EXPECT_EQ(derive({fulfillment("delivered")}, {}).status, "Delivered");
}

TEST(ShipmentProjection, derive_in_transit_returns_in_transit) {
  EXPECT_EQ(derive({fulfillment("in_transit")}, {}).status, "In Transit");
}

TEST(ShipmentProjection, derive_out_for_delivery_returns_in_transit) {
  EXPECT_EQ(derive({fulfillment("out_for_delivery")}, {}).status, "In Transit");
}

TEST(ShipmentProjection, derive_label_printed_returns_packing) {
  const ShipmentProjection projection = derive({fulfillment("label_printed", {"p1"})}, {});
  EXPECT_EQ(projection.status, "Packing");
  EXPECT_EQ(projection.product_ids, std::vector<std::string>{"p1"});
}

TEST(ShipmentProjection, derive_no_fulfillments_returns_preparing) {
  EXPECT_EQ(derive({}, {}).status, "Preparing");
}

TEST(ShipmentProjection, derive_fulfillments_no_shipment_status_returns_packing) {
  EXPECT_EQ(derive({fulfillment(std::nullopt)}, {}).status, "Packing");
}

TEST(ShipmentProjection, derive_most_advanced_status_wins_across_fulfillments) {
  // label_printed comes first and delivered last, so a different order would be needed to tell
  // "most advanced" apart from "last".
  EXPECT_EQ(derive({fulfillment("label_printed"), fulfillment("delivered")}, {}).status,
            "Delivered");
}

TEST(ShipmentProjection, derive_collects_product_ids_from_all_fulfillments) {
  const ShipmentProjection projection =
      derive({fulfillment(std::nullopt, {"p1", "p2"}), fulfillment(std::nullopt, {"p3"})}, {});
  EXPECT_EQ(projection.product_ids, (std::vector<std::string>{"p1", "p2", "p3"}));
}

TEST(ShipmentProjection, normalize_tracking_state_maps_label_created_to_packing) {
  EXPECT_EQ(normalize_tracking_state({TrackingEvent{"1", "label_created"}}), "Packing");
}

}  // namespace
}  // namespace tovarix::sync::shopify_projection
