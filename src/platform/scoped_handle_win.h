// One owner for every kind of Win32 handle: move-only, it closes what it holds exactly once,
// with the function that kind of handle needs. Windows only.
//
// A kind is described by a small closer type:
//   using Handle = ...;                 the handle's type
//   static Handle none();               what an empty owner holds (and get() answers)
//   static bool is_none(Handle);        every value that means "no handle" for this kind
//   void close(Handle) const;           gives the handle back to the system (may be static)
// A closer may carry what its function needs besides the handle (ReleaseDC's window): it is
// kept beside the handle and moves with it.
//
// Functions disagree on how they say "no handle": CreateFileW and FindFirstFileW answer
// INVALID_HANDLE_VALUE, most others nullptr. An owner given any of its kind's "no handle" values
// is empty, so `if (!owner)` is the one test of failure whichever function made the handle.
#pragma once

#include <windows.h>

#include <utility>

namespace orvelle::platform {

template <typename Closer>
class ScopedHandle {
 public:
  using Handle = typename Closer::Handle;

  ScopedHandle() noexcept = default;
  explicit ScopedHandle(Handle handle, Closer closer = Closer()) noexcept
      : handle_(adopted(handle)), closer_(std::move(closer)) {}
  ~ScopedHandle() { reset(); }

  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()), closer_(std::move(other.closer_)) {}
  // What this owner held is closed before the other's handle is taken over.
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) {
      reset(other.release());
      closer_ = std::move(other.closer_);
    }
    return *this;
  }

  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return !Closer::is_none(handle_); }

  // The caller owns the handle from now on; this owner is empty.
  [[nodiscard]] Handle release() noexcept { return std::exchange(handle_, Closer::none()); }

  // Closes what is held, then holds `handle` (nothing, by default).
  void reset(Handle handle = Closer::none()) noexcept {
    const Handle previous = std::exchange(handle_, adopted(handle));
    if (!Closer::is_none(previous)) closer_.close(previous);
  }

 private:
  static Handle adopted(Handle handle) noexcept { return Closer::is_none(handle) ? Closer::none() : handle; }

  Handle handle_ = Closer::none();
  [[no_unique_address]] Closer closer_;
};

// Processes, threads, files, pipes, events, jobs. The pseudo-handle of the current process has
// the same value as INVALID_HANDLE_VALUE and is never closed either.
struct KernelHandleCloser {
  using Handle = HANDLE;
  static Handle none() noexcept { return nullptr; }
  static bool is_none(Handle handle) noexcept { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }
  static void close(Handle handle) noexcept { CloseHandle(handle); }
};
using KernelHandle = ScopedHandle<KernelHandleCloser>;

// A directory listing of FindFirstFileExW.
struct FindHandleCloser {
  using Handle = HANDLE;
  static Handle none() noexcept { return INVALID_HANDLE_VALUE; }
  static bool is_none(Handle handle) noexcept { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }
  static void close(Handle handle) noexcept { FindClose(handle); }
};
using FindHandle = ScopedHandle<FindHandleCloser>;

struct RegistryKeyCloser {
  using Handle = HKEY;
  static Handle none() noexcept { return nullptr; }
  static bool is_none(Handle key) noexcept { return key == nullptr; }
  static void close(Handle key) noexcept { RegCloseKey(key); }
};
using RegistryKeyHandle = ScopedHandle<RegistryKeyCloser>;

// A DLL loaded with LoadLibrary(Ex)W.
struct LoadedModuleCloser {
  using Handle = HMODULE;
  static Handle none() noexcept { return nullptr; }
  static bool is_none(Handle module) noexcept { return module == nullptr; }
  static void close(Handle module) noexcept { FreeLibrary(module); }
};
using LoadedModule = ScopedHandle<LoadedModuleCloser>;

}  // namespace orvelle::platform
