// ImportHook: for its lifetime, routes this program's calls of one imported Windows function to
// a replacement, by rewriting the function's slot in the program's import address table. A test
// sees through it what the code under test hands to the system; the replacement may call the
// original. Windows builds only. Not thread-safe: hook before threads start, unhook after.
#pragma once

namespace tovarix::support {

class ImportHook {
 public:
  // Hooks `function`, imported from `dll` (such as "advapi32.dll", matched without regard to
  // case). Fails the current test, and hooks nothing, when this program imports no such
  // function.
  ImportHook(const char* dll, const char* function, void* replacement);
  ~ImportHook();
  ImportHook(const ImportHook&) = delete;
  ImportHook& operator=(const ImportHook&) = delete;

  // The function that the slot held before, or null when nothing was hooked.
  [[nodiscard]] void* original() const { return original_; }

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};

}  // namespace tovarix::support
