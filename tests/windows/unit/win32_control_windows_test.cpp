// The controls' windows on the real backend: each window that the backend subclasses gets its
// class's own procedure back before it is destroyed, so that no message of its destruction
// reaches a peer that has already gone.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/Form.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Internal.h"

namespace zk {
namespace {

// For each watched window: whether its procedure was its class's own when WM_DESTROY came.
std::map<HWND, bool> ownProcedureAtDestroy;

bool HasOwnProcedure(HWND window) {
  return ::GetWindowLongPtrW(window, GWLP_WNDPROC) ==
         static_cast<LONG_PTR>(::GetClassLongPtrW(window, GCLP_WNDPROC));
}

LRESULT CALLBACK WatchDestruction(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->message == WM_DESTROY) {
    const auto watched = ownProcedureAtDestroy.find(sent->hwnd);
    if (watched != ownProcedureAtDestroy.end()) watched->second = HasOwnProcedure(sent->hwnd);
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(Win32ControlWindowsTest, EachSubclassGoesBeforeItsWindow) {
  Win32Backend backend;
  SetBackend(&backend);
  auto form = std::make_unique<TForm>(nullptr, "Form");
  auto* panel = form->Make<TGroupBox>(form.get(), "panel");
  const TControl* controls[] = {
      form->Make<TLabel>(panel, "labelOnPanel"), form->Make<TLabel>(form.get(), "label"),
      form->Make<TButton>(form.get(), "button"), form->Make<TCheckBox>(form.get(), "box"),
      form->Make<TComboBox>(form.get(), "list"), form->Make<TEdit>(form.get(), "edit")};
  std::map<HWND, std::string> names;
  for (const TControl* control : controls) {
    const HWND window = win32::HwndOf(control);
    ASSERT_NE(window, nullptr) << control->Name();
    // Subclassed while it lives: the test sees the difference.
    EXPECT_FALSE(HasOwnProcedure(window)) << control->Name();
    names[window] = control->Name();
    ownProcedureAtDestroy[window] = false;
  }
  const HHOOK hook =
      ::SetWindowsHookExW(WH_CALLWNDPROC, &WatchDestruction, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  form.reset();
  ::UnhookWindowsHookEx(hook);
  SetBackend(nullptr);
  for (const auto& [window, own] : ownProcedureAtDestroy) EXPECT_TRUE(own) << names[window];
}

}  // namespace
}  // namespace zk
