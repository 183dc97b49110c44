#include "platform/win32/Win32MediaDevice.h"

#include "platform/Exception.h"
#include "platform/win32/Win32Internal.h"
#include "platform/win32/Win32Text.h"

namespace zk {
namespace {

constexpr const char* kUnknownError = "原因不明のエラー";

std::string ErrorText(MCIERROR error) {
  wchar_t text[256] = {};
  if (!::mciGetErrorStringW(error, text, static_cast<UINT>(std::size(text))) || !text[0])
    return kUnknownError;
  return win32::Utf8(text);
}

}  // namespace

Win32MediaDevice::~Win32MediaDevice() {
  Close();
}

// The command structures, not a command string: the path stays one argument whatever it holds.
void Win32MediaDevice::Open(const std::string& path) {
  Close();
  const std::wstring element = win32::Wide(path);
  // Without an alias of its own the device would be known by its file's name, and a second
  // player could not open the same file.
  static unsigned opened = 0;
  const std::wstring alias = L"zelkit" + std::to_wstring(++opened);
  MCI_OPEN_PARMSW open{};
  open.lpstrDeviceType = L"mpegvideo";
  open.lpstrElementName = element.c_str();
  open.lpstrAlias = alias.c_str();
  const MCIERROR error =
      ::mciSendCommandW(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS,
                        reinterpret_cast<DWORD_PTR>(&open));
  if (error) throw Exception(ErrorText(error));
  device_ = open.wDeviceID;
}

// From the start, and back at once: nobody waits for the end of a sound.
void Win32MediaDevice::Play() {
  if (!device_) return;
  MCI_PLAY_PARMS play{};
  play.dwFrom = 0;
  ::mciSendCommandW(device_, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&play));
}

void Win32MediaDevice::Close() {
  if (!device_) return;
  MCI_GENERIC_PARMS close{};
  ::mciSendCommandW(device_, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&close));
  device_ = 0;
}

}  // namespace zk
