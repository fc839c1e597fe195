// Owners (platform/scoped_handle_win.h) of the GDI and USER objects the window makes: fonts,
// bitmaps and brushes, memory and window device contexts, icons.
//
// An object must be out of every device context before it is deleted: whoever selects a bitmap
// or font into a context selects the previous object back before the owner lets go of it.
#pragma once

#include <windows.h>

#include "platform/scoped_handle_win.h"

namespace orvelle::ui::win32 {

// HFONT, HBITMAP, HBRUSH: everything DeleteObject gives back.
template <typename Object>
struct GdiObjectCloser {
  using Handle = Object;
  static Handle none() noexcept { return nullptr; }
  static bool is_none(Handle object) noexcept { return object == nullptr; }
  static void close(Handle object) noexcept { DeleteObject(object); }
};
using ScopedFont = platform::ScopedHandle<GdiObjectCloser<HFONT>>;
using ScopedBitmap = platform::ScopedHandle<GdiObjectCloser<HBITMAP>>;
using ScopedBrush = platform::ScopedHandle<GdiObjectCloser<HBRUSH>>;

// A context of CreateCompatibleDC.
struct MemoryDcCloser {
  using Handle = HDC;
  static Handle none() noexcept { return nullptr; }
  static bool is_none(Handle dc) noexcept { return dc == nullptr; }
  static void close(Handle dc) noexcept { DeleteDC(dc); }
};
using MemoryDc = platform::ScopedHandle<MemoryDcCloser>;

// A context of GetDC, which goes back to the window it came from.
struct WindowDcCloser {
  using Handle = HDC;
  HWND window = nullptr;
  static Handle none() noexcept { return nullptr; }
  static bool is_none(Handle dc) noexcept { return dc == nullptr; }
  void close(Handle dc) const noexcept { ReleaseDC(window, dc); }
};
using WindowDc = platform::ScopedHandle<WindowDcCloser>;

inline WindowDc window_dc(HWND window) { return WindowDc(GetDC(window), WindowDcCloser{window}); }

// An icon of LoadImageW (without LR_SHARED) or CreateIconIndirect.
struct IconCloser {
  using Handle = HICON;
  static Handle none() noexcept { return nullptr; }
  static bool is_none(Handle icon) noexcept { return icon == nullptr; }
  static void close(Handle icon) noexcept { DestroyIcon(icon); }
};
using ScopedIcon = platform::ScopedHandle<IconCloser>;

}  // namespace orvelle::ui::win32
