#pragma once
// What a screen reader reads of a control through Active Accessibility (and UI Automation's
// bridge to it): the system's own object for the control's window, with the name, the
// description and the role that the control gives itself.
#include "platform/Controls.h"
#include "platform/win32/Win32Api.h"

namespace zk::win32 {

// Answers WM_GETOBJECT for a control's window. False (the system answers) when the control
// has nothing of its own to say.
bool AnswerAccessibleObject(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT& result);
// Tells listening screen readers that the control's description changed (a change of a
// window's text the system tells by itself).
void NotifyDescriptionChanged(HWND hwnd);

}  // namespace zk::win32
