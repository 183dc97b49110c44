// Editing a slot through the dialog from the main window: what a confirmed edit applies (file,
// player, panel, hot key), what Cancel and the close box leave alone, and the topmost layer.
#include <gtest/gtest.h>

#include <filesystem>

#include "headless/support/DialogFixture.h"
#include "platform/FileSystem.h"
#include "sound/SoundFiles.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;

int IndexOf(const TComboBox& list, const std::string& text) {
  const auto& items = list.Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<int>(i);
  return -1;
}

void Pick(TComboBox& list, const std::string& text) {
  ASSERT_GE(IndexOf(list, text), 0) << text;
  list.UserSelect(IndexOf(list, text));
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class SettingsFlowTest : public DialogTest {
 protected:
  void SetUp() override {
    // The nine defaults, one more sound, and a folder named like a sound.
    AddDefaultSounds();
    AddSound("deleted.mp3");
    fs::create_directory(ProgramDir() / "mp3" / "dir.mp3");
    Create();
  }
  // The slot's hot-key registration, if it has one.
  const HeadlessHotKeys::Registration* Registration(int n) {
    const auto& all = backend_.hotKeys.Registrations();
    auto it = all.find(Form().RegistHotKeyID0[n]);
    return it == all.end() ? nullptr : &it->second;
  }
};

TEST_F(SettingsFlowTest, ConfirmedEditIsSavedShownRegisteredAndTheWindowIsTopmostAgain) {
  TForm1& f = Form();
  ASSERT_TRUE(f.Topmost());
  bool topmostWhileOpen = true;
  OpenSettings(4, [&](TForm2& d) {
    topmostWhileOpen = f.Topmost();
    EXPECT_TRUE(d.Topmost());
    d.edt_TimerName->UserEdited("パスタ");
    Pick(*d.cb_Min, "7");
    Pick(*d.cb_Sec, "30");
    d.ch_Repeat->Click();
    d.ch_Sound->Click();
    Pick(*d.cb_Sound, "Sound-9.mp3");
    Pick(*d.cb_Key, "F5");
    Pick(*d.cb_KeyAdd, "Shift");
    d.btn_OK->Click();
  });
  EXPECT_FALSE(topmostWhileOpen);
  EXPECT_TRUE(f.Topmost());
  EXPECT_TRUE(Messages().empty());

  const std::string file = ReadSettingsBytes();
  for (const char* line :
       {"[Data4]\r\n", "cb_Hr0=0\r\n", "cb_Min0=7\r\n", "cb_Sec0=30\r\n", "cb_Key0=6\r\n",
        "cb_KeyAdd0=1\r\n", "ch_Repeat0=1\r\n", "ch_Sound0=1\r\n", "s_cb_Sound0=Sound-9.mp3\r\n",
        "ch_TextFlash0=0\r\n", "edt_TimerName0=パスタ\r\n", "cb_TextFlashColor0=Red\r\n"})
    EXPECT_TRUE(Contains(file, line)) << line;
  // Only slot 4's section is written.
  EXPECT_FALSE(Contains(file, "[Data3]"));

  EXPECT_EQ(f.MediaPlayer(4).FileName(), SoundPath("Sound-9.mp3"));
  EXPECT_EQ(f.gb(4).Caption(), "パスタ");
  EXPECT_EQ(f.lbl_TM(4).Caption(), "00:07:30");
  EXPECT_TRUE(f.lbl_Rep(4).Visible());
  EXPECT_TRUE(f.lbl_Snd(4).Visible());
  EXPECT_FALSE(f.lbl_Fla(4).Visible());
  ASSERT_NE(Registration(4), nullptr);
  backend_.hotKeys.Press(Registration(4)->modifiers, Registration(4)->virtualKey);
  EXPECT_TRUE(f.tmCntDwn(4).Enabled());
}

TEST_F(SettingsFlowTest, CancelAndTheCloseBoxLeaveEverythingAsItWas) {
  struct Case {
    const char* what;
    std::function<void(TForm2&)> close;
  };
  const Case kCases[] = {
      {"cancel", [](TForm2& d) { d.btn_Cancel->Click(); }},
      {"close box", [](TForm2& d) { d.CloseRequested(); }},
  };
  TForm1& f = Form();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    OpenSettings(2, [&](TForm2& d) {
      d.edt_TimerName->UserEdited("変更");
      Pick(*d.cb_Hr, "5");
      d.ch_Sound->Click();
      Pick(*d.cb_Key, "F2");
      c.close(d);
      EXPECT_FALSE(d.Showing());
    });
    EXPECT_EQ(f.blChangeSetting, kFalse);
    EXPECT_EQ(f.edt_TimerName0[2], "タイマー2");
    EXPECT_EQ(f.cb_Hr0[2], 0);
    EXPECT_EQ(f.ch_Sound0[2], kFalse);
    EXPECT_EQ(f.cb_Key0[2], 0);
    EXPECT_EQ(f.gb(2).Caption(), "タイマー2");
    EXPECT_EQ(f.MediaPlayer(2).FileName(), "");
    EXPECT_TRUE(backend_.hotKeys.Registrations().empty());
    EXPECT_FALSE(fs::exists(SettingsPath()));
    EXPECT_TRUE(f.Topmost());
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SettingsFlowTest, FailingSaveEndsTheFlowAndLeavesTheWindowOutOfTheTopmostLayer) {
  TForm1& f = Form();
  // Not UTF-8: the save cannot read the file it updates.
  WriteSettings("[Data1]\r\nedt_TimerName0=\xFF\xFE\r\n", false);
  OpenSettings(1, [](TForm2& d) {
    d.edt_TimerName->UserEdited("保存されない");
    d.ch_Sound->Click();
    Pick(*d.cb_Sound, "Sound-1.mp3");
    Pick(*d.cb_Key, "F3");
    d.btn_OK->Click();
  });
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].icon, MessageIcon::Error);
  // The values stay in memory as the dialog stored them; nothing after the save ran.
  EXPECT_EQ(f.edt_TimerName0[1], "保存されない");
  EXPECT_EQ(f.gb(1).Caption(), "タイマー1");
  EXPECT_FALSE(f.lbl_Snd(1).Visible());
  EXPECT_EQ(f.MediaPlayer(1).FileName(), "");
  EXPECT_EQ(Registration(1), nullptr);
  EXPECT_FALSE(f.Topmost());

  // The next flow that gets through puts the window back.
  fs::remove(SettingsPath());
  OpenSettings(1, [](TForm2& d) { d.btn_OK->Click(); });
  EXPECT_TRUE(f.Topmost());
  EXPECT_EQ(f.gb(1).Caption(), "保存されない");
}

TEST_F(SettingsFlowTest, ANameBoxKeepsOnlyTheFirstLineOfWhatIsPastedOrSetIntoIt) {
  struct Case {
    const char* text;
    const char* kept;
  };
  const Case kCases[] = {
      {"Tea\r\nbreak", "Tea"}, {"[Data6]\ncb_Hr0=99", "[Data6]"}, {"lone\rcr", "lone"},
      {"\nafter", ""},         {"one line", "one line"},
  };
  TForm1& f = Form();
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    // Pasted by the user, then confirmed: the panel and the file get the first line.
    OpenSettings(5, [&](TForm2& d) {
      d.edt_TimerName->UserEdited(c.text);
      EXPECT_EQ(d.edt_TimerName->Text(), c.kept);
      d.btn_OK->Click();
    });
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(f.gb(5).Caption(), c.kept);
    EXPECT_TRUE(Contains(ReadSettingsBytes(),
                         "edt_TimerName0=" + std::string(c.kept) + "\r\ncb_TextFlashColor0="));
    EXPECT_FALSE(Contains(ReadSettingsBytes(), "cb_Hr0=99"));
    // Set by the program (a showing loads the slot's name).
    f.edt_TimerName0[6] = c.text;
    OpenSettings(6, [&](TForm2& d) { EXPECT_EQ(d.edt_TimerName->Text(), c.kept); });
  }
}

TEST_F(SettingsFlowTest, NameWithBlanksAtItsEndsIsSavedAsTypedAndComesBackWithoutThem) {
  struct Case {
    const char* typed;
    const char* afterRestart;
  };
  const Case kCases[] = {
      {" Tea", "Tea"},
      {"Tea ", "Tea"},
      {"  お茶  ", "お茶"},
      {"朝会\u3000", "朝会\u3000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.typed)));
    OpenSettings(2, [&](TForm2& d) {
      d.edt_TimerName->UserEdited(c.typed);
      Pick(*d.cb_Sec, "30");
      d.btn_OK->Click();
    });
    EXPECT_TRUE(Messages().empty());
    // The whole flow ran: the file holds the name as typed, the panel shows it and the new
    // time, and the board is back in the topmost layer.
    EXPECT_TRUE(Contains(ReadSettingsBytes(), "edt_TimerName0=" + std::string(c.typed) + "\r\n"));
    EXPECT_EQ(Form().gb(2).Caption(), c.typed);
    EXPECT_EQ(Form().lbl_TM(2).Caption(), "00:00:30");
    EXPECT_TRUE(Form().Topmost());
    // The shutdown's save goes through too, and the next start reads the name without them.
    Destroy();
    EXPECT_TRUE(Messages().empty());
    Create();
    EXPECT_EQ(Form().edt_TimerName0[2], c.afterRestart);
    EXPECT_EQ(Form().gb(2).Caption(), c.afterRestart);
  }
}

TEST_F(SettingsFlowTest, ValueThatSlipsPastTheDialogIsStillRefusedByTheSave) {
  // No path of the program gives a slot a line break; the save checks all the same, so that
  // such a value could never split its line into another key.
  TForm1& f = Form();
  WriteSettings("[Data2]\r\nedt_TimerName0=前の名前\r\n");
  const std::string before = ReadSettingsBytes();
  f.edt_TimerName0[2] = "Tea\n[Data6]";
  Destroy();
  EXPECT_EQ(ReadSettingsBytes(), before);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].icon, MessageIcon::Error);
  EXPECT_EQ(Messages()[0].text,
            "ファイル \"" + SettingsPath().string() +
                "\" に保存できません。[Data2] の edt_TimerName0 に設定ファイルで"
                "扱えない文字があります (改行や UTF-8 以外のバイト)");
}

TEST_F(SettingsFlowTest, SoundFileCheckPointsThePlayerOrFallsBackWithTheSoundOff) {
  struct Case {
    const char* pick;  // nullptr: leave the sound box unticked
    bool remove;       // the file goes after start-up
    bool soundOn;      // ch_Sound0 afterwards
    const char* stored;
    const char* player;
  };
  const Case kCases[] = {
      {"Sound-3.mp3", false, true, "Sound-3.mp3", "Sound-3.mp3"},
      {nullptr, false, false, "Sound-6.mp3", "Sound-6.mp3"},  // re-pointed all the same
      {"deleted.mp3", true, false, "Sound-6.mp3", "Sound-6.mp3"},
      {"dir.mp3", false, false, "Sound-6.mp3", "Sound-6.mp3"},  // a folder is no file
  };
  TForm1& f = Form();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pick ? c.pick : "unticked");
    f.s_cb_Sound0[6] = "Sound-6.mp3";
    f.ch_Sound0[6] = kFalse;
    if (c.remove) fs::remove(ProgramDir() / "mp3" / c.pick);
    OpenSettings(6, [&](TForm2& d) {
      if (c.pick) {
        d.ch_Sound->Click();
        Pick(*d.cb_Sound, c.pick);
      }
      d.btn_OK->Click();
    });
    EXPECT_EQ(f.ch_Sound0[6], ToFlag(c.soundOn));
    EXPECT_EQ(f.s_cb_Sound0[6], c.stored);
    EXPECT_EQ(f.MediaPlayer(6).FileName(), SoundPath(c.player));
    EXPECT_EQ(f.lbl_Snd(6).Visible(), c.soundOn);
    // The file keeps what the dialog stored.
    if (c.pick) {
      EXPECT_TRUE(Contains(ReadSettingsBytes(), std::string("s_cb_Sound0=") + c.pick + "\r\n"));
      EXPECT_TRUE(Contains(ReadSettingsBytes(), "ch_Sound0=1\r\n"));
    }
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SettingsFlowTest, FallbackNameLetsTheNextShowingSelectTheDefaultSound) {
  Dialog();  // the sound list is built now
  fs::remove(ProgramDir() / "mp3" / "Sound-4.mp3");
  OpenSettings(5, [](TForm2& d) {
    d.ch_Sound->Click();
    Pick(*d.cb_Sound, "Sound-4.mp3");  // listed when the dialog was built, gone since
    d.btn_OK->Click();
  });
  EXPECT_EQ(Form().s_cb_Sound0[5], "Sound-5.mp3");
  OpenSettings(5, [](TForm2& d) { EXPECT_EQ(d.cb_Sound->Text(), "Sound-5.mp3"); });
}

TEST_F(SettingsFlowTest, KeySetBackToNoneWithdrawsTheRegistration) {
  TForm1& f = Form();
  OpenSettings(3, [](TForm2& d) {
    Pick(*d.cb_Key, "F9");
    d.btn_OK->Click();
  });
  ASSERT_NE(Registration(3), nullptr);
  const auto key = *Registration(3);
  OpenSettings(3, [](TForm2& d) {
    EXPECT_EQ(d.cb_Key->Text(), "F9");
    Pick(*d.cb_Key, "キーで操作しない");
    d.btn_OK->Click();
  });
  EXPECT_EQ(f.cb_Key0[3], 0);
  EXPECT_EQ(f.RegistHotKeyID0[3], 0);
  EXPECT_TRUE(backend_.hotKeys.Registrations().empty());
  backend_.hotKeys.Press(key.modifiers, key.virtualKey);
  EXPECT_FALSE(f.tmCntDwn(3).Enabled());
}

using EmptySoundFolderFlowTest = DialogTest;

TEST_F(EmptySoundFolderFlowTest, EmptySoundListStoresAnEmptyNameThatFallsBackWithTheSoundOff) {
  Create();
  TForm2& dialog = Dialog();
  ASSERT_TRUE(dialog.cb_Sound->Items().empty());
  OpenSettings(2, [](TForm2& d) {
    EXPECT_EQ(d.cb_Sound->ItemIndex(), -1);
    EXPECT_EQ(d.MediaPlayer1->FileName(), SoundFolder() + kPathSeparator);
    d.ch_Sound->Click();
    d.btn_OK->Click();
  });
  EXPECT_TRUE(Contains(ReadSettingsBytes(), "s_cb_Sound0=\r\n"));
  EXPECT_TRUE(Contains(ReadSettingsBytes(), "ch_Sound0=1\r\n"));
  EXPECT_EQ(Form().s_cb_Sound0[2], "Sound-2.mp3");
  EXPECT_EQ(Form().ch_Sound0[2], kFalse);
  EXPECT_EQ(Form().MediaPlayer(2).FileName(), SoundPath("Sound-2.mp3"));
  EXPECT_FALSE(Form().lbl_Snd(2).Visible());
}

TEST_F(SettingsFlowTest, RunningSlotKeepsCountingWhileTheDialogIsOpenAndAfterANewTime) {
  TForm1& f = Form();
  SetSlot(3, 0, 0, 10);
  Click(f.gb(3), TMouseButton::mbLeft);
  Advance(2000);
  ASSERT_EQ(f.lbl_TM(3).Caption(), "00:00:08");
  OpenSettings(3, [&](TForm2& d) {
    Advance(3000);  // the user takes a while
    EXPECT_EQ(f.lbl_TM(3).Caption(), "00:00:05");
    Pick(*d.cb_Min, "1");
    d.btn_OK->Click();
  });
  // The new time shows until the next tick; the old countdown goes on.
  EXPECT_EQ(f.lbl_TM(3).Caption(), "00:01:10");
  EXPECT_TRUE(f.tmCntDwn(3).Enabled());
  EXPECT_EQ(f.gb(3).Color(), kRunningColor);
  Advance(1000);
  EXPECT_EQ(f.lbl_TM(3).Caption(), "00:00:04");
}

// A hand-edited file gives slot 4 a colour name the colour table does not know.
class UnknownColourFlowTest : public DialogTest {
 protected:
  void SetUp() override {
    AddDefaultSounds();
    WriteSettings(
        "[Data1]\r\ncb_Min0=1\r\nch_Sound0=0\r\ns_cb_Sound0=Sound-7.mp3\r\nch_TextFlash0=1\r\n"
        "edt_TimerName0=パン\r\ncb_TextFlashColor0=Blue\r\n\r\n"
        "[Data4]\r\ncb_Hr0=2\r\ncb_Sec0=15\r\nch_Repeat0=1\r\nch_Sound0=1\r\n"
        "s_cb_Sound0=Sound-3.mp3\r\nedt_TimerName0=お茶\r\ncb_TextFlashColor0=Puce\r\n\r\n");
    Create();
  }
};

TEST_F(UnknownColourFlowTest, OkAfterTheColourErrorStoresOnlyWhatWasLoadedForThisSlot) {
  TForm1& f = Form();
  OpenSettings(1, [](TForm2& d) { d.btn_Cancel->Click(); });
  ASSERT_TRUE(Messages().empty());
  OpenSettings(4, [](TForm2& d) {
    EXPECT_EQ(d.lbl_TimerName->Caption(), "タイマー4");
    EXPECT_EQ(d.edt_TimerName->Text(), "お茶");
    EXPECT_EQ(d.cb_Sound->Text(), "Sound-3.mp3");
    EXPECT_EQ(d.MediaPlayer1->FileName(), SoundPath("Sound-3.mp3"));
    EXPECT_FALSE(d.ch_TextFlash->Checked());
    EXPECT_FALSE(d.cb_TextFlashColor->Enabled());
    EXPECT_TRUE(d.cb_Sound->Enabled());
    // The list offers no such name: it shows the first colour, which OK stores.
    EXPECT_EQ(d.cb_TextFlashColor->Text(), "Red");
    d.btn_OK->Click();
  });
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].icon, MessageIcon::Error);
  EXPECT_EQ(Messages()[0].text, "'clPuce' は整数ではありません.");

  EXPECT_EQ(f.edt_TimerName0[4], "お茶");
  EXPECT_EQ(f.s_cb_Sound0[4], "Sound-3.mp3");
  EXPECT_EQ(f.ch_TextFlash0[4], kFalse);
  EXPECT_EQ(f.ch_Sound0[4], kTrue);
  EXPECT_EQ(f.ch_Repeat0[4], kTrue);
  EXPECT_EQ(f.cb_TextFlashColor0[4], "Red");
  const std::string file = ReadSettingsBytes();
  const std::string data4 = file.substr(file.find("[Data4]"));
  for (const char* line : {"cb_Hr0=2\r\n", "cb_Min0=0\r\n", "cb_Sec0=15\r\n", "ch_Repeat0=1\r\n",
                           "ch_Sound0=1\r\n", "s_cb_Sound0=Sound-3.mp3\r\n", "ch_TextFlash0=0\r\n",
                           "edt_TimerName0=お茶\r\n", "cb_TextFlashColor0=Red\r\n"})
    EXPECT_TRUE(Contains(data4, line)) << line;
  // Slot 1 is as it was.
  EXPECT_EQ(f.edt_TimerName0[1], "パン");
  EXPECT_EQ(f.s_cb_Sound0[1], "Sound-7.mp3");
}

}  // namespace
}  // namespace zk::test
