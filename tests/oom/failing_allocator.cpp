/*
 * Wraps the SQLite engine's default allocator so that malloc and realloc count down a shared
 * counter, and the call that takes it from 1 to 0 returns null and sets the fired flag. install()
 * captures the default methods and swaps in the wrappers while the engine is shut down. arm() and
 * disarm() set the counter.
 */
#include "oom/failing_allocator.h"

#include <sqlite3.h>

#include <atomic>

#include "tovarix/util/fatal.h"

namespace tovarix::testing {
namespace {

sqlite3_mem_methods default_methods;
// Allocations left before the failing one; 0 when disarmed.
std::atomic<std::int64_t> countdown{0};
std::atomic<bool> has_fired{false};

bool should_fail() {
  if (countdown.load() <= 0) return false;
  // Only the caller that sees 1 fails: after arm(3), the first two calls see 3 and 2 and pass, the
  // third fails, and later calls see 0.
  if (countdown.fetch_sub(1) != 1) return false;
  has_fired = true;
  return true;
}

void* failing_malloc(int size) {
  return should_fail() ? nullptr : default_methods.xMalloc(size);
}

void* failing_realloc(void* old, int size) {
  return should_fail() ? nullptr : default_methods.xRealloc(old, size);
}

}  // namespace

void FailingAllocator::install() {
  // The engine accepts allocator changes only while it is shut down.
  if (sqlite3_shutdown() != SQLITE_OK) fatal("sqlite3_shutdown failed");
  if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &default_methods) != SQLITE_OK) {
    fatal("cannot read the default allocator");
  }
  // Free, size and init hooks stay the default ones, so memory from either path is released
  // consistently.
  sqlite3_mem_methods methods = default_methods;
  methods.xMalloc = failing_malloc;
  methods.xRealloc = failing_realloc;
  if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK) {
    fatal("cannot install the failing allocator");
  }
  if (sqlite3_initialize() != SQLITE_OK) fatal("sqlite3_initialize failed");
}

void FailingAllocator::arm(std::int64_t n) {
  has_fired = false;
  countdown = n;
}

void FailingAllocator::disarm() { countdown = 0; }

bool FailingAllocator::fired() { return has_fired.load(); }

}  // namespace tovarix::testing
