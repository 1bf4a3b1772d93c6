/*
 * Checks derive, which turns fulfillments and tracking events into a ShipmentProjection, and
 * normalize_tracking_state, which maps tracking events to a status label. The table tests capture
 * stderr around each call, so the warnings are compared as exact text. derive takes its status
 * from the highest-ranked shipment status across all fulfillments and writes a warning line for
 * each unrecognized value. normalize_tracking_state looks only at the last event and writes
 * nothing.
 */
#include "tovarix/sync/shopify_projection.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovarix::sync::shopify_projection {
namespace {

using States = std::vector<std::optional<std::string>>;
using Ids = std::vector<std::string>;

// Builds a fulfillment with fixed first two fields; only the shipment status and the product ids
// vary between cases.
Fulfillment fulfillment(std::optional<std::string> shipment_status, Ids product_ids = {}) {
  return Fulfillment{"1", "success", std::move(shipment_status), std::move(product_ids)};
}

// The exact stderr line that derive is expected to write for one unrecognized shipment status.
std::string warning(const std::string& state) {
  return "[shipment_projection] Unrecognized shipment_status: " + state + "\n";
}

TEST(Derive, ranks_every_fulfilment_and_warns_once_per_unknown_state) {
  struct Case {
    States states;
    std::string status;
    std::string warnings;
  };
  const std::optional<std::string> none;
  // Ranking runs Delivered above In Transit above Packing. No fulfillments gives Preparing, and a
  // missing status counts as Packing. Matching is case-sensitive, so "Delivered" and "" are
  // unknown: they fall to Packing and warn. "lost" appearing twice warns twice.
  const Case cases[] = {
      {{}, "Preparing", ""},
      {{none}, "Packing", ""},
      {{none, none}, "Packing", ""},
      {{"delivered"}, "Delivered", ""},
      {{"delivered", "label_printed"}, "Delivered", ""},
      {{"label_printed", "delivered"}, "Delivered", ""},
      {{"in_transit"}, "In Transit", ""},
      {{"out_for_delivery"}, "In Transit", ""},
      {{"attempted_delivery"}, "In Transit", ""},
      {{"ready_for_pickup"}, "In Transit", ""},
      {{"failure"}, "In Transit", ""},
      {{"in_transit", none, "label_purchased"}, "In Transit", ""},
      {{"label_printed"}, "Packing", ""},
      {{"label_purchased"}, "Packing", ""},
      {{"confirmed"}, "Packing", ""},
      {{"Delivered"}, "Packing", warning("Delivered")},
      {{""}, "Packing", warning("")},
      {{"delivered", "Delivered"}, "Delivered", warning("Delivered")},
      {{"lost", "in_transit", "lost"}, "In Transit", warning("lost") + warning("lost")},
      {{"{} \"quoted\"\t"}, "Packing", warning("{} \"quoted\"\t")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.states));
    std::vector<Fulfillment> fulfillments;
    for (const auto& state : c.states) fulfillments.push_back(fulfillment(state));
    testing::internal::CaptureStderr();
    const ShipmentProjection projection = derive(fulfillments, {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings);
    EXPECT_EQ(projection.status, c.status);
  }
}

// Product ids are joined in fulfillment order with duplicates kept. Fulfillments without ids add
// nothing, and the tracking event does not change the list.
TEST(Derive, collects_product_ids_in_order_with_duplicates) {
  EXPECT_EQ(
      derive({fulfillment(std::nullopt, {"p1"}), fulfillment("delivered", {"p1"})}, {}).product_ids,
      (Ids{"p1", "p1"}));
  EXPECT_EQ(derive({fulfillment("confirmed", {"z", "a"}), fulfillment(std::nullopt),
                    fulfillment(std::nullopt, {"m"})},
                   {TrackingEvent{"t", "delivered"}})
                .product_ids,
            (Ids{"z", "a", "m"}));
}

TEST(NormalizeTrackingState, maps_only_the_last_event_and_never_warns) {
  struct Case {
    std::vector<std::string> states;
    std::optional<std::string> label;
  };
  // Only the last event's state decides. Unmapped states such as "out_for_delivery", "Delivered"
  // or "" give "Unknown", and no events at all give nullopt.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"delivered"}, "Delivered"},
      {{"in_transit"}, "In Transit"},
      {{"label_created"}, "Packing"},
      {{"delivered", "label_created"}, "Packing"},
      {{"label_created", "delivered"}, "Delivered"},
      {{"out_for_delivery"}, "Unknown"},
      {{"Delivered"}, "Unknown"},
      {{""}, "Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.states));
    std::vector<TrackingEvent> events;
    for (const auto& state : c.states) events.push_back(TrackingEvent{"e", state});
    testing::internal::CaptureStderr();
    const auto label = normalize_tracking_state(events);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(label, c.label);
  }
}

#ifdef __linux__
TEST(DeriveDeathTest, a_warning_that_cannot_be_written_is_fatal) {
  // /dev/full refuses every write. Unbuffered, the write itself fails; fully buffered, the line
  // waits in the buffer and only the flush can tell. The fatal message cannot reach /dev/full
  // either, so the abort is what shows it.
  for (const int mode : {_IONBF, _IOFBF}) {
    SCOPED_TRACE(mode);
    // The block runs in a child process. If derive returns, or stderr cannot be reopened, the
    // child exits with 0 instead of SIGABRT, and the expectation fails.
    EXPECT_EXIT(
        {
          if (std::freopen("/dev/full", "w", stderr) == nullptr) std::_Exit(0);
          std::setvbuf(stderr, nullptr, mode, BUFSIZ);
          static_cast<void>(derive({fulfillment("lost")}, {}));
          std::_Exit(0);
        },
        testing::KilledBySignal(SIGABRT), "");
  }
}
#endif

}  // namespace
}  // namespace tovarix::sync::shopify_projection
