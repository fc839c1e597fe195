// The program's top-level window on Windows: a ui::Backend that shows its ui::Window as a real
// window. It paints the widget tree itself (double-buffered, scaled to the monitor's DPI and
// re-scaled when the window moves to another monitor), gives every Entry a native EDIT field,
// turns mouse input, timers and posted closures into calls on the Window, and ends its message
// loop when the window is closed or Window::destroy() is called. Assistive technology reads
// the painted controls through the window's accessible object (accessible_client.h) and hears
// of status changes and focus through the system's accessibility events.
//
// Everything here belongs to the thread that created the window, except what Window allows
// from any thread (post, poster).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/backend.h"
#include "ui/win32/gdi_handles.h"
#include "ui/win32/picture.h"
#include "ui/win32/text_layout.h"
#include "ui/window.h"

namespace orvelle::ui::win32 {

class AccessibleClient;

struct WizardWindowOptions {
  Size client_size{640, 500};          // at 100 %
  Color background{0x2c, 0x2c, 0x32};  // where no widget paints
  Color caption{0x35, 0x34, 0x3e};     // title bar colour, where the system supports one
  int icon_resource_id = 0;            // an icon of the executable; 0: none
};

class WizardWindow final : private Backend {
 public:
  // Creates the window hidden. Throws std::runtime_error when the system refuses.
  explicit WizardWindow(const WizardWindowOptions& options = {});
  ~WizardWindow() override;
  WizardWindow(const WizardWindow&) = delete;
  WizardWindow& operator=(const WizardWindow&) = delete;

  Window& window() { return window_; }
  // nullptr once the window is gone.
  HWND hwnd() const { return hwnd_.load(); }
  int dpi() const { return dpi_; }

  void show();
  // Dispatches messages until the window is gone.
  void run();
  // Dispatches the messages waiting now, without blocking; false once the window is gone.
  bool pump();

  // The native EDIT field of an entry of this window, or nullptr. Its text and the entry's are
  // the same: typing into it (WM_CHAR, SetWindowText) updates Entry::text(), and setting
  // Entry::text() updates the field.
  HWND entry_control(const Entry& entry);

  // The client area as it is on the screen now, EDIT fields included: width × height device
  // pixels, row by row from the top, each 0x00RRGGBB. While the window is not shown, the
  // widget tree painted off screen instead (without the EDIT fields). False on failure.
  bool capture_client(std::vector<std::uint32_t>& pixels, int& width, int& height);

 private:
  struct EntryControl {
    HWND edit = nullptr;
    std::string text;
    std::string placeholder;
    char mask = '\0';
    bool read_only = false;
    HFONT font = nullptr;
    RECT rect{};
    bool shown = false;
  };
  struct ImageState {
    Picture original;
    Picture scaled;
  };
  // A picture of the client area drawn off screen. Its bitmap stays selected into its context;
  // the context's own first bitmap (`previous`) goes back in before either is deleted.
  struct BackBuffer {
    BackBuffer() = default;
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;
    ~BackBuffer() { clear(); }
    void clear();

    MemoryDc dc;
    ScopedBitmap bitmap;
    HGDIOBJ previous = nullptr;
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
  };

  // Backend
  Size measure_text(const Font& font, std::string_view text, int wrap_width) const override;
  bool load_image(const Image& image, const std::string& png) override;
  void widget_changed(Widget& widget) override;
  void widget_removed(Widget& widget) override;
  void window_changed() override;
  void timers_changed() override;
  void wake() override;
  std::int64_t now_ms() const override;
  void close() override;
  void focus_changed(Widget* widget) override;
  void announce(Widget& widget) override;

  // Tells assistive technology that the keyboard is on `widget`.
  void tell_focus(Widget* widget);
  LRESULT accessible_object(WPARAM wp);

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
  static LRESULT CALLBACK edit_proc(HWND edit, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR self) noexcept;
  LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void paint(HWND hwnd);
  bool ensure_back_buffer(int width, int height);
  void render(const BackBuffer& buffer);
  void fit_to_client_size();
  void keep_inside_work_area(HWND hwnd);
  void load_icons();
  void dpi_changed(int dpi, const RECT& suggested);
  Point model_point(LPARAM lp) const;
  void set_cursor_for_pointer();

  void request_entry_sync();
  void sync_entries();
  void sync_entry_subtree(Widget& widget, const Rect& model, bool visible, HWND& previous_field);
  EntryControl& control_for(Entry& entry);
  void update_control(Entry& entry, EntryControl& control);
  Entry* entry_for(HWND edit);
  void edit_changed(HWND edit);
  void edit_key_released(HWND edit);
  // Tab, Esc and Enter in a field are the wizard's, not the field's; true when used.
  bool field_key(HWND edit, Key key);
  bool paint_placeholder(HWND edit);
  HBRUSH brush_for(Color color);

  WizardWindowOptions options_;
  std::atomic<HWND> hwnd_{nullptr};
  int dpi_ = 96;
  bool tracking_leave_ = false;
  std::optional<Point> pointer_;
  HWND focus_before_deactivation_ = nullptr;  // where the pointer is in the client area, while it is there
  bool sync_pending_ = false;
  bool setting_control_text_ = false;
  std::atomic<bool> wake_pending_{false};
  std::wstring shown_title_;
  Size shown_size_;
  ScopedIcon icon_big_;
  ScopedIcon icon_small_;
  MemoryDc measure_dc_;
  BackBuffer back_;
  mutable FontCache fonts_;
  std::unordered_map<const Entry*, EntryControl> entries_;
  std::unordered_map<const Image*, ImageState> images_;
  std::unordered_map<std::uint32_t, ScopedBrush> brushes_;
  AccessibleClient* accessible_ = nullptr;         // made when a reader first asks
  std::unordered_set<std::uint32_t> live_marked_;  // widgets marked as live regions for readers
  Window window_;                                  // last: it calls back into the members above while it is taken apart
};

}  // namespace orvelle::ui::win32
