// Reads the state of every window on the Wine desktop for the end-to-end tests, which drive
// Zelkit.exe from outside: one JSON object a line per window (top-level windows, then each one's
// descendants), then a line "end". It answers each line "dump" on its standard input, so one
// process serves a whole test and a reading costs milliseconds rather than a Wine start.
// Texts of another process's edit boxes and combo boxes come only through WM_GETTEXT.
// "accessible HWND" answers with what a screen reader reads of that window through Active
// Accessibility (its client object's name, description and role), then "end".
// A line "measure HEIGHT WEIGHT FACE|TEXT" is answered with the width in pixels of TEXT drawn in
// that face at that character height, then "end" (for comparing Japanese faces); a line
// "manifest PATH" with the DPI settings and the number of systems named in the manifest of the
// program at PATH, as the system reads them, one "name=value" a line, then "end".
#include <windows.h>
// After windows.h: the COM and accessibility headers build on it.
#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A hung window must not hold the test: each message gets a second at most.
LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 1000, &result))
    return -1;
  return static_cast<LRESULT>(result);
}

// Edit boxes and combo boxes keep their texts to themselves and answer WM_GETTEXT; every other
// window's text is kept by the window system and read without a message, which stays quick
// while the program is busy or the machine loaded.
std::wstring TextOf(HWND window, bool asked) {
  if (!asked) {
    wchar_t text[1024];
    const int length = InternalGetWindowText(window, text, 1024);
    return std::wstring(text, static_cast<size_t>(length > 0 ? length : 0));
  }
  const LRESULT length = Ask(window, WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got = Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// Width of `text` in pixels, drawn with `font` on a screen-compatible surface.
long TextWidth(const LOGFONTW& font, const std::wstring& text) {
  const HDC dc = CreateCompatibleDC(nullptr);
  const HFONT made = CreateFontIndirectW(&font);
  const HGDIOBJ old = SelectObject(dc, made);
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  DeleteObject(made);
  DeleteDC(dc);
  return size.cx;
}

// What the system reads from a program's manifest (its resource 1).
void PrintManifest(const std::wstring& program) {
  ACTCTXW request{};
  request.cbSize = sizeof request;
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = program.c_str();
  request.lpResourceName = MAKEINTRESOURCEW(1);
  const HANDLE context = CreateActCtxW(&request);
  if (context == INVALID_HANDLE_VALUE) return;
  const std::pair<const wchar_t*, const wchar_t*> settings[] = {
      {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"},
      {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"}};
  for (const auto& [space, name] : settings) {
    wchar_t value[256] = {};
    SIZE_T length = 0;
    if (QueryActCtxSettingsW(0, context, space, name, value, 256, &length))
      std::printf("%s=%s\n", Utf8(name).c_str(), Utf8(value).c_str());
  }
  // The element count leads the compatibility information, whatever the size of its elements.
  SIZE_T size = 0;
  QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, nullptr, 0, &size);
  std::string information(size, '\0');
  if (size >= sizeof(DWORD) &&
      QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext,
                   information.data(), size, &size))
    std::printf("supportedOS=%lu\n", *reinterpret_cast<const DWORD*>(information.data()));
  ReleaseActCtx(context);
}

std::string RectJson(const RECT& r) {
  char text[64];
  std::snprintf(text, sizeof text, "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right, r.bottom);
  return text;
}

void Print(HWND window) {
  wchar_t className[256] = {};
  GetClassNameW(window, className, 256);
  const std::wstring windowClass = className;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  RECT outer{}, client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  POINT corner{0, 0};
  ClientToScreen(window, &corner);
  OffsetRect(&client, corner.x, corner.y);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  std::string line = "{\"hwnd\":" + std::to_string(reinterpret_cast<uintptr_t>(window));
  line +=
      ",\"parent\":" + std::to_string(reinterpret_cast<uintptr_t>(GetAncestor(window, GA_PARENT)));
  line += ",\"owner\":" + std::to_string(reinterpret_cast<uintptr_t>(GetWindow(window, GW_OWNER)));
  line += ",\"pid\":" + std::to_string(pid);
  line += ",\"class\":" + Quoted(Utf8(windowClass));
  line += ",\"id\":" + std::to_string(GetDlgCtrlID(window));
  const bool edit = _wcsicmp(className, L"Edit") == 0;
  const bool combo = _wcsicmp(className, L"ComboBox") == 0;
  line += ",\"text\":" + Quoted(Utf8(TextOf(window, edit || combo)));
  line += ",\"rect\":" + RectJson(outer);
  line += ",\"client\":" + RectJson(client);
  line += ",\"visible\":" + std::string(IsWindowVisible(window) ? "true" : "false");
  line += ",\"enabled\":" + std::string(IsWindowEnabled(window) ? "true" : "false");
  line += ",\"style\":" + std::to_string(static_cast<unsigned long>(style));
  line += ",\"exstyle\":" +
          std::to_string(static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
  line += ",\"iconic\":" + std::string(IsIconic(window) ? "true" : "false");
  const LONG_PTR kind = style & BS_TYPEMASK;
  if (_wcsicmp(className, L"Button") == 0 &&
      (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
       kind == BS_AUTO3STATE || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON))
    line += ",\"checked\":" + std::to_string(Ask(window, BM_GETCHECK, 0, 0));
  if (combo) {
    line += ",\"selected\":" + std::to_string(Ask(window, CB_GETCURSEL, 0, 0));
    line += ",\"count\":" + std::to_string(Ask(window, CB_GETCOUNT, 0, 0));
  }
  const bool topLevel = GetAncestor(window, GA_PARENT) == GetDesktopWindow();
  line += ",\"top\":" + std::string(topLevel ? "true" : "false");
  std::fputs((line + "}\n").c_str(), stdout);
}

BOOL CALLBACK PrintChild(HWND window, LPARAM) {
  Print(window);
  return TRUE;
}

BOOL CALLBACK PrintTopLevel(HWND window, LPARAM) {
  // Only the windows of other programs: Wine's own services keep hidden windows of their own.
  wchar_t className[256] = {};
  GetClassNameW(window, className, 256);
  if (wcsncmp(className, L"__wine", 6) == 0) return TRUE;
  Print(window);
  // A hidden window's controls are of no interest until it shows.
  if (IsWindowVisible(window)) EnumChildWindows(window, &PrintChild, 0);
  return TRUE;
}

std::string Text(BSTR text) {
  std::string out = text ? Utf8(std::wstring(text, SysStringLen(text))) : std::string();
  SysFreeString(text);
  return out;
}

// The window's client object as another program (a screen reader) gets it: the window's own
// answer to WM_GETOBJECT, or the system's object for it. (IID_IAccessible from liboleacc.a is a
// jump into oleacc.dll, not the identifier: __uuidof gives the identifier.)
void PrintAccessible(HWND window) {
  IAccessible* object = nullptr;
  const HRESULT got =
      AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                 reinterpret_cast<void**>(&object));
  if (FAILED(got)) {
    std::fputs(("{\"error\":" + std::to_string(static_cast<unsigned long>(got)) + "}\n").c_str(),
               stdout);
    return;
  }
  VARIANT self;
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr, description = nullptr;
  VARIANT role;
  VariantInit(&role);
  object->get_accName(self, &name);
  object->get_accDescription(self, &description);
  object->get_accRole(self, &role);
  std::string line = "{\"name\":" + Quoted(Text(name));
  line += ",\"description\":" + Quoted(Text(description));
  line += ",\"role\":" + std::to_string(role.vt == VT_I4 ? role.lVal : -1) + "}\n";
  std::fputs(line.c_str(), stdout);
  object->Release();
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::string command;
  while (std::getline(std::cin, command)) {
    if (!command.empty() && command.back() == '\r') command.pop_back();
    if (command == "dump") EnumWindows(&PrintTopLevel, 0);
    if (command.rfind("accessible ", 0) == 0)
      PrintAccessible(reinterpret_cast<HWND>(std::strtoull(command.c_str() + 11, nullptr, 10)));
    if (command.rfind("manifest ", 0) == 0) PrintManifest(Wide(command.substr(9)));
    if (command.rfind("measure ", 0) == 0) {
      // measure HEIGHT WEIGHT FACE|TEXT
      LOGFONTW spec{};
      int height = 0, weight = 0, used = 0;
      std::sscanf(command.c_str(), "measure %d %d %n", &height, &weight, &used);
      const std::wstring rest = Wide(command.substr(static_cast<size_t>(used)));
      const size_t bar = rest.find(L'|');
      const std::wstring face = rest.substr(0, std::min<size_t>(bar, LF_FACESIZE - 1));
      spec.lfHeight = -height;
      spec.lfWeight = weight;
      spec.lfCharSet = SHIFTJIS_CHARSET;
      face.copy(spec.lfFaceName, face.size());
      std::printf("%ld\n", bar == std::wstring::npos ? 0L : TextWidth(spec, rest.substr(bar + 1)));
    }
    std::fputs("end\n", stdout);
    std::fflush(stdout);
  }
  return 0;
}
