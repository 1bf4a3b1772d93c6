// Mutex<T>: a value that can only be reached while its lock is held.
//
// `lock()` returns a guard with `operator->` and `operator*`; the guard releases the lock when it
// goes out of scope. The lock is not re-entrant: a thread that holds a guard and calls lock() on
// the same Mutex waits forever. Any number of threads may call lock() on one Mutex at once.
// A Mutex can be moved (while no guard is alive). A moved-from Mutex holds no value: locking it
// is a programming error and ends the process.
#pragma once

#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "tovarix/util/fatal.h"

namespace tovarix {

template <class T>
class Mutex {
 public:
  class Guard {
   public:
    T* operator->() const noexcept { return value_; }
    T& operator*() const noexcept { return *value_; }

   private:
    friend class Mutex;
    Guard(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}

    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  explicit Mutex(T value) : state_(std::make_unique<State>(std::move(value))) {}

  // Blocks until the lock is free. Failing to take it, or locking a moved-from Mutex, is a
  // programming error and ends the process.
  [[nodiscard]] Guard lock() const {
    if (!state_) fatal("cannot take lock: the value was moved away");
    try {
      return Guard(state_->mutex, state_->value);
    } catch (const std::system_error& e) {
      fatal(std::string("cannot take lock: ") + e.what());
    }
  }

 private:
  struct State {
    explicit State(T v) : value(std::move(v)) {}
    std::mutex mutex;
    T value;
  };
  // Held by pointer so the Mutex itself can move; the mutex and the value never do.
  std::unique_ptr<State> state_;
};

}  // namespace tovarix
