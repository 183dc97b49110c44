#include "platform/win32/Win32MediaDevice.h"

#include "platform/Exception.h"
#include "platform/win32/Win32Internal.h"
#include "platform/win32/Win32Text.h"

namespace zk {
namespace {

constexpr const char* kUnknownError = "原因不明のエラー";
// How long a play may take to get going (or to give up) before it is taken for playing: the
// answer comes within milliseconds, later on a loaded machine.
constexpr ULONGLONG kStartMs = 2000;
constexpr DWORD kLookAgainMs = 10;

std::string ErrorText(MCIERROR error) {
  wchar_t text[256] = {};
  if (!::mciGetErrorStringW(error, text, static_cast<UINT>(std::size(text))) || !text[0])
    return kUnknownError;
  return win32::Utf8(text);
}

void Check(MCIERROR error) {
  if (error) throw Exception(ErrorText(error));
}

DWORD_PTR Status(MCIDEVICEID device, DWORD item) {
  MCI_STATUS_PARMS status{};
  status.dwItem = item;
  Check(::mciSendCommandW(device, MCI_STATUS, MCI_WAIT | MCI_STATUS_ITEM,
                          reinterpret_cast<DWORD_PTR>(&status)));
  return status.dwReturn;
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
  Check(::mciSendCommandW(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS,
                          reinterpret_cast<DWORD_PTR>(&open)));
  device_ = open.wDeviceID;
}

// From the start, and back as soon as the sound is under way: nobody waits for its end.
void Win32MediaDevice::Play() {
  if (!device_) return;
  MCI_PLAY_PARMS play{};
  play.dwFrom = 0;
  Check(::mciSendCommandW(device_, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&play)));
  ConfirmPlaying(::GetTickCount64());
}

// MCI accepts a play at once, also of a file that its decoder then gives up on: under Wine the
// mode stays "playing" for some milliseconds while the position stays at 0, or jumps to the end
// that the file's first bytes made it guess, and nothing is heard. A sound plays once its
// position moves short of its end; one that stops before that, or is over before its length
// has passed since the play was accepted, plays nothing. (A sound shorter than the play call
// took could be taken for one that did not play: alert sounds are longer by far.)
void Win32MediaDevice::ConfirmPlaying(unsigned long long started) {
  const DWORD_PTR length = Status(device_, MCI_STATUS_LENGTH);
  for (;;) {
    const DWORD_PTR mode = Status(device_, MCI_STATUS_MODE);
    const DWORD_PTR position = Status(device_, MCI_STATUS_POSITION);
    const ULONGLONG elapsed = ::GetTickCount64() - started;
    if (length > 0 && position >= length) {
      if (elapsed >= length) return;
      throw Exception(ErrorText(MCIERR_INVALID_FILE));
    }
    if (position > 0 && mode == MCI_MODE_PLAY) return;
    const bool starting =
        mode == MCI_MODE_PLAY || mode == MCI_MODE_SEEK || mode == MCI_MODE_NOT_READY;
    if (!starting) throw Exception(ErrorText(MCIERR_INVALID_FILE));
    if (elapsed >= kStartMs) return;
    ::Sleep(kLookAgainMs);
  }
}

// The identifier goes whatever the close answers: a device that cannot be closed cannot be
// used either, and a close runs where nothing could report it (a player's destruction).
void Win32MediaDevice::Close() {
  if (!device_) return;
  MCI_GENERIC_PARMS close{};
  ::mciSendCommandW(device_, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&close));
  device_ = 0;
}

}  // namespace zk
