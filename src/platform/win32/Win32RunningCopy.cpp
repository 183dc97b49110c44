#include "platform/win32/Win32RunningCopy.h"

#include <cstdint>
#include <cwchar>

#include "platform/Form.h"
#include "platform/win32/Win32Handle.h"
#include "platform/win32/Win32Internal.h"
#include "platform/win32/Win32Text.h"

namespace zk {
namespace {

constexpr wchar_t kMeetingClass[] = L"ZelkitRunningCopy";
constexpr UINT kComeForward = WM_APP + 1;
constexpr LRESULT kCameForward = 0x5A4B;  // the answer of a copy that listens
constexpr DWORD kLookAgainMs = 100;

std::wstring Hex(std::uint64_t value) {
  wchar_t text[17];
  std::swprintf(text, std::size(text), L"%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::wstring UpperCase(std::wstring text) {
  if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// 64-bit FNV-1a over the UTF-16 units: short, and the same in every run.
std::uint64_t Hash(const std::wstring& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const wchar_t unit : text) {
    h ^= static_cast<std::uint16_t>(unit);
    h *= 1099511628211ull;
  }
  return h;
}

// The folder as the file system knows it: its volume's serial number and its file index, the
// same whichever path reaches it. A folder that cannot be opened is known by its full path,
// without regard to case, as the file system compares names.
std::wstring FolderIdentity(std::wstring folder) {
  while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/') &&
         folder[folder.size() - 2] != L':')
    folder.pop_back();
  if (folder.empty()) folder = L".";
  win32::ScopedHandle handle(::CreateFileW(
      folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle.Valid() && ::GetFileInformationByHandle(handle.Get(), &info))
    return Hex(info.dwVolumeSerialNumber) + L"-" +
           Hex((std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
  std::wstring full(MAX_PATH, L'\0');
  const DWORD length =
      ::GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  full.resize(length < full.size() ? length : 0);
  return L"path-" + Hex(Hash(UpperCase(full.empty() ? folder : full)));
}

std::wstring KeyFor(const std::string& settingsPath) {
  const std::wstring path = win32::Wide(settingsPath);
  const size_t cut = path.find_last_of(L"\\/:");
  const std::wstring folder = cut == std::wstring::npos ? L"." : path.substr(0, cut + 1);
  return L"Zelkit-" + FolderIdentity(folder);
}

LRESULT CALLBACK MeetingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kComeForward) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  auto* comeForward =
      reinterpret_cast<std::function<void()>*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (comeForward && *comeForward) (*comeForward)();
  return kCameForward;
}

}  // namespace

Win32RunningCopy::Win32RunningCopy(const std::string& settingsPath) : key_(KeyFor(settingsPath)) {
  // Local\: the user's own session; another session's copies are no concern of this one.
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (L"Local\\" + key_).c_str());
  const DWORD cause = ::GetLastError();
  // A copy that runs with other rights (elevated) holds a mutex that this one may not open.
  if (!mutex) {
    heldElsewhere_ = cause == ERROR_ACCESS_DENIED;
    return;
  }
  if (cause == ERROR_ALREADY_EXISTS) {
    heldElsewhere_ = true;
    ::CloseHandle(mutex);
    return;
  }
  mutex_ = mutex;
}

Win32RunningCopy::~Win32RunningCopy() {
  if (window_) ::DestroyWindow(static_cast<HWND>(window_));
  if (mutex_) ::CloseHandle(static_cast<HANDLE>(mutex_));
}

bool Win32RunningCopy::AskRunningCopyToComeForward(int waitMs) const {
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(waitMs);
  HWND running = nullptr;
  while (!(running = ::FindWindowExW(HWND_MESSAGE, nullptr, kMeetingClass, key_.c_str()))) {
    if (::GetTickCount64() >= deadline) return false;
    ::Sleep(kLookAgainMs);
  }
  // This start is the user's latest action, so it may hand the foreground on.
  DWORD process = 0;
  ::GetWindowThreadProcessId(running, &process);
  ::AllowSetForegroundWindow(process);
  DWORD_PTR answer = 0;
  return ::SendMessageTimeoutW(running, kComeForward, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                               static_cast<UINT>(waitMs), &answer) != 0 &&
         answer == static_cast<DWORD_PTR>(kCameForward);
}

void Win32RunningCopy::Listen(std::function<void()> comeForward) {
  if (!mutex_ || window_) return;
  static const bool registered = [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &MeetingWindowProc;
    c.hInstance = win32::Instance();
    c.lpszClassName = kMeetingClass;
    return ::RegisterClassExW(&c) != 0;
  }();
  (void)registered;
  comeForward_ = std::move(comeForward);
  const HWND window = ::CreateWindowExW(0, kMeetingClass, key_.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, win32::Instance(), nullptr);
  if (!window) return;
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&comeForward_));
  window_ = window;
}

void Win32BringToFront(TForm& form) {
  form.SetWindowState(TWindowState::wsNormal);
  const HWND window = win32::HwndOf(&form);
  if (!window) return;
  // The settings dialog, while it is open, keeps the input and comes forward with the board.
  ::SetForegroundWindow(::GetLastActivePopup(window));
}

}  // namespace zk
