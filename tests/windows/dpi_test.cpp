// The Win32 backend's scaling between the designed 96-dpi layout and a window's pixels, where
// Wine cannot show it end to end: a window that moves to a monitor of another DPI
// (WM_DPICHANGED, which Wine never sends), and desktops of several monitors with scalings of
// their own.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Dpi.h"
#include "platform/win32/Win32Internal.h"

namespace zk {
namespace {

using win32::MonitorScale;

RECT ChildRect(HWND parent, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

LONG FontHeight(HWND window) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font.lfHeight;
}

class DpiChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackend(&backend_);
    form_ = std::make_unique<TForm>(nullptr, "Form");
    label_ = new TLabel(form_.get(), form_.get(), "Label");
    label_->SetBounds(2, 188, 40, 19);
    label_->SetCaption("ab");
    TFont font;
    font.Height = 15;
    label_->SetFont(font);
    close_ = new TButton(form_.get(), form_.get(), "Close");
    close_->SetBounds(312, 0, 20, 18);
    close_->SetAnchorRight(true);
    form_->SetClientSize(333, 249);
    form_->SetLeft(30);
    form_->SetTop(40);
    form_->Show();
    backend_.ProcessMessages();
    window_ = win32::HwndOf(form_.get());
  }
  void TearDown() override {
    form_.reset();
    SetBackend(nullptr);
  }
  static HWND Window(const TControl& control) { return win32::HwndOf(&control); }

  Win32Backend backend_;
  std::unique_ptr<TForm> form_;
  TLabel* label_ = nullptr;
  TButton* close_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(DpiChangeTest, TheWindowTakesTheSuggestedPlaceAndItsControlsTheNewScale) {
  // What the system asks for before it suggests a place: the designed client at 144 dpi in
  // the frame of 144 dpi.
  SIZE asked{};
  ASSERT_TRUE(SendMessageW(window_, 0x02E4 /* WM_GETDPISCALEDSIZE */, 144,
                           reinterpret_cast<LPARAM>(&asked)));
  const RECT frame = win32::FrameForDpi(WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME, 0, 144);
  EXPECT_EQ(asked.cx, 500 + frame.left + frame.right);
  EXPECT_EQ(asked.cy, 374 + frame.top + frame.bottom);

  // Windows suggests that size. Wine keeps drawing the frame of the system's DPI (96 here)
  // around every window: the place suggested here has that frame around the same client.
  RECT suggested{100, 80, 100 + 500, 80 + 374};
  AdjustWindowRectEx(&suggested, WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME, FALSE, 0);
  OffsetRect(&suggested, 100 - suggested.left, 80 - suggested.top);
  SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  backend_.ProcessMessages();

  RECT outer, client;
  GetWindowRect(window_, &outer);
  GetClientRect(window_, &client);
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.top, 80);
  EXPECT_EQ(client.right, 500);
  EXPECT_EQ(client.bottom, 374);
  // The form keeps its designed size, and reports its place in designed pixels.
  EXPECT_EQ(form_->ClientWidth(), 333);
  EXPECT_EQ(form_->ClientHeight(), 249);

  const HWND label = Window(*label_);
  ASSERT_NE(label, nullptr);
  const RECT l = ChildRect(window_, label);
  EXPECT_EQ(l.left, 3);
  EXPECT_EQ(l.top, 282);
  EXPECT_GE(l.right - l.left, 60);
  EXPECT_EQ(FontHeight(label), -23);  // 15 at 96 dpi
  // The × button keeps its scaled distance to the right edge: 1 designed pixel.
  const RECT c = ChildRect(window_, Window(*close_));
  EXPECT_EQ(c.right, 500 - 2);
  EXPECT_EQ(c.right - c.left, 30);
  EXPECT_EQ(c.bottom - c.top, 27);

  // And back to 96 dpi.
  RECT back{0, 0, 333, 249};
  AdjustWindowRectEx(&back, WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME, FALSE, 0);
  OffsetRect(&back, 30 - back.left, 40 - back.top);
  SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&back));
  backend_.ProcessMessages();
  EXPECT_EQ(FontHeight(label), -15);
  EXPECT_EQ(ChildRect(window_, label).top, 188);
}

// A primary monitor at 150 % and one at 100 % right of it, and one at 200 % above the primary.
const std::vector<MonitorScale> kDesktop = {
    {{0, 0, 1920, 1080}, 144}, {{1920, 0, 3840, 1080}, 96}, {{0, -2160, 3840, 0}, 192}};

TEST(DesktopCoordinatesTest, EachMonitorKeepsItsCornerAndScalesFromThere) {
  struct Case {
    POINT pixels, designed;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}},                          // the primary's corner
      {{300, 150}, {200, 100}},                  // on the primary: simply scaled
      {{1919, 1079}, {1279, 719}},               // its far corner
      {{1920 + 300, 150}, {2220, 150}},          // on the 100 % monitor: unscaled from its corner
      {{200, -2160 + 400}, {100, -2160 + 200}},  // on the 200 % one
  };
  for (const Case& c : cases) {
    const POINT designed = win32::DesignedPoint(c.pixels, kDesktop);
    EXPECT_EQ(designed.x, c.designed.x) << c.pixels.x << "," << c.pixels.y;
    EXPECT_EQ(designed.y, c.designed.y) << c.pixels.x << "," << c.pixels.y;
    MonitorScale on{};
    const POINT back = win32::PixelPoint(c.designed, kDesktop, &on);
    EXPECT_EQ(back.x, c.pixels.x) << c.designed.x;
    EXPECT_EQ(back.y, c.pixels.y) << c.designed.y;
    EXPECT_TRUE(PtInRect(&on.pixels, back));
  }
  // Between the primary's designed right edge (1280) and the next monitor's corner (1920) lies
  // no monitor: a place there goes to the nearer one.
  EXPECT_EQ(win32::PixelPoint({1300, 100}, kDesktop).x, 1950);
  EXPECT_EQ(win32::PixelPoint({1900, 100}, kDesktop).x, 1900);

  const TRect work = win32::DesignedRect({0, 0, 1920, 1040}, kDesktop);
  EXPECT_EQ(work.Right, 1280);
  EXPECT_EQ(work.Bottom, 693);
}

TEST(DesktopCoordinatesTest, DesignedLengthsRoundToTheNearestPixel) {
  EXPECT_EQ(win32::Scaled(333, 144), 500);  // 499.5
  EXPECT_EQ(win32::Scaled(-5, 144), -8);    // -7.5
  EXPECT_EQ(win32::Scaled(15, 120), 19);    // 18.75
  EXPECT_EQ(win32::Unscaled(500, 144), 333);
  EXPECT_EQ(win32::Unscaled(5, 192), 3);  // 2.5
  for (int designed = -50; designed <= 400; ++designed)
    for (UINT dpi : {96u, 120u, 144u, 168u, 192u})
      EXPECT_EQ(win32::Unscaled(win32::Scaled(designed, dpi), dpi), designed) << dpi;
}

}  // namespace
}  // namespace zk
