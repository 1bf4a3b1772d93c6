// A failing allocator for the SQLite engine: wraps the engine's default allocator and makes the
// n-th allocation (malloc or realloc) after arm(n) fail, once. Installed for the whole process
// by install(); meant for a test program of its own, since every connection of the process
// allocates through it. arm() and disarm() may be called from the test's thread only.
#pragma once

#include <cstdint>

namespace tovarix::testing {

class FailingAllocator {
 public:
  // Shuts the engine down, installs the wrapper and starts the engine again. Call once, before
  // any connection is opened.
  static void install();

  // The `n`-th allocation from now on fails (n >= 1); every other one succeeds.
  static void arm(std::int64_t n);

  // No further allocation fails.
  static void disarm();

  // True when the armed allocation was reached and failed since the last arm().
  static bool fired();
};

}  // namespace tovarix::testing
