// The real wizard window read through the system's accessibility interface, as a screen reader
// reads it: on each page the controls with their roles, names and states, the key never told,
// the default action, where each control is, and the events that read out a status change.
// First: the fixture's texts share names with macros of the system headers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <oleacc.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/utf.h"
#include "ui/pages/provider_pages.h"
#include "ui/win32/pixel_canvas.h"
#include "ui/win32/wizard_window.h"
#include "unit/ui/pages/wizard_fixture.h"

namespace orvelle::ui::pages::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

// Gives back the one reference the pointer owns. Nothing here calls AddRef, so only a reference
// the caller already owns may be put into an AccessiblePtr.
template <typename T>
struct Released {
  void operator()(T* p) const {
    if (p) p->Release();
  }
};
using AccessiblePtr = std::unique_ptr<IAccessible, Released<IAccessible>>;

// Names a child by its id, or the object itself with CHILDID_SELF. A VT_I4 variant owns nothing,
// so the temporaries passed to the getters need no VariantClear.
VARIANT child(LONG id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

// The text a getter gives, when it gives one.
template <typename Getter>
std::optional<std::string> text_of(Getter get) {
  BSTR text = nullptr;
  const HRESULT hr = get(&text);
  std::optional<std::string> out;
  // Only S_OK with a string counts. S_FALSE, the interface's way of saying there is nothing to
  // give, and errors both end as nullopt, while an empty string stays an empty string; reading()
  // shows that difference as " = ".
  if (hr == S_OK && text) out = core::wide_to_utf8(std::wstring(text, SysStringLen(text)));
  // Runs on every path, as the caller owns the string; a null one is allowed.
  SysFreeString(text);
  return out;
}

// One child as the reader receives it.
struct Node {
  LONG id = 0;
  LONG role = 0;
  LONG state = 0;
  std::string name;
  std::optional<std::string> value;
};

// A getter that fails does not fail the test here: the name becomes empty, the value absent, and
// role and state stay 0. The comparison of the lines then shows what was missing.
Node read_node(IAccessible& acc, LONG id) {
  Node n;
  n.id = id;
  n.name = text_of([&](BSTR* t) { return acc.get_accName(child(id), t); }).value_or("");
  n.value = text_of([&](BSTR* t) { return acc.get_accValue(child(id), t); });
  VARIANT v;
  VariantInit(&v);
  if (acc.get_accRole(child(id), &v) == S_OK && v.vt == VT_I4) n.role = v.lVal;
  // The variant is used again for the state, so whatever the role getter put there is released and
  // the type set back to VT_EMPTY first.
  VariantClear(&v);
  if (acc.get_accState(child(id), &v) == S_OK && v.vt == VT_I4) n.state = v.lVal;
  VariantClear(&v);
  return n;
}

std::string reading(const Node& n) {
  // A role not in the switch keeps its number in the line, and "role 0" means that none was given,
  // so a failed match tells what came instead.
  std::string role = "role " + std::to_string(n.role);
  switch (n.role) {
    case ROLE_SYSTEM_PUSHBUTTON: role = "button"; break;
    case ROLE_SYSTEM_LINK: role = "link"; break;
    case ROLE_SYSTEM_RADIOBUTTON: role = "radio"; break;
    case ROLE_SYSTEM_CHECKBUTTON: role = "check box"; break;
    case ROLE_SYSTEM_TEXT: role = "field"; break;
    case ROLE_SYSTEM_PROGRESSBAR: role = "progress"; break;
    case ROLE_SYSTEM_STATICTEXT: role = "text"; break;
    default: break;
  }
  std::string line = role + ": " + n.name;
  if (n.value) line += " = " + *n.value;
  for (auto [flag, word] : {std::pair{STATE_SYSTEM_UNAVAILABLE, "disabled"},
                            {STATE_SYSTEM_CHECKED, "checked"},
                            {STATE_SYSTEM_SELECTED, "selected"},
                            {STATE_SYSTEM_READONLY, "read-only"},
                            {STATE_SYSTEM_PROTECTED, "protected"}}) {
    // Static text is read-only by nature; saying so for every line would only hide the rest.
    if ((n.state & flag) && !(n.role == ROLE_SYSTEM_STATICTEXT && flag == STATE_SYSTEM_READONLY)) {
      line += std::string(" [") + word + "]";
    }
  }
  return line;
}

// The window events a reader hears, caught in this thread while it pumps messages.
struct HeardEvent {
  DWORD event;
  HWND hwnd;
  LONG object;
  LONG child;
};
// A hook callback has no parameter for data of its own, so this pointer leads it to the running
// test's list. It is null until listen() and again from the start of the fixture's destructor.
std::vector<HeardEvent>* g_heard = nullptr;

void CALLBACK hear(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child_id, DWORD, DWORD) {
  if (g_heard) g_heard->push_back({event, hwnd, object, child_id});
}

class WizardAccessibilityWinTest : public WizardTest {
 protected:
  WizardAccessibilityWinTest() {
    // As a reader's thread would be; left as it is for the rest of the run, as the program does.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  ~WizardAccessibilityWinTest() override {
    g_heard = nullptr;
    if (hook_) UnhookWinEvent(hook_);
    // The wizard is a member of the base class and would otherwise be destroyed after host_, whose
    // window it was built on. The hook goes before both, so the teardown is not recorded.
    wizard.reset();
  }

  // Takes the place of the base fixture's build(), with a real window. Checks and providers are
  // set before this call, since the services are handed over here.
  void open() {
    wizard = build_wizard(host_->window(), services());
    host_->show();
    pump();
  }
  HWND hwnd() { return host_->hwnd(); }

  // The condition is tested before the first wait, so one that already holds returns at once. When
  // the window's pump reports the end or ten seconds have passed, the last answer of `done` is the
  // result. It runs on the window's own thread, between rounds of messages, and may therefore
  // query the window itself.
  bool pump_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (!host_->pump() || std::chrono::steady_clock::now() > give_up) return done();
      // With no handles to wait for, this sleeps up to 10 ms or until a message arrives, so the
      // loop neither spins nor delays an event.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
  }
  // Five short rounds that wait for nothing in particular. A result that depends on background
  // work or on an event needs pump_until().
  void pump() {
    for (int i = 0; i < 5; ++i) {
      host_->pump();
      Sleep(5);
    }
  }
  void show(PageId page) {
    wizard->show_page(page);
    pump();
  }

  // Each call asks the system for the client area's object and owns the reference it gets. On
  // failure the result is null besides the recorded error, so callers check it before use.
  AccessiblePtr client() {
    IAccessible* acc = nullptr;
    const HRESULT hr = AccessibleObjectFromWindow(hwnd(), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(&acc));
    EXPECT_EQ(hr, S_OK);
    return AccessiblePtr(acc);
  }

  // Every child the client lists, through AccessibleChildren as readers enumerate them.
  std::vector<Node> children() {
    AccessiblePtr acc = client();
    if (!acc) return {};
    LONG count = 0;
    EXPECT_EQ(acc->get_accChildCount(&count), S_OK);
    // Value-initialised variants are VT_EMPTY, so a slot that AccessibleChildren leaves alone is
    // still valid.
    std::vector<VARIANT> kids(static_cast<std::size_t>(count));
    LONG got = 0;
    EXPECT_TRUE(SUCCEEDED(AccessibleChildren(acc.get(), 0, count, kids.data(), &got)));
    EXPECT_EQ(got, count);
    std::vector<Node> nodes;
    for (LONG i = 0; i < got; ++i) {
      EXPECT_EQ(kids[i].vt, VT_I4) << "a simple element";
      // The interface also allows a child to be an object of its own; its lVal would then be no
      // id, so it is reported above and skipped. VariantClear releases it in that case.
      if (kids[i].vt == VT_I4) nodes.push_back(read_node(*acc, kids[i].lVal));
      VariantClear(&kids[i]);
    }
    return nodes;
  }
  std::vector<std::string> page_reading() {
    std::vector<std::string> lines;
    for (const Node& n : children()) lines.push_back(reading(n));
    return lines;
  }
  // The first child with `name` (and `role`, when given).
  std::optional<Node> node_named(const std::string& name, LONG role = 0) {
    for (const Node& n : children()) {
      if (n.name == name && (role == 0 || n.role == role)) return n;
    }
    return std::nullopt;
  }

  void listen() {
    g_heard = &heard_;
    // The range takes in the focus, state, name, value and live region events, from any thread of
    // this process. Out-of-context events come through the message queue: nothing is heard before
    // this call, nor after it until messages are pumped. Call it once per test, as the destructor
    // unhooks only the last handle.
    hook_ = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr, hear, GetCurrentProcessId(), 0,
                            WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook_, nullptr);
  }
  // Looks through everything since listen() or the last clear and removes nothing. To wait for a
  // second event of the same kind, clear heard_ first.
  bool heard(DWORD event, LONG child_id) {
    for (const HeardEvent& e : heard_) {
      if (e.event == event && e.hwnd == hwnd() && e.object == OBJID_CLIENT && e.child == child_id) return true;
    }
    return false;
  }

  std::unique_ptr<win32::WizardWindow> host_ = std::make_unique<win32::WizardWindow>();
  std::vector<HeardEvent> heard_;
  HWINEVENTHOOK hook_ = nullptr;
};

TEST_F(WizardAccessibilityWinTest, EachPageReadsThroughTheSystemAsItsControlsWithRolesNamesAndStates) {
  checks["git"] = installed(false);
  providers = {provider_preset("甲站"), provider_preset("乙站")};
  open();
  // The checks run in real time here, so the page is polled until the git result stands on it.
  ASSERT_TRUE(pump_until([&] { return !page_reading().empty() && node_named("未找到").has_value(); }));
  EXPECT_THAT(page_reading(), IsSupersetOf({"text: 欢迎使用 Claude Code Orvelle", "text: git", "button: 开始安装",
                                            "button: 修复", "button: 卸载"}));
  show(PAGE_UNINSTALL);
  EXPECT_THAT(page_reading(), IsSupersetOf({"text: 选择要卸载的组件", "check box: Node.js [checked]",
                                            "check box: 模型配置 [checked]", "button: 卸载", "button: 取消"}));
  EXPECT_THAT(page_reading(), Not(Contains("button: 开始安装"))) << "a hidden page is not read";
  show(PAGE_MODEL_SELECT);
  EXPECT_THAT(page_reading(), IsSupersetOf({"radio: 甲站 稳定快速", "radio: 乙站 稳定快速", "button: 下一步 [disabled]",
                                            "link: 自定义"}));
  show(PAGE_CUSTOM_PROVIDER);
  EXPECT_THAT(page_reading(),
              IsSupersetOf({"text: 自定义供应商", "field: 供应商名称: = ", "field: API_KEY: [protected]",
                            "link: ▶ 高级配置", "button: 测试连接", "link: 上一步"}));
}

TEST_F(WizardAccessibilityWinTest, AReaderChoosesACardAndTogglesABoxByTheirDefaultAction) {
  providers = {provider_preset("甲站"), provider_preset("乙站")};
  open();
  show(PAGE_MODEL_SELECT);
  AccessiblePtr acc = client();
  ASSERT_TRUE(acc);
  const std::optional<Node> card = node_named("乙站 稳定快速");
  ASSERT_TRUE(card);
  // Comparing the optional itself makes a missing action a plain failure, with no empty optional
  // to dereference.
  EXPECT_EQ(text_of([&](BSTR* t) { return acc->get_accDefaultAction(child(card->id), t); }), "选择");
  EXPECT_EQ(acc->accDoDefaultAction(child(card->id)), S_OK);
  ASSERT_TRUE(pump_until([&] { return wizard->model_select().next_button().enabled(); }));
  // Through the system a chosen card carries both checked and selected, where the wizard's own
  // items say only selected. The bare "button: 下一步" shows that it is no longer disabled.
  EXPECT_THAT(page_reading(), IsSupersetOf({"radio: 乙站 稳定快速 [checked] [selected]", "button: 下一步"}));
  VARIANT selection;
  ASSERT_EQ(acc->get_accSelection(&selection), S_OK);
  EXPECT_EQ(selection.lVal, card->id);

  show(PAGE_UNINSTALL);
  // Starts after the page is up, so the events of showing it cannot pass for the box's change.
  // `acc` was taken on the page before and serves this one too, as it stands for the window's
  // client area.
  listen();
  const std::optional<Node> git = node_named("Git");
  ASSERT_TRUE(git);
  EXPECT_EQ(acc->accDoDefaultAction(child(git->id)), S_OK);
  // `git` still holds the state from before the action, so the box is read again by its id.
  ASSERT_TRUE(pump_until([&] { return !(read_node(*acc, git->id).state & STATE_SYSTEM_CHECKED); }));
  // The state can already be changed while its event still waits in the message queue, hence a
  // second wait.
  EXPECT_TRUE(pump_until([&] { return heard(EVENT_OBJECT_STATECHANGE, git->id); })) << "the new state is read out";
}

TEST_F(WizardAccessibilityWinTest, TheFieldWithTheKeyboardIsTheFocusAndAReaderCanPutTheKeyboardThere) {
  open();
  show(PAGE_CUSTOM_PROVIDER);
  AccessiblePtr acc = client();
  ASSERT_TRUE(acc);
  const std::optional<Node> url = node_named("BASE_URL:", ROLE_SYSTEM_TEXT);
  ASSERT_TRUE(url);
  // The starting point: without it, the focus found below might have been there before accSelect.
  EXPECT_FALSE(url->state & STATE_SYSTEM_FOCUSED);
  ASSERT_EQ(acc->accSelect(SELFLAG_TAKEFOCUS, child(url->id)), S_OK);
  pump();
  // The keyboard really has to be in the native control; the two checks after it ask whether the
  // interface reports the same field.
  EXPECT_EQ(GetFocus(), host_->entry_control(wizard->custom_provider().base_url_entry()));
  VARIANT focus;
  ASSERT_EQ(acc->get_accFocus(&focus), S_OK);
  ASSERT_EQ(focus.vt, VT_I4);
  EXPECT_EQ(focus.lVal, url->id);
  EXPECT_TRUE(read_node(*acc, url->id).state & STATE_SYSTEM_FOCUSED);
}

TEST_F(WizardAccessibilityWinTest, TheKeyTypedIntoItsFieldIsInNoNameAndNoValue) {
  open();
  show(PAGE_CUSTOM_PROVIDER);
  auto& page = wizard->custom_provider();
  const HWND field = host_->entry_control(page.api_key_entry());
  ASSERT_NE(field, nullptr);
  SetWindowTextW(field, L"sk-secret-7f3a");
  pump();
  // Proves that the text set in the native control reached the wizard. Otherwise the search below
  // would find no key simply because none had arrived.
  ASSERT_EQ(page.api_key_entry().text(), "sk-secret-7f3a");
  const std::vector<Node> nodes = children();
  ASSERT_FALSE(nodes.empty());
  for (const Node& n : nodes) {
    EXPECT_THAT(n.name, Not(HasSubstr("secret")));
    EXPECT_THAT(n.value.value_or(""), Not(HasSubstr("secret")));
  }
  EXPECT_THAT(page_reading(), Contains("field: API_KEY: [protected]"));
  // Nor does the system's own description of the native field tell it.
  IAccessible* own = nullptr;
  // This asks the edit control's own window, not the wizard's client, because a reader can reach
  // that object as well.
  ASSERT_EQ(AccessibleObjectFromWindow(field, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&own)),
            S_OK);
  const Node field_node = read_node(*own, CHILDID_SELF);
  // The node holds copies of the texts, so the object can go before they are checked.
  own->Release();
  EXPECT_THAT(field_node.name, Not(HasSubstr("secret")));
  EXPECT_THAT(field_node.value.value_or(""), Not(HasSubstr("secret")));
  EXPECT_TRUE(field_node.state & STATE_SYSTEM_PROTECTED);
}

TEST_F(WizardAccessibilityWinTest, EachControlIsWhereItIsPaintedAndIsFoundThere) {
  open();
  show(PAGE_UNINSTALL);
  AccessiblePtr acc = client();
  ASSERT_TRUE(acc);
  const std::optional<Node> cancel = node_named("取消");
  ASSERT_TRUE(cancel);
  LONG x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(acc->accLocation(&x, &y, &w, &h, child(cancel->id)), S_OK);
  const Rect model = wizard->uninstall().cancel_button().window_rect();
  // The wizard lays out in its own units while accLocation answers in screen pixels. The rectangle
  // is therefore scaled to the window's DPI first and then moved by the client area's origin on
  // the screen.
  const Rect device = win32::scale_rect(model, host_->dpi());
  POINT origin{0, 0};
  ClientToScreen(hwnd(), &origin);
  EXPECT_EQ((Rect{x, y, w, h}), (Rect{origin.x + device.x, origin.y + device.y, device.width, device.height}));
  VARIANT hit;
  // The middle of the reported rectangle has to lead back to the same child, so location and hit
  // test must agree.
  ASSERT_EQ(acc->accHitTest(x + w / 2, y + h / 2, &hit), S_OK);
  ASSERT_EQ(hit.vt, VT_I4);
  EXPECT_EQ(hit.lVal, cancel->id);
  ASSERT_EQ(acc->accHitTest(origin.x + 1, origin.y + 1, &hit), S_OK);
  EXPECT_EQ(hit.lVal, CHILDID_SELF) << "the banner's background is the client itself";
}

TEST_F(WizardAccessibilityWinTest, AStatusChangeIsReadOutThroughTheSystemsEvents) {
  hold_background = true;
  open();
  show(PAGE_CUSTOM_PROVIDER);
  auto& page = wizard->custom_provider();
  for (auto [entry, text] : {std::pair{&page.name_entry(), "任意"},
                             {&page.base_url_entry(), "https://x.example"},
                             {&page.api_key_entry(), "sk-1"},
                             {&page.default_model_entry(), "m1"}}) {
    entry->text(text);
  }
  listen();
  // A widget's id is also its child id in the interface, which lets the label be followed while
  // its name changes.
  const auto result = static_cast<LONG>(page.result_label().id());
  const std::optional<Node> test_button = node_named("测试连接");
  ASSERT_TRUE(test_button);
  AccessiblePtr acc = client();
  ASSERT_EQ(acc->accDoDefaultAction(child(test_button->id)), S_OK);
  ASSERT_TRUE(pump_until([&] { return heard(EVENT_OBJECT_LIVEREGIONCHANGED, result); }));
  // Not waited for: the name change must have been heard by the time the live region event
  // arrives.
  EXPECT_TRUE(heard(EVENT_OBJECT_NAMECHANGE, result));
  EXPECT_EQ(read_node(*acc, result).name, "测试中...");

  // Without this the event for "测试中..." would satisfy the next wait at once, and the old text
  // would be read.
  heard_.clear();
  // Runs the held connection test in this thread. This test sets no connection_answer, so the
  // fixture's own answer has to be the success expected below.
  held.front()();
  ASSERT_TRUE(pump_until([&] { return heard(EVENT_OBJECT_LIVEREGIONCHANGED, result); }));
  EXPECT_EQ(read_node(*acc, result).name, "连接成功！");
}

TEST_F(WizardAccessibilityWinTest, TheProgressValueIsReadOutAsItMoves) {
  open();
  show(PAGE_INSTALL);
  listen();
  auto& bar = wizard->install().bar();
  // The bar is moved directly, with no installation started by the test; 0.5 has to be read as
  // "50%".
  bar.value(0.5);
  ASSERT_TRUE(pump_until([&] { return heard(EVENT_OBJECT_VALUECHANGE, static_cast<LONG>(bar.id())); }));
  AccessiblePtr acc = client();
  const Node node = read_node(*acc, static_cast<LONG>(bar.id()));
  EXPECT_EQ(node.role, ROLE_SYSTEM_PROGRESSBAR);
  EXPECT_EQ(node.value, "50%");
}

TEST_F(WizardAccessibilityWinTest, AnObjectKeptAfterTheWindowIsGoneAnswersThatItIsDisconnected) {
  open();
  AccessiblePtr acc = client();
  ASSERT_TRUE(acc);
  // Same order as in the destructor, the wizard before its window. `acc` keeps its reference, so
  // the object outlives both and has to answer without them.
  wizard.reset();
  host_.reset();
  LONG count = -1;
  EXPECT_EQ(acc->get_accChildCount(&count), RPC_E_DISCONNECTED);
  BSTR name = nullptr;
  // Even the question about the object itself, which needs no child, must give the same error.
  EXPECT_EQ(acc->get_accName(child(CHILDID_SELF), &name), RPC_E_DISCONNECTED);
}

}  // namespace
}  // namespace orvelle::ui::pages::testing
