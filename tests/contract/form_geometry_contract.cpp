// Form geometry: the program lays out in the client size, Width and Height add the frame,
// the smallest size holds for the program's own resizes once the frame is known, and a switch
// to borderless and back keeps the window itself, its stay-on-top state and its client size.
#include <sstream>
#include <string>

#include "contract/BackendDriver.h"
#include "platform/Form.h"

namespace zk::contract {
namespace {

class FormGeometryContract : public ContractTest {
 protected:
  TForm& NewForm(int clientWidth, int clientHeight) {
    TForm& form = *owner.Make<TForm>("frmCase");
    form.SetClientSize(clientWidth, clientHeight);
    form.SetBounds(140, 110, form.Width(), form.Height());
    return form;
  }

  // The window on the screen is where the form says, as large as it says.
  std::string Mismatch(TForm& form) {
    const ScreenGeometry screen = Driver().OnScreen(form);
    const TRect frame = form.FrameExtents();
    std::ostringstream out;
    if (form.Width() != form.ClientWidth() + frame.Left + frame.Right ||
        form.Height() != form.ClientHeight() + frame.Top + frame.Bottom)
      out << "outer size " << form.Width() << "x" << form.Height() << " is not client "
          << form.ClientWidth() << "x" << form.ClientHeight() << " plus the frame; ";
    if (screen.client.Width() != form.ClientWidth() ||
        screen.client.Height() != form.ClientHeight())
      out << "client on screen " << screen.client.Width() << "x" << screen.client.Height()
          << ", form " << form.ClientWidth() << "x" << form.ClientHeight() << "; ";
    if (screen.outer.Width() != form.Width() || screen.outer.Height() != form.Height())
      out << "outer on screen " << screen.outer.Width() << "x" << screen.outer.Height() << ", form "
          << form.Width() << "x" << form.Height() << "; ";
    if (screen.outer.Left != form.Left() || screen.outer.Top != form.Top())
      out << "outer corner on screen " << screen.outer.Left << "," << screen.outer.Top << ", form "
          << form.Left() << "," << form.Top() << "; ";
    if (!out.str().empty())
      out << "(client on screen at " << screen.client.Left << "," << screen.client.Top << ", frame "
          << frame.Left << "," << frame.Top << "," << frame.Right << "," << frame.Bottom << ")";
    return out.str();
  }
  void ExpectOnScreenAsTheFormSays(TForm& form) {
    EXPECT_TRUE(Driver().Eventually([&] { return Mismatch(form).empty(); })) << Mismatch(form);
  }

  static bool HasFrame(const TRect& frame) {
    return frame.Left > 0 || frame.Top > 0 || frame.Right > 0 || frame.Bottom > 0;
  }
};

TEST_P(FormGeometryContract, WidthAndHeightAreTheClientSizePlusTheFrame) {
  TForm& form = NewForm(320, 200);
  form.Show();
  // A window manager tells the frame once it has framed the window, not before.
  EXPECT_TRUE(Driver().Eventually([&] { return HasFrame(form.FrameExtents()); }))
      << "a sizeable window has a frame once it is shown";
  EXPECT_EQ(form.ClientWidth(), 320);
  EXPECT_EQ(form.ClientHeight(), 200);
  ExpectOnScreenAsTheFormSays(form);

  form.SetWidth(400);
  form.SetHeight(260);
  const TRect now = form.FrameExtents();
  EXPECT_EQ(form.Width(), 400);
  EXPECT_EQ(form.ClientWidth(), 400 - now.Left - now.Right);
  EXPECT_EQ(form.ClientHeight(), 260 - now.Top - now.Bottom);
  ExpectOnScreenAsTheFormSays(form);
}

TEST_P(FormGeometryContract, TheSmallestSizeHoldsForTheProgramsResizes) {
  TForm& form = NewForm(320, 240);
  form.SetMinSize(260, 190);
  form.Show();
  // Before then the outer size is not known (a window manager tells the frame once it has
  // framed the window).
  ASSERT_TRUE(Driver().Eventually([&] { return form.HasFrameExtents(); }));
  ExpectOnScreenAsTheFormSays(form);

  form.SetClientSize(40, 30);
  EXPECT_EQ(form.Width(), 260);
  EXPECT_EQ(form.Height(), 190);
  ExpectOnScreenAsTheFormSays(form);
  form.SetBounds(form.Left(), form.Top(), 100, 100);
  EXPECT_EQ(form.Width(), 260);
  EXPECT_EQ(form.Height(), 190);
  form.SetWidth(10);
  EXPECT_EQ(form.Width(), 260);
  ExpectOnScreenAsTheFormSays(form);

  // Larger sizes stay free.
  form.SetClientSize(400, 300);
  EXPECT_EQ(form.ClientWidth(), 400);
  EXPECT_EQ(form.ClientHeight(), 300);
  ExpectOnScreenAsTheFormSays(form);
}

TEST_P(FormGeometryContract, BorderlessAndBackKeepsTheWindowItsTopmostStateAndItsClientSize) {
  TForm& form = NewForm(300, 200);
  form.SetTopmost(true);
  form.Show();
  ASSERT_TRUE(Driver().Eventually([&] { return Driver().TopmostOnScreen(form); }));
  ExpectOnScreenAsTheFormSays(form);
  const std::uintptr_t window = Driver().WindowIdentity(form);
  const TRect frame = form.FrameExtents();
  const TRect client = Driver().OnScreen(form).client;
  auto clientStaysPut = [&] {
    return Driver().Eventually([&] {
      const TRect now = Driver().OnScreen(form).client;
      return now.Left == client.Left && now.Top == client.Top;
    });
  };

  {
    SCOPED_TRACE("borderless");
    form.SetBorderStyle(TBorderStyle::bsNone);
    EXPECT_FALSE(HasFrame(form.FrameExtents()));
    EXPECT_EQ(form.ClientWidth(), 300);
    EXPECT_EQ(form.ClientHeight(), 200);
    EXPECT_EQ(form.Width(), 300);
    EXPECT_TRUE(form.Topmost());
    // Where the window goes is the program's choice: it keeps the board in place by moving
    // the outer corner by the frame that went.
    form.SetBounds(form.Left() + frame.Left, form.Top() + frame.Top, form.Width(), form.Height());
    ExpectOnScreenAsTheFormSays(form);
    EXPECT_TRUE(clientStaysPut());
    EXPECT_TRUE(Driver().Eventually([&] { return Driver().TopmostOnScreen(form); }));
    EXPECT_EQ(Driver().WindowIdentity(form), window);
  }
  {
    SCOPED_TRACE("framed again");
    form.SetBorderStyle(TBorderStyle::bsSizeable);
    EXPECT_TRUE(HasFrame(form.FrameExtents()));
    EXPECT_EQ(form.ClientWidth(), 300);
    EXPECT_EQ(form.ClientHeight(), 200);
    form.SetBounds(form.Left() - frame.Left, form.Top() - frame.Top, form.Width(), form.Height());
    ExpectOnScreenAsTheFormSays(form);
    EXPECT_TRUE(clientStaysPut());
    EXPECT_TRUE(Driver().Eventually([&] { return Driver().TopmostOnScreen(form); }));
    EXPECT_EQ(Driver().WindowIdentity(form), window);
  }
}

ZELKIT_CONTRACT_CASES(FormGeometryContract);

}  // namespace
}  // namespace zk::contract
