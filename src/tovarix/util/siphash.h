// SipHash-1-3: one SipRound per 8-byte block, three in finalisation. Used for the migration
// checksums (keys 0, 0) and for the randomly keyed hashing of the in-memory maps.
// A pure function; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace tovarix {

// The 64-bit SipHash-1-3 of `data` under the 128-bit key (k0, k1).
[[nodiscard]] std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1,
                                      std::string_view data) noexcept;

}  // namespace tovarix
