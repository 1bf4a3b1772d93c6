#include "support/import_hook.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

namespace tovarix::support {
namespace {

// Stores `value` in `slot`, which the loader may have left read-only. Fails the current test
// and stores nothing when the slot cannot be made writable.
bool write_slot(void** slot, void* value) {
  DWORD protection = 0;
  if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &protection)) {
    ADD_FAILURE() << "VirtualProtect error " << GetLastError();
    return false;
  }
  *slot = value;
  DWORD ignored = 0;
  VirtualProtect(slot, sizeof(void*), protection, &ignored);
  return true;
}

// The import address table slot of `function` from `dll` in this program, or null.
void** find_slot(const char* dll, const char* function) {
  auto* const base = reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  const auto* module =
      reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
  for (; module->Name != 0; ++module) {
    if (_stricmp(reinterpret_cast<const char*>(base + module->Name), dll) != 0) continue;
    // The names stay in the lookup table; the loader filled the address table beside it.
    const auto* name =
        reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
    auto* address = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; name->u1.AddressOfData != 0; ++name, ++address) {
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) == 0) {
        return reinterpret_cast<void**>(&address->u1.Function);
      }
    }
  }
  return nullptr;
}

}  // namespace

ImportHook::ImportHook(const char* dll, const char* function, void* replacement) {
  void** slot = find_slot(dll, function);
  if (slot == nullptr) {
    ADD_FAILURE() << "this program does not import " << function << " from " << dll;
    return;
  }
  void* original = *slot;
  if (!write_slot(slot, replacement)) return;
  slot_ = slot;
  original_ = original;
}

ImportHook::~ImportHook() {
  if (slot_ != nullptr) write_slot(slot_, original_);
}

}  // namespace tovarix::support
