// The three moments the settings file is used: load at creation, save of one slot after the
// dialog's OK, save of everything at shutdown.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Application.h"
#include "platform/Backend.h"
#include "platform/OsServices.h"
#include "settings/IniInteger.h"
#include "settings/IniValues.h"
#include "settings/SettingsFile.h"
#include "settings/SlotKeys.h"
#include "ui/Unit1.h"

namespace zk {
namespace {

constexpr const char* kSystem = "System";

std::string CurrentSettingsPath() {
  return SettingsPathFor(Application().ExeName());
}

// Floor division: the default position is taken toward negative infinity.
int FloorHalf(int v) {
  return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// Whether any part of the window's outer rectangle lies on one of the screens.
bool OnAnyScreen(const TRect& window, const std::vector<TRect>& screens) {
  for (const TRect& s : screens)
    if (window.Left < s.Right && s.Left < window.Right && window.Top < s.Bottom &&
        s.Top < window.Bottom)
      return true;
  return false;
}

// A stored position, if the file holds one that reads as an integer.
std::optional<int32_t> StoredInteger(const IniImage& image, std::string_view key) {
  const std::optional<std::string> text = image.Value(kSystem, key);
  return text ? ParseIniInteger(*text) : std::nullopt;
}

}  // namespace

void TForm1::LoadSettings() {
  settingsLoaded = false;
  const IniImage image = ReadSettingsImage(CurrentSettingsPath());
  settingsLoaded = true;

  const TRect work = CurrentBackend().Os().WorkArea();
  const int defaultTop = FloorHalf(work.Height() - Height());
  const int defaultLeft = FloorHalf(work.Width() - Width());
  SetTop(ReadInteger(image, kSystem, "Form1Top2", defaultTop));
  SetLeft(ReadInteger(image, kSystem, "Form1Left2", defaultLeft));
  SetClientHeight(ReadInteger(image, kSystem, "Form1ClientHeight2", ClientHeight()));
  SetClientWidth(ReadInteger(image, kSystem, "Form1ClientWidth2", ClientWidth()));
  bool centreTop = !StoredInteger(image, "Form1Top2");
  bool centreLeft = !StoredInteger(image, "Form1Left2");
  // A position stored on a monitor that is gone would leave the window where nobody can
  // reach it; a window still partly visible can be dragged back and stays where it was.
  // Without any screen to compare with, nothing is moved.
  const std::vector<TRect> screens = CurrentBackend().Os().Screens();
  if (!screens.empty() &&
      !OnAnyScreen({Left(), Top(), Left() + Width(), Top() + Height()}, screens)) {
    SetTop(defaultTop);
    SetLeft(defaultLeft);
    centreTop = centreLeft = true;
  }
  // The outer size above holds the frame that the window manager was guessed to draw; once
  // it has told the real one, a default position is computed again with it.
  if (centreTop || centreLeft) {
    OnFrameKnown = [centreTop, centreLeft, done = false](TForm& form) mutable {
      if (std::exchange(done, true)) return;
      const TRect area = CurrentBackend().Os().WorkArea();
      if (centreTop) form.SetTop(FloorHalf(area.Height() - form.Height()));
      if (centreLeft) form.SetLeft(FloorHalf(area.Width() - form.Width()));
    };
  }

  for (int n = 1; n <= kSlotCount; ++n) {
    ReadSlotKeys(image, n, *this);
    if (ch_Sound0[n]) StartupSoundStep(n);
    FillSlotPanel(n);
  }
}

void TForm1::SaveSlotSettings(int n) {
  const std::string path = CurrentSettingsPath();
  IniImage image = ReadSettingsImage(path);
  WriteSlotKeys(image, n, *this);
  WriteSettingsImage(path, image);
}

void TForm1::SaveSettings() {
  const std::string path = CurrentSettingsPath();
  IniImage image = ReadSettingsImage(path);
  // A minimised window stores where and how large it will be when restored; in compact mode
  // these are the borderless window's values.
  const TRect g = RestoredGeometry();
  WriteInteger(image, kSystem, "Form1Top2", g.Top);
  WriteInteger(image, kSystem, "Form1Left2", g.Left);
  WriteInteger(image, kSystem, "Form1ClientHeight2", g.Height());
  WriteInteger(image, kSystem, "Form1ClientWidth2", g.Width());
  for (int n = 1; n <= kSlotCount; ++n) WriteSlotKeys(image, n, *this);
  WriteSettingsImage(path, image);
}

}  // namespace zk
