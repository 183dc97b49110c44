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
constexpr UINT kRequest = WM_APP + 1;  // from a later start: wParam the kind, lParam the slot
constexpr UINT kTake = WM_APP + 2;     // to itself: carry out a request that was answered
constexpr LRESULT kTaken = 0x5A4B;     // the answers of a copy that listens
constexpr LRESULT kRefused = 0x5A4E;
constexpr DWORD kLookAgainMs = 50;

std::wstring Hex(std::uint64_t value) {
  wchar_t text[17];
  std::swprintf(text, std::size(text), L"%016llx", static_cast<unsigned long long>(value));
  return text;
}

// As the file system compares names: without regard to case.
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
  const std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
  return L"Zelkit-" + FolderIdentity(folder) + L"-" + Hex(Hash(UpperCase(name)));
}

LRESULT CALLBACK MeetingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kRequest && message != kTake)
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  const auto* handlers =
      reinterpret_cast<Win32RunningCopy::Handlers*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  const auto kind = static_cast<long long>(wParam);
  const auto slot = static_cast<long long>(lParam);
  if (message == kTake) {
    if (handlers && handlers->take) handlers->take(kind, slot);
    return 0;
  }
  // Nothing happens before the answer: the request is checked, handed to the message loop
  // (where the board's own events go; a command may wait on a box), and then said to be taken.
  if (!handlers || !handlers->check || !handlers->check(kind, slot) ||
      !::PostMessageW(hwnd, kTake, wParam, lParam))
    return kRefused;
  return kTaken;
}

// A later start's state while it waits for the answer of a request sent once.
struct Waiting {
  bool answered = false;
  LRESULT answer = 0;
};

VOID CALLBACK Answered(HWND, UINT, ULONG_PTR data, LRESULT result) {
  auto* waiting = reinterpret_cast<Waiting*>(data);
  waiting->answered = true;
  waiting->answer = result;
}

// Runs what was sent to this thread meanwhile, the answer's callback among them.
void PumpFor(DWORD ms) {
  ::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace

Win32RunningCopy::Win32RunningCopy(const std::string& settingsPath) : key_(KeyFor(settingsPath)) {
  TryAgain();
}

Win32RunningCopy::~Win32RunningCopy() {
  StopListening();
  if (mutex_) ::CloseHandle(static_cast<HANDLE>(mutex_));
}

bool Win32RunningCopy::TryAgain() {
  if (mutex_) return true;
  // Local\: the user's own session; another session's copies are no concern of this one.
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (L"Local\\" + key_).c_str());
  const DWORD cause = ::GetLastError();
  // A copy that runs with other rights (elevated) holds a mutex that this one may not open.
  if (!mutex) {
    heldElsewhere_ = cause == ERROR_ACCESS_DENIED;
    return !heldElsewhere_;
  }
  if (cause == ERROR_ALREADY_EXISTS) {
    heldElsewhere_ = true;
    ::CloseHandle(mutex);
    return false;
  }
  mutex_ = mutex;
  heldElsewhere_ = false;
  return true;
}

Win32RunningCopy::Answer Win32RunningCopy::Ask(long long kind, long long slot, int waitMs) {
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(waitMs);
  // Lives until this start ends: the answer may come after it has stopped waiting.
  static Waiting waiting;
  waiting = Waiting{};
  bool sent = false;
  for (;;) {
    if (!sent) {
      if (const HWND running =
              ::FindWindowExW(HWND_MESSAGE, nullptr, kMeetingClass, key_.c_str())) {
        // This start is the user's latest action, so it may hand the foreground on.
        DWORD process = 0;
        ::GetWindowThreadProcessId(running, &process);
        ::AllowSetForegroundWindow(process);
        // Sent once: a slot command must never be carried out twice.
        sent = ::SendMessageCallbackW(running, kRequest, static_cast<WPARAM>(kind),
                                      static_cast<LPARAM>(slot), &Answered,
                                      reinterpret_cast<ULONG_PTR>(&waiting)) != 0;
      }
    }
    PumpFor(kLookAgainMs);
    if (waiting.answered) return waiting.answer == kTaken ? Answer::Taken : Answer::Refused;
    // A copy that is going answers nothing; once it has ended, this start runs.
    if (TryAgain()) return Answer::Gone;
    if (::GetTickCount64() >= deadline) return Answer::NoAnswer;
  }
}

void Win32RunningCopy::Listen(Check check, Take take) {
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
  handlers_ = Handlers{std::move(check), std::move(take)};
  const HWND window = ::CreateWindowExW(0, kMeetingClass, key_.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, win32::Instance(), nullptr);
  if (!window) return;
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&handlers_));
  window_ = window;
}

void Win32RunningCopy::TakeLater(long long kind, long long slot) {
  if (window_)
    ::PostMessageW(static_cast<HWND>(window_), kTake, static_cast<WPARAM>(kind),
                   static_cast<LPARAM>(slot));
}

void Win32RunningCopy::StopListening() {
  if (!window_) return;
  // Requests sent meanwhile and not yet answered fail with the window; the later start goes
  // on waiting for the lock.
  ::DestroyWindow(static_cast<HWND>(window_));
  window_ = nullptr;
}

void Win32BringToFront(TForm& form) {
  form.SetWindowState(TWindowState::wsNormal);
  const HWND window = win32::HwndOf(&form);
  if (!window) return;
  // The settings dialog, while it is open, keeps the input and comes forward with the board.
  ::SetForegroundWindow(::GetLastActivePopup(window));
}

}  // namespace zk
