#include "ui/win32/accessible_client.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/utf.h"
#include "ui/accessibility.h"
#include "ui/win32/pixel_canvas.h"
#include "ui/win32/wizard_window.h"

namespace orvelle::ui::win32 {
namespace {

LONG msaa_role(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::push_button: return ROLE_SYSTEM_PUSHBUTTON;
    case AccessibleRole::link: return ROLE_SYSTEM_LINK;
    case AccessibleRole::option: return ROLE_SYSTEM_RADIOBUTTON;
    case AccessibleRole::check_box: return ROLE_SYSTEM_CHECKBUTTON;
    case AccessibleRole::editable_text: return ROLE_SYSTEM_TEXT;
    case AccessibleRole::progress_bar: return ROLE_SYSTEM_PROGRESSBAR;
    case AccessibleRole::static_text: return ROLE_SYSTEM_STATICTEXT;
  }
  return ROLE_SYSTEM_STATICTEXT;
}

LONG msaa_state(const AccessibleItem& item) {
  const AccessibleStates& s = item.states;
  LONG state = 0;
  if (s.focusable) state |= STATE_SYSTEM_FOCUSABLE;
  if (s.focused) state |= STATE_SYSTEM_FOCUSED;
  if (s.unavailable) state |= STATE_SYSTEM_UNAVAILABLE;
  if (s.checked) state |= STATE_SYSTEM_CHECKED;
  if (s.read_only || item.role == AccessibleRole::static_text) state |= STATE_SYSTEM_READONLY;
  if (s.is_protected) state |= STATE_SYSTEM_PROTECTED;
  if (item.role == AccessibleRole::link) state |= STATE_SYSTEM_LINKED;
  if (item.role == AccessibleRole::option) {
    // A card is one choice of several: readers say "checked" for the chosen radio button.
    state |= STATE_SYSTEM_SELECTABLE;
    if (s.selected) state |= STATE_SYSTEM_SELECTED | STATE_SYSTEM_CHECKED;
  } else if (s.selected) {
    state |= STATE_SYSTEM_SELECTED;
  }
  return state;
}

// An empty text is "none" (S_FALSE), except where an empty one is an answer of its own: the
// value of an empty field.
HRESULT give_text(const std::string& text, BSTR* out, bool empty_is_answer = false) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (text.empty() && !empty_is_answer) return S_FALSE;
  const std::wstring wide = core::utf8_to_wide(text);
  *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT no_text(BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return S_FALSE;
}

void set_child(VARIANT* out, LONG id) {
  VariantInit(out);
  out->vt = VT_I4;
  out->lVal = id;
}

std::optional<LONG> child_id(const VARIANT& child) {
  if (child.vt == VT_I4) return child.lVal;
  if (child.vt == VT_EMPTY) return CHILDID_SELF;  // some readers leave it unset for the object itself
  return std::nullopt;
}

// The window's items as a reader finds them now: the native field that has the keyboard
// counts as focused even where the widget model has not been told.
std::vector<AccessibleItem> current_items(WizardWindow& owner) {
  std::vector<AccessibleItem> items = accessible_items(owner.window());
  const HWND focus = GetFocus();
  for (AccessibleItem& item : items) {
    if (item.widget->kind() == WidgetKind::entry && focus &&
        owner.entry_control(static_cast<const Entry&>(*item.widget)) == focus) {
      item.states.focused = true;
    }
  }
  return items;
}

// The system's store of extra properties readers see on a window's objects; nullptr where the
// system has none.
IAccPropServices* property_services() {
  // Spelled out here: the import libraries carry these as data, which a DLL loaded on first
  // use cannot provide.
  static constexpr GUID ACC_PROP_SERVICES = {
      0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
  static constexpr GUID ACC_PROP_SERVICES_INTERFACE = {
      0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
  thread_local const bool com_ready =
      SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  if (!com_ready) return nullptr;
  IAccPropServices* services = nullptr;
  if (FAILED(CoCreateInstance(ACC_PROP_SERVICES, nullptr, CLSCTX_INPROC_SERVER, ACC_PROP_SERVICES_INTERFACE,
                              reinterpret_cast<void**>(&services)))) {
    return nullptr;
  }
  return services;
}

}  // namespace

void name_field_for_readers(HWND field, const std::string& name) {
  if (name.empty()) return;
  static constexpr GUID NAME_PROPERTY = {0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};
  IAccPropServices* services = property_services();
  if (!services) return;
  const std::wstring wide = core::utf8_to_wide(name);
  services->SetHwndPropStr(field, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, NAME_PROPERTY, wide.c_str());
  services->Release();
}

void mark_live_for_readers(HWND hwnd, LONG child) {
  static constexpr GUID LIVE_SETTING_PROPERTY = {
      0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
  constexpr LONG POLITE = 1;  // read out when the reader is done with what it is saying
  IAccPropServices* services = property_services();
  if (!services) return;
  VARIANT polite;
  VariantInit(&polite);
  polite.vt = VT_I4;
  polite.lVal = POLITE;
  services->SetHwndProp(hwnd, static_cast<DWORD>(OBJID_CLIENT), static_cast<DWORD>(child), LIVE_SETTING_PROPERTY,
                        polite);
  services->Release();
}

AccessibleClient* AccessibleClient::create(WizardWindow& owner) {
  auto connection = std::make_shared<Connection>();
  connection->owner = &owner;
  return new AccessibleClient(std::move(connection));
}

void AccessibleClient::disconnect() { connection_->owner = nullptr; }

// ---- IUnknown ----

HRESULT AccessibleClient::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible)) {
    *out = static_cast<IAccessible*>(this);
  } else if (riid == __uuidof(IEnumVARIANT)) {
    *out = static_cast<IEnumVARIANT*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG AccessibleClient::AddRef() { return ++refs_; }

ULONG AccessibleClient::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// ---- IDispatch ----

HRESULT AccessibleClient::GetTypeInfoCount(UINT* count) {
  if (!count) return E_INVALIDARG;
  *count = 0;
  return S_OK;
}
HRESULT AccessibleClient::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}
HRESULT AccessibleClient::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
HRESULT AccessibleClient::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// ---- IAccessible ----

AccessibleClient::Target AccessibleClient::resolve(const VARIANT* child) const {
  Target t;
  t.owner = connection_->owner;
  if (!t.owner || !t.owner->hwnd()) {
    t.error = RPC_E_DISCONNECTED;
    return t;
  }
  if (!child) return t;
  const std::optional<LONG> id = child_id(*child);
  if (!id) {
    t.error = E_INVALIDARG;
  } else if (*id != CHILDID_SELF) {
    for (AccessibleItem& candidate : current_items(*t.owner)) {
      if (static_cast<LONG>(candidate.id) == *id) t.item = std::move(candidate);
    }
    if (!t.item) t.error = E_INVALIDARG;
  }
  return t;
}

HRESULT AccessibleClient::get_accParent(IDispatch** parent) {
  if (!parent) return E_INVALIDARG;
  *parent = nullptr;
  const Target t = resolve(nullptr);
  if (FAILED(t.error)) return t.error;
  WizardWindow* owner = t.owner;
  return CreateStdAccessibleObject(owner->hwnd(), OBJID_WINDOW, __uuidof(IDispatch), reinterpret_cast<void**>(parent));
}

HRESULT AccessibleClient::get_accChildCount(LONG* count) {
  if (!count) return E_INVALIDARG;
  *count = 0;
  const Target t = resolve(nullptr);
  if (FAILED(t.error)) return t.error;
  WizardWindow* owner = t.owner;
  *count = static_cast<LONG>(accessible_items(owner->window()).size());
  return S_OK;
}

HRESULT AccessibleClient::get_accChild(VARIANT child, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  const Target t = resolve(&child);
  if (FAILED(t.error)) return t.error;
  const std::optional<AccessibleItem>& item = t.item;
  if (!item) return E_INVALIDARG;
  return S_FALSE;  // a simple element: the client answers for it
}

HRESULT AccessibleClient::get_accName(VARIANT child, BSTR* name) {
  if (!name) return E_INVALIDARG;
  *name = nullptr;
  const Target t = resolve(&child);
  if (FAILED(t.error)) return t.error;
  WizardWindow* owner = t.owner;
  const std::optional<AccessibleItem>& item = t.item;
  return give_text(item ? item->name : owner->window().title(), name);
}

HRESULT AccessibleClient::get_accValue(VARIANT child, BSTR* value) {
  if (!value) return E_INVALIDARG;
  *value = nullptr;
  const Target t = resolve(&child);
  if (FAILED(t.error)) return t.error;
  const std::optional<AccessibleItem>& item = t.item;
  if (!item || !item->value) return S_FALSE;
  return give_text(*item->value, value, true);
}

HRESULT AccessibleClient::get_accDescription(VARIANT, BSTR* text) { return no_text(text); }

HRESULT AccessibleClient::get_accRole(VARIANT child, VARIANT* role) {
  if (!role) return E_INVALIDARG;
  VariantInit(role);
  const Target t = resolve(&child);
  if (FAILED(t.error)) return t.error;
  const std::optional<AccessibleItem>& item = t.item;
  set_child(role, item ? msaa_role(item->role) : ROLE_SYSTEM_CLIENT);
  return S_OK;
}

HRESULT AccessibleClient::get_accState(VARIANT child, VARIANT* state) {
  if (!state) return E_INVALIDARG;
  VariantInit(state);
  const Target t = resolve(&child);
  if (FAILED(t.error)) return t.error;
  WizardWindow* owner = t.owner;
  const std::optional<AccessibleItem>& item = t.item;
  if (item) {
    set_child(state, msaa_state(*item));
  } else {
    set_child(state, STATE_SYSTEM_FOCUSABLE | (GetFocus() == owner->hwnd() ? STATE_SYSTEM_FOCUSED : 0));
  }
  return S_OK;
}

HRESULT AccessibleClient::get_accHelp(VARIANT, BSTR* text) { return no_text(text); }

HRESULT AccessibleClient::get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) {
  if (topic) *topic = 0;
  return no_text(file);
}

HRESULT AccessibleClient::get_accKeyboardShortcut(VARIANT, BSTR* text) { return no_text(text); }

HRESULT AccessibleClient::get_accFocus(VARIANT* focus) {
  if (!focus) return E_INVALIDARG;
  VariantInit(focus);
  const Target t = resolve(nullptr);
  if (FAILED(t.error)) return t.error;
  WizardWindow* owner = t.owner;
  for (const AccessibleItem& item : current_items(*owner)) {
    if (item.states.focused) {
      set_child(focus, static_cast<LONG>(item.id));
      return S_OK;
    }
  }
  if (GetFocus() == owner->hwnd()) {
    set_child(focus, CHILDID_SELF);
    return S_OK;
  }
  return S_FALSE;  // the keyboard is elsewhere
}

HRESULT AccessibleClient::get_accSelection(VARIANT* selection) {
  if (!selection) return E_INVALIDARG;
  VariantInit(selection);
  const Target t = resolve(nullptr);
  if (FAILED(t.error)) return t.error;
  WizardWindow* owner = t.owner;
  for (const AccessibleItem& item : accessible_items(owner->window())) {
    if (item.states.selected) {
      set_child(selection, static_cast<LONG>(item.id));
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT AccessibleClient::get_accDefaultAction(VARIANT child, BSTR* action) {
  if (!action) return E_INVALIDARG;
  *action = nullptr;
  const Target t = resolve(&child);
  if (FAILED(t.error)) return t.error;
  const std::optional<AccessibleItem>& item = t.item;
  return item ? give_text(default_action_name(*item), action) : S_FALSE;
}

HRESULT AccessibleClient::accSelect(LONG flags, VARIANT child) {
  const Target t = resolve(&child);
  if (FAILED(t.error)) return t.error;
  WizardWindow* owner = t.owner;
  const std::optional<AccessibleItem>& item = t.item;
  // Only a field takes the keyboard from here: the window moves it between the controls it
  // paints itself.
  if (!item || item->widget->kind() != WidgetKind::entry || flags != SELFLAG_TAKEFOCUS) return DISP_E_MEMBERNOTFOUND;
  const HWND field = owner->entry_control(static_cast<const Entry&>(*item->widget));
  if (!field || !SetFocus(field)) return S_FALSE;
  return S_OK;
}

HRESULT AccessibleClient::accLocation(LONG* x, LONG* y, LONG* width, LONG* height, VARIANT child) {
  if (!x || !y || !width || !height) return E_INVALIDARG;
  *x = *y = *width = *height = 0;
  const Target t = resolve(&child);
  if (FAILED(t.error)) return t.error;
  WizardWindow* owner = t.owner;
  const std::optional<AccessibleItem>& item = t.item;
  RECT r;
  if (item) {
    const Rect scaled = scale_rect(item->rect, owner->dpi());
    r = {scaled.x, scaled.y, scaled.right(), scaled.bottom()};
  } else {
    GetClientRect(owner->hwnd(), &r);
  }
  MapWindowPoints(owner->hwnd(), nullptr, reinterpret_cast<POINT*>(&r), 2);
  *x = r.left;
  *y = r.top;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return S_OK;
}

HRESULT AccessibleClient::accNavigate(LONG direction, VARIANT start, VARIANT* end) {
  if (!end) return E_INVALIDARG;
  VariantInit(end);
  const Target t = resolve(&start);
  if (FAILED(t.error)) return t.error;
  WizardWindow* owner = t.owner;
  const std::optional<AccessibleItem>& item = t.item;
  const std::vector<AccessibleItem> items = accessible_items(owner->window());
  if (items.empty()) return S_FALSE;
  std::optional<std::size_t> to;
  if (!item) {
    if (direction == NAVDIR_FIRSTCHILD) to = 0;
    if (direction == NAVDIR_LASTCHILD) to = items.size() - 1;
    if (!to) return direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD ? S_FALSE : DISP_E_MEMBERNOTFOUND;
  } else {
    const auto at = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.id == item->id; });
    const auto index = static_cast<std::size_t>(at - items.begin());
    if ((direction == NAVDIR_NEXT || direction == NAVDIR_DOWN) && index + 1 < items.size()) to = index + 1;
    if ((direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP) && index > 0) to = index - 1;
    if (!to) return S_FALSE;
  }
  set_child(end, static_cast<LONG>(items[*to].id));
  return S_OK;
}

HRESULT AccessibleClient::accHitTest(LONG x, LONG y, VARIANT* child) {
  if (!child) return E_INVALIDARG;
  VariantInit(child);
  const Target t = resolve(nullptr);
  if (FAILED(t.error)) return t.error;
  WizardWindow* owner = t.owner;
  POINT p{x, y};
  ScreenToClient(owner->hwnd(), &p);
  RECT client;
  GetClientRect(owner->hwnd(), &client);
  if (!PtInRect(&client, p)) return S_FALSE;
  const int dpi = owner->dpi();
  const Point model{unscale_px(p.x, dpi), unscale_px(p.y, dpi)};
  const std::vector<AccessibleItem> items = accessible_items(owner->window());
  // Later items lie on top of earlier ones.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->rect.contains(model)) {
      set_child(child, static_cast<LONG>(it->id));
      return S_OK;
    }
  }
  set_child(child, CHILDID_SELF);
  return S_OK;
}

HRESULT AccessibleClient::accDoDefaultAction(VARIANT child) {
  const Target t = resolve(&child);
  if (FAILED(t.error)) return t.error;
  WizardWindow* owner = t.owner;
  const std::optional<AccessibleItem>& item = t.item;
  if (!item) return DISP_E_MEMBERNOTFOUND;
  return do_default_action(owner->window(), item->id) ? S_OK : DISP_E_MEMBERNOTFOUND;
}

HRESULT AccessibleClient::put_accName(VARIANT, BSTR) { return E_NOTIMPL; }
HRESULT AccessibleClient::put_accValue(VARIANT, BSTR) { return E_NOTIMPL; }

// ---- IEnumVARIANT ----

HRESULT AccessibleClient::Next(ULONG count, VARIANT* out, ULONG* fetched) {
  if (fetched) *fetched = 0;
  if (!out) return E_INVALIDARG;
  WizardWindow* owner = connection_->owner;
  if (!owner || !owner->hwnd()) return RPC_E_DISCONNECTED;
  const std::vector<AccessibleItem> items = accessible_items(owner->window());
  ULONG given = 0;
  while (given < count && position_ < items.size()) {
    set_child(&out[given], static_cast<LONG>(items[position_].id));
    ++given;
    ++position_;
  }
  if (fetched) *fetched = given;
  return given == count ? S_OK : S_FALSE;
}

HRESULT AccessibleClient::Skip(ULONG count) {
  WizardWindow* owner = connection_->owner;
  if (!owner || !owner->hwnd()) return RPC_E_DISCONNECTED;
  const std::size_t total = accessible_items(owner->window()).size();
  position_ += count;
  if (position_ <= total) return S_OK;
  position_ = static_cast<ULONG>(total);
  return S_FALSE;
}

HRESULT AccessibleClient::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT AccessibleClient::Clone(IEnumVARIANT** out) {
  if (!out) return E_INVALIDARG;
  auto* copy = new AccessibleClient(connection_);
  copy->position_ = position_;
  *out = copy;
  return S_OK;
}

}  // namespace orvelle::ui::win32
