#include "tovarix/util/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tovarix {

void fatal(std::string_view message) noexcept {
  // One write, so the line is not interleaved with output of other threads.
  std::string line(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace tovarix
