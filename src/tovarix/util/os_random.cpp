#include "tovarix/util/os_random.h"

#include <sodium.h>

#include "tovarix/util/fatal.h"

namespace tovarix {

void os_random_bytes(void* out, std::size_t size) noexcept {
  // sodium_init() picks and opens the random source once; after it has succeeded,
  // randombytes_buf cannot fail. The static makes the first call thread-safe.
  static const int init = sodium_init();
  if (init < 0) fatal("cannot initialise the operating system's random source");
  randombytes_buf(out, size);
}

}  // namespace tovarix
