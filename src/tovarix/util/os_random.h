// os_random_bytes: bytes from the operating system's random source, for hash seeds, new item
// ids and nonces. Safe to call from any number of threads at once.
#pragma once

#include <cstddef>

namespace tovarix {

// Fills the `size` bytes at `out` with random bytes. Never fails: a random source that cannot be
// set up ends the process through fatal().
void os_random_bytes(void* out, std::size_t size) noexcept;

}  // namespace tovarix
