// Result<T, E>: a value or the error that replaced it. Every fallible operation of the service
// layer returns one. The alias keeps the rest of the code independent of the implementation.
#pragma once

#include <tl/expected.hpp>

namespace tovarix {

template <class T, class E>
using Result = tl::expected<T, E>;

template <class E>
using Unexpected = tl::unexpected<E>;

// Builds the error side of a Result: `return fail(Error{...});`.
template <class E>
[[nodiscard]] Unexpected<std::decay_t<E>> fail(E&& error) {
  return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

}  // namespace tovarix
