// fatal: the end of a failure that cannot happen in valid use (a version overflow, a lock that
// cannot be taken, a random source that fails). Safe to call from any thread.
#pragma once

#include <string_view>

namespace tovarix {

// Writes `message` and a line feed to standard error and aborts the process.
[[noreturn]] void fatal(std::string_view message) noexcept;

}  // namespace tovarix
