// The wizard window's client area for assistive technology: the IAccessible object the window
// hands out for WM_GETOBJECT / OBJID_CLIENT. Its children are the items of ui/accessibility.h
// as simple elements whose child id is the widget's id, so an id read once stays good for
// later calls and for the window's events. IEnumVARIANT lists those ids (AccessibleChildren
// reads the children through it).
//
// Readers may keep the object after the window is gone: every call then fails with
// RPC_E_DISCONNECTED instead of reaching the widgets.
#pragma once

#include <windows.h>

#include <oleacc.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "ui/accessibility.h"

namespace orvelle::ui::win32 {

class WizardWindow;

// Gives a native field the name readers announce for it (the caption of its row), where the
// system offers that; quietly nothing where it does not.
void name_field_for_readers(HWND field, const std::string& name);
// Marks child `child` of the window's client as a live region, which readers that follow the
// live-region event need; quietly nothing where the system cannot.
void mark_live_for_readers(HWND hwnd, LONG child);

class AccessibleClient final : public IAccessible, public IEnumVARIANT {
 public:
  // One reference, the caller's.
  static AccessibleClient* create(WizardWindow& owner);
  // The window is going away: nothing reaches it from here on.
  void disconnect();

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch: readers use the IAccessible methods directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override;
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override;
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accLocation(LONG* x, LONG* y, LONG* width, LONG* height, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override;
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

  // IEnumVARIANT: the children's ids, as VT_I4.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* out, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override;

 private:
  // Shared with clones, so that disconnecting the window's object disconnects them too.
  struct Connection {
    WizardWindow* owner = nullptr;
  };
  // The window a call reaches and the item it names (nothing for the client itself), or why
  // the call fails.
  struct Target {
    WizardWindow* owner = nullptr;
    std::optional<AccessibleItem> item;
    HRESULT error = S_OK;
  };
  Target resolve(const VARIANT* child) const;

  explicit AccessibleClient(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
  ~AccessibleClient() = default;

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<Connection> connection_;
  ULONG position_ = 0;  // of the enumeration
};

}  // namespace orvelle::ui::win32
