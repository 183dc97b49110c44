// The settings dialog on the headless backend: its design, what a showing loads, the enabling
// rules, the preview, and OK and Cancel with the same-sound rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "headless/support/DialogFixture.h"
#include "platform/FileSystem.h"
#include "sound/SoundFiles.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;

// Message texts are compared verbatim, including their "\n\r" line breaks.
const char* const kRefusalToSlot5 =
    "システムの仕様上、\n\r同じサウンドを２つ以上のタイマーに設定できません。\n\r\n\r"
    "「タイマー5」と同じです。サウンドを変更してください。";
const char* const kSwitchedOff =
    "同じサウンドが使用されていたたため、\n\rサウンドをオフに変更しました。";
const char* const kNameNotStorable =
    "名称に使えない文字 (タブなどの制御文字) が含まれています。\n\r名称を変更してください。";

// Gives the position of the first item equal to text, or -1 when no item matches.
int IndexOf(const TComboBox& list, const std::string& text) {
  const auto& items = list.Items();
  auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// The user picks an entry by its text.
void Pick(TComboBox& list, const std::string& text) {
  // ASSERT inside a void helper returns only from Pick. The calling test goes on, but gtest has
  // already recorded the failure.
  ASSERT_GE(IndexOf(list, text), 0) << text;
  // UserSelect acts like a user's choice: change handlers run, as the swatch and preview tests
  // rely on.
  list.UserSelect(IndexOf(list, text));
}

// Default sounds are added before Create, so the sound list has entries when the dialog is built.
// SoundOn writes only the main form's slot arrays, never the dialog.
class SettingsDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    AddDefaultSounds();
    Create();
  }
  void SoundOn(int n, const std::string& sound) {
    Form().ch_Sound0[n] = kTrue;
    Form().s_cb_Sound0[n] = sound;
  }
};

// ---- design ---------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, WindowIsTheDesignedFixedDialogAndStaysTopmost) {
  // The dialog has no owner, is hidden until shown and stays topmost. It has its own preview
  // player, separate from slot 1's player.
  TForm2& d = Dialog();
  EXPECT_EQ(d.Name(), "Form2");
  EXPECT_EQ(d.Owner(), nullptr);
  EXPECT_EQ(d.ClientWidth(), 272);
  EXPECT_EQ(d.ClientHeight(), 528);
  EXPECT_EQ(d.BorderStyle(), TBorderStyle::bsDialog);
  EXPECT_TRUE(d.CloseBox());
  EXPECT_EQ(d.Caption(), "[設定] ");
  EXPECT_EQ(d.Color(), clBtnFace);
  EXPECT_EQ(d.Font().Name, "Meiryo UI");
  EXPECT_EQ(d.Font().Height, 15);
  EXPECT_FALSE(d.Showing());
  EXPECT_TRUE(d.Topmost());
  ASSERT_NE(d.MediaPlayer1, nullptr);
  EXPECT_NE(d.MediaPlayer1, &Form().MediaPlayer(1));
}

// Each row gives one control's kind, bounds, caption, font height and boldness. Every control is
// parented directly to the dialog, with no intermediate panel.
TEST_F(SettingsDialogTest, EveryControlSitsAtItsPlaceWithItsTextAndFont) {
  struct Design {
    const char* name;
    ControlKind kind;
    int left, top, width, height;
    const char* text;
    int font;
    bool bold;
  };
  const Design kDesign[] = {
      {"lbl_TimerName", ControlKind::Label, 8, 8, 157, 24, "", 19, true},
      {"Label1", ControlKind::Label, 8, 48, 30, 19, "名称", 15, true},
      {"edt_TimerName", ControlKind::Edit, 70, 46, 152, 27, "", 15, false},
      {"Label2", ControlKind::Label, 8, 90, 30, 19, "時間", 15, true},
      {"cb_Hr", ControlKind::ComboBox, 70, 91, 43, 27, "", 15, false},
      {"Label7", ControlKind::Label, 116, 98, 15, 19, "時", 15, false},
      {"cb_Min", ControlKind::ComboBox, 135, 91, 43, 27, "", 15, false},
      {"Label11", ControlKind::Label, 181, 98, 15, 19, "分", 15, false},
      {"cb_Sec", ControlKind::ComboBox, 199, 91, 43, 27, "", 15, false},
      {"Label12", ControlKind::Label, 245, 98, 15, 19, "秒", 15, false},
      {"Label3", ControlKind::Label, 8, 136, 51, 19, "繰り返し", 15, true},
      {"ch_Repeat", ControlKind::CheckBox, 70, 138, 97, 17, "繰り返しあり", 15, false},
      {"Label4", ControlKind::Label, 8, 176, 30, 19, "通知", 15, true},
      {"ch_TextFlash", ControlKind::CheckBox, 70, 178, 152, 17, "点滅", 15, false},
      {"cb_TextFlashColor", ControlKind::ComboBox, 86, 201, 140, 25, "", 13, false},
      {"lbl_TextFlashColor", ControlKind::Label, 229, 201, 36, 25, "", 15, false},
      {"ch_Sound", ControlKind::CheckBox, 70, 232, 152, 17, "サウンド", 15, false},
      {"cb_Sound", ControlKind::ComboBox, 86, 255, 140, 25, "", 13, false},
      {"btn_Play", ControlKind::Button, 229, 254, 36, 28, "試聴", 13, false},
      {"Label5", ControlKind::Label, 86, 282, 179, 17, "もし、音関連でエラーが出る場合は", 13,
       false},
      {"Label6", ControlKind::Label, 86, 298, 163, 17, "サウンドはオフでご利用ください。", 13,
       false},
      {"Label13", ControlKind::Label, 86, 313, 163, 17, "PC環境によりエラーが出ることが", 13,
       false},
      {"Label14", ControlKind::Label, 86, 330, 70, 17, "あるようです。", 13, false},
      {"Label10", ControlKind::Label, 8, 363, 161, 19, "キーによる開始/停止操作", 15, true},
      {"Label9", ControlKind::Label, 70, 388, 54, 19, "実行キー", 15, false},
      {"cb_Key", ControlKind::ComboBox, 132, 387, 120, 25, "", 13, false},
      {"Label8", ControlKind::Label, 70, 419, 54, 19, "補助キー", 15, false},
      {"cb_KeyAdd", ControlKind::ComboBox, 132, 418, 120, 25, "", 13, false},
      {"btn_Cancel", ControlKind::Button, 133, 478, 65, 40, "キャンセル", 13, false},
      {"btn_OK", ControlKind::Button, 200, 478, 65, 40, "確定", 13, false},
  };
  for (const auto& d : kDesign) {
    SCOPED_TRACE(d.name);
    auto* c = Dialog().Find<TControl>(d.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Kind(), d.kind);
    EXPECT_EQ(c->Parent(), &Dialog());
    EXPECT_EQ(c->Left(), d.left);
    EXPECT_EQ(c->Top(), d.top);
    EXPECT_EQ(c->Width(), d.width);
    EXPECT_EQ(c->Height(), d.height);
    EXPECT_EQ(c->Caption(), d.text);
    EXPECT_EQ(c->Font().Height, d.font);
    EXPECT_EQ(c->Font().Bold, d.bold);
    // Only the three time lists are reached by Tab.
    const std::string name = d.name;
    EXPECT_EQ(c->TabStop(), name == "cb_Hr" || name == "cb_Min" || name == "cb_Sec");
  }
  // The swatch paints its own colour, red until a showing sets it.
  EXPECT_FALSE(Dialog().lbl_TextFlashColor->ParentColor());
  EXPECT_EQ(Dialog().lbl_TextFlashColor->Color(), clRed);
}

TEST_F(SettingsDialogTest, ListsHoldTheirEntriesInOrder) {
  TForm2& d = Dialog();
  // numbers(count) builds "0" to "count-1", so the lists offer hours 0 to 23 and minutes and
  // seconds 0 to 59.
  auto numbers = [](int count) {
    std::vector<std::string> v;
    for (int i = 0; i < count; ++i) v.push_back(std::to_string(i));
    return v;
  };
  EXPECT_EQ(d.cb_Hr->Items(), numbers(24));
  EXPECT_EQ(d.cb_Min->Items(), numbers(60));
  EXPECT_EQ(d.cb_Sec->Items(), numbers(60));
  // The key list has 29 entries, and entry 0 means no key control. So a stored key is an index
  // into this list, 0 to 28.
  ASSERT_EQ(d.cb_Key->Items().size(), 29u);
  EXPECT_EQ(d.cb_Key->Items()[0], "キーで操作しない");
  EXPECT_EQ(d.cb_Key->Items()[17], "半角/全角");
  EXPECT_EQ(d.cb_Key->Items()[28], "PrtSc");
  EXPECT_EQ(d.cb_Key->ItemIndex(), 0);
  EXPECT_EQ(d.cb_KeyAdd->Items(), (std::vector<std::string>{"なし", "Shift", "Ctl", "Alt"}));
  EXPECT_EQ(d.cb_KeyAdd->ItemIndex(), 0);
  EXPECT_EQ(d.cb_TextFlashColor->Items(),
            (std::vector<std::string>{"Red", "Maroon", "Blue", "SkyBlue", "Aqua", "Yellow", "Olive",
                                      "Cream", "Lime", "Green", "Teal", "MoneyGreen", "Fuchsia",
                                      "Purple", "MedGray", "White"}));
  // The colour list has no selection until a showing loads a slot.
  EXPECT_EQ(d.cb_TextFlashColor->ItemIndex(), -1);
  for (auto* list : {d.cb_Hr, d.cb_Min, d.cb_Sec, d.cb_Key, d.cb_KeyAdd})
    EXPECT_EQ(list->DropDownCount(), 8) << list->Name();
  for (auto* list : {d.cb_TextFlashColor, d.cb_Sound})
    EXPECT_EQ(list->DropDownCount(), 16) << list->Name();
}

// ---- sound list -----------------------------------------------------------------------------

using SoundListTest = DialogTest;

// The locale order ignores case ("b.MP3" before "dir.mp3" before "Sound-…") and compares character
// by character, so "Sound-10" sorts before "Sound-2". The extension match also ignores case. A
// directory named "dir.mp3" is listed, while "readme.txt" is not.
TEST_F(SoundListTest, ListsEveryMatchingEntryOnceSortedByTheLocaleOrder) {
  AddSound("Sound-2.mp3");
  AddSound("Sound-10.mp3");
  AddSound("Sound-1.mp3");
  AddSound("b.MP3");
  fs::create_directory(ProgramDir() / "mp3" / "dir.mp3");
  std::ofstream(ProgramDir() / "mp3" / "readme.txt") << "not a sound";
  Create();
  TForm2& d = Dialog();
  EXPECT_EQ(d.cb_Sound->Items(), (std::vector<std::string>{"b.MP3", "dir.mp3", "Sound-1.mp3",
                                                           "Sound-10.mp3", "Sound-2.mp3"}));
  // slMP3 runs parallel to the visible list and holds full paths, so index 2 is the path of
  // "Sound-1.mp3".
  ASSERT_EQ(d.slMP3.size(), 5u);
  EXPECT_EQ(d.slMP3[2], SoundFolder() + kPathSeparator + "Sound-1.mp3");
  // Files added once the list is built are not seen until the next start.
  AddSound("a.mp3");
  OpenSettings(1, nullptr);
  EXPECT_EQ(d.cb_Sound->Items().size(), 5u);
}

TEST_F(SoundListTest, IsBuiltWhenTheDialogFirstOpensBeforeItsFirstShowing) {
  AddSound("Sound-1.mp3");
  Create();
  // Start-up leaves the dialog unbuilt, so a sound added after it is still listed, and the
  // first showing already selects it and points the preview at it.
  EXPECT_EQ(Form().Form2(), nullptr);
  AddSound("Sound-2.mp3");
  Form().ch_Sound0[4] = kTrue;
  Form().s_cb_Sound0[4] = "Sound-2.mp3";
  std::string selected, preview;
  // The callback runs while the dialog is showing, so it sees what the showing loaded.
  OpenSettings(4, [&](TForm2& d) {
    selected = d.cb_Sound->Text();
    preview = d.MediaPlayer1->FileName();
  });
  EXPECT_EQ(selected, "Sound-2.mp3");
  EXPECT_EQ(preview, SoundPath("Sound-2.mp3"));
  EXPECT_EQ(Dialog().cb_Sound->Items(), (std::vector<std::string>{"Sound-1.mp3", "Sound-2.mp3"}));
}

TEST_F(SoundListTest, LeavesOutNamesTheSettingsFileCannotHold) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names hold neither these bytes nor control characters";
#endif
  // Of the eight names, only the ordinary one and the name with an inner space and non-ASCII
  // letters are listed. Invalid bytes, any control character and a leading space each exclude a
  // name.
  AddSound("Sound-1.mp3");
  AddSound("\x83\x65\x83\x58\x83\x67.mp3");  // テスト in Shift-JIS, unpacked from an archive
  AddSound("line\nfeed.mp3");
  AddSound("cr\r.mp3");
  AddSound("tab\t.mp3");
  AddSound("del\x7F.mp3");
  AddSound(" lead.mp3");
  AddSound("お知らせ 音.mp3");
  Create();
  EXPECT_EQ(Dialog().cb_Sound->Items(),
            (std::vector<std::string>{"Sound-1.mp3", "お知らせ 音.mp3"}));
}

// ---- showing --------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, ShowingLoadsTheSlotIntoEveryControl) {
  // Each value differs from the defaults. Key index 2 shows "F1", and key-add index 3 is "Alt",
  // the fourth of the four entries.
  TForm1& f = Form();
  f.cb_Hr0[7] = 3;
  f.cb_Min0[7] = 4;
  f.cb_Sec0[7] = 59;
  f.cb_Key0[7] = 2;
  f.cb_KeyAdd0[7] = 3;
  f.ch_Repeat0[7] = kTrue;
  f.ch_TextFlash0[7] = kFalse;
  f.cb_TextFlashColor0[7] = "Blue";
  f.edt_TimerName0[7] = "お茶";
  SoundOn(7, "Sound-4.mp3");
  bool opened = false;
  OpenSettings(7, [&](TForm2& d) {
    opened = d.Showing();
    EXPECT_EQ(d.Caption(), "[設定] ");
    // The caption stays fixed; the slot number appears in lbl_TimerName as "タイマー7".
    EXPECT_EQ(d.lbl_TimerName->Caption(), "タイマー7");
    EXPECT_EQ(d.edt_TimerName->Text(), "お茶");
    EXPECT_EQ(d.cb_Hr->ItemIndex(), 3);
    EXPECT_EQ(d.cb_Min->ItemIndex(), 4);
    EXPECT_EQ(d.cb_Sec->ItemIndex(), 59);
    EXPECT_EQ(d.cb_Key->Text(), "F1");
    EXPECT_EQ(d.cb_KeyAdd->Text(), "Alt");
    EXPECT_TRUE(d.ch_Repeat->Checked());
    EXPECT_FALSE(d.ch_TextFlash->Checked());
    EXPECT_TRUE(d.ch_Sound->Checked());
    EXPECT_EQ(d.cb_TextFlashColor->Text(), "Blue");
    EXPECT_EQ(d.lbl_TextFlashColor->Color(), clBlue);
    EXPECT_EQ(d.cb_Sound->Text(), "Sound-4.mp3");
    EXPECT_EQ(d.MediaPlayer1->FileName(), SoundPath("Sound-4.mp3"));
    // Enabling follows the boxes; the swatch is never disabled.
    EXPECT_FALSE(d.cb_TextFlashColor->Enabled());
    EXPECT_TRUE(d.lbl_TextFlashColor->Enabled());
    EXPECT_TRUE(d.cb_Sound->Enabled());
    EXPECT_TRUE(d.btn_Play->Enabled());
    // Activation widens the sound list's open part to twice the list.
    EXPECT_EQ(d.cb_Sound->DroppedWidth(), 280);
  });
  EXPECT_TRUE(opened);
  // A successful showing raises no message.
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SettingsDialogTest, ValuesOutsideAListLeaveItWithoutSelectionAndOkStoresMinusOne) {
  TForm1& f = Form();
  // Each value is just outside its list: 24 for 0 to 23, 60 for 0 to 59, -1, 29 for 29 entries,
  // and 4 for four entries.
  f.cb_Hr0[4] = 24;
  f.cb_Min0[4] = 60;
  f.cb_Sec0[4] = -1;
  f.cb_Key0[4] = 29;
  f.cb_KeyAdd0[4] = 4;
  OpenSettings(4, [](TForm2& d) {
    for (auto* list : {d.cb_Hr, d.cb_Min, d.cb_Sec, d.cb_Key, d.cb_KeyAdd}) {
      EXPECT_EQ(list->ItemIndex(), -1) << list->Name();
      EXPECT_EQ(list->Text(), "") << list->Name();
    }
    d.btn_OK->Click();
  });
  // OK stores each list's ItemIndex as it is, so -1 goes back into every slot array.
  for (auto* stored : {&f.cb_Hr0, &f.cb_Min0, &f.cb_Sec0, &f.cb_Key0, &f.cb_KeyAdd0})
    EXPECT_EQ((*stored)[4], -1);
}

// Slot 1 is shown first with Blue, so that the swatch has a known colour before slot 2 is loaded.
TEST_F(SettingsDialogTest, UnknownColourNameIsReportedAfterEveryOtherControlIsLoaded) {
  Form().edt_TimerName0[1] = "前回";
  Form().cb_TextFlashColor0[1] = "Blue";
  OpenSettings(1, nullptr);
  Form().cb_TextFlashColor0[2] = "Pink";
  Form().edt_TimerName0[2] = "今回";
  SoundOn(2, "Sound-5.mp3");
  Form().ch_TextFlash0[2] = kTrue;
  bool opened = false;
  OpenSettings(2, [&](TForm2& d) {
    opened = true;
    EXPECT_EQ(d.lbl_TimerName->Caption(), "タイマー2");
    EXPECT_TRUE(d.ch_Sound->Checked());
    EXPECT_EQ(d.cb_Sound->Text(), "Sound-5.mp3");
    EXPECT_EQ(d.MediaPlayer1->FileName(), SoundPath("Sound-5.mp3"));
    EXPECT_TRUE(d.ch_TextFlash->Checked());
    EXPECT_EQ(d.edt_TimerName->Text(), "今回");
    EXPECT_TRUE(d.cb_Sound->Enabled());
    EXPECT_TRUE(d.cb_TextFlashColor->Enabled());
    // The list offers no such name and selects its first entry; the failed swatch keeps the
    // colour it had.
    EXPECT_EQ(d.cb_TextFlashColor->Text(), "Red");
    // The swatch is not reset between showings, so a failed lookup leaves the Blue from slot 1's
    // showing.
    EXPECT_EQ(d.lbl_TextFlashColor->Color(), clBlue);
  });
  EXPECT_TRUE(opened);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].icon, MessageIcon::Error);
  EXPECT_EQ(Messages()[0].caption, "Zelkit");
  // The error text shows the conversion trying the name with "cl" put in front.
  EXPECT_EQ(Messages()[0].text, "'clPink' は整数ではありません.");
}

TEST_F(SettingsDialogTest, ColourNameTheListDoesNotOfferShowsItsColourAndOkStoresRed) {
  struct Case {
    const char* stored;
    TColor swatch;
  };
  // Names the list does not offer still resolve to their colour, and the lookup ignores case. The
  // list falls back to index 0 ("Red"), which is what OK then stores. No message is raised.
  for (const Case& c : {Case{"Navy", RGB(0, 0, 0x80)}, Case{"red", clRed},
                        Case{"moneygreen", RGB(0xC0, 0xDC, 0xC0)}}) {
    SCOPED_TRACE(c.stored);
    Form().cb_TextFlashColor0[3] = c.stored;
    OpenSettings(3, [&](TForm2& d) {
      EXPECT_EQ(d.lbl_TextFlashColor->Color(), c.swatch);
      EXPECT_EQ(d.cb_TextFlashColor->ItemIndex(), 0);
      d.btn_OK->Click();
    });
    EXPECT_EQ(Form().cb_TextFlashColor0[3], "Red");
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SettingsDialogTest, StoredSoundOutsideTheListSelectsTheFirstEntry) {
  // The list match is case-sensitive ("sound-3.mp3" misses "Sound-3.mp3"), and an empty name
  // misses too. Each case selects entry 0 and points the preview at Sound-1.mp3.
  for (const char* stored : {"gone.mp3", "sound-3.mp3", ""}) {
    SCOPED_TRACE(stored);
    Form().s_cb_Sound0[6] = stored;
    OpenSettings(6, [](TForm2& d) {
      EXPECT_EQ(d.cb_Sound->ItemIndex(), 0);
      EXPECT_EQ(d.MediaPlayer1->FileName(), SoundPath("Sound-1.mp3"));
    });
  }
}

// ---- user actions ---------------------------------------------------------------------------

TEST_F(SettingsDialogTest, CheckBoxesRunTheirEnablingRulesOnEveryChange) {
  // A user Click and a program SetChecked both run the same enabling rule.
  OpenSettings(1, [](TForm2& d) {
    ASSERT_FALSE(d.ch_Sound->Checked());
    d.ch_Sound->Click();  // the user ticks it
    EXPECT_TRUE(d.cb_Sound->Enabled());
    EXPECT_TRUE(d.btn_Play->Enabled());
    d.ch_Sound->SetChecked(false);  // the program unticks it
    EXPECT_FALSE(d.cb_Sound->Enabled());
    EXPECT_FALSE(d.btn_Play->Enabled());
    d.ch_TextFlash->SetChecked(true);
    EXPECT_TRUE(d.cb_TextFlashColor->Enabled());
    d.ch_TextFlash->Click();
    EXPECT_FALSE(d.cb_TextFlashColor->Enabled());
  });
}

TEST_F(SettingsDialogTest, PickingAColourOrASoundUpdatesTheSwatchOrThePreview) {
  OpenSettings(1, [](TForm2& d) {
    Pick(*d.cb_TextFlashColor, "Lime");
    EXPECT_EQ(d.lbl_TextFlashColor->Color(), clLime);
    Pick(*d.cb_Sound, "Sound-8.mp3");
    EXPECT_EQ(d.MediaPlayer1->FileName(), SoundPath("Sound-8.mp3"));
  });
}

// Pressing Play twice restarts the sound from the beginning. Cancel does not stop the preview, and
// slot 1's own player is never touched.
TEST_F(SettingsDialogTest, PreviewPlaysThePickedSoundAndKeepsPlayingAfterTheDialogCloses) {
  OpenSettings(2, [this](TForm2& d) {
    d.ch_Sound->Click();
    Pick(*d.cb_Sound, "Sound-6.mp3");
    d.btn_Play->Click();
    d.btn_Play->Click();  // again: from the beginning
    // The player's Open closes the device once more before it opens.
    const std::string open = "Open " + SoundPath("Sound-6.mp3");
    // Each press gives Close, the player's own Close, Open, then Play.
    EXPECT_EQ(PreviewDevice().Calls(), (std::vector<std::string>{"Close", "Close", open, "Play",
                                                                 "Close", "Close", open, "Play"}));
    d.btn_Cancel->Click();
  });
  EXPECT_TRUE(PreviewDevice().IsPlaying());
  EXPECT_EQ(PlayerDevice(1).Calls(), std::vector<std::string>{});
}

TEST_F(SettingsDialogTest, PreviewOfAFileThatCannotBeOpenedReportsAndTheDialogStaysOpen) {
  // Not an MP3 (a text file under an MP3 name): the media layer refuses it.
  std::ofstream(ProgramDir() / "mp3" / "Sound-3.mp3", std::ios::trunc) << "hello";
  // The file exists but holds text. The Open fails, so Play is never reached, the error is
  // reported, and the dialog stays open.
  OpenSettings(3, [this](TForm2& d) {
    d.ch_Sound->Click();
    d.btn_Play->Click();
    EXPECT_TRUE(d.Showing());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(Messages()[0].text, "Could not determine type of stream.");
    EXPECT_FALSE(PreviewDevice().IsPlaying());
    EXPECT_EQ(PreviewDevice().Calls().back(), "Open " + SoundPath("Sound-3.mp3"));
  });
}

// ---- OK and Cancel --------------------------------------------------------------------------

TEST_F(SettingsDialogTest, OkStoresEveryControlIntoTheSlot) {
  // Slot 9 starts with the defaults. The edits below change every control, and the sound box is
  // left unticked.
  TForm1& f = Form();
  OpenSettings(9, [](TForm2& d) {
    d.edt_TimerName->UserEdited("");  // an empty name is accepted
    Pick(*d.cb_Hr, "23");
    Pick(*d.cb_Min, "0");
    Pick(*d.cb_Sec, "7");
    Pick(*d.cb_Key, "Pause");
    Pick(*d.cb_KeyAdd, "Ctl");
    d.ch_Repeat->Click();
    d.ch_TextFlash->Click();
    Pick(*d.cb_TextFlashColor, "Teal");
    Pick(*d.cb_Sound, "Sound-3.mp3");  // the sound list stays as picked, ticked or not
    d.btn_OK->Click();
    EXPECT_FALSE(d.Showing());
  });
  EXPECT_EQ(f.edt_TimerName0[9], "");
  EXPECT_EQ(f.cb_Hr0[9], 23);
  EXPECT_EQ(f.cb_Min0[9], 0);
  EXPECT_EQ(f.cb_Sec0[9], 7);
  // "Pause" is at index 15 of the key list and "Ctl" at index 2 of the key-add list.
  EXPECT_EQ(f.cb_Key0[9], 15);
  EXPECT_EQ(f.cb_KeyAdd0[9], 2);
  EXPECT_EQ(f.ch_Repeat0[9], kTrue);
  EXPECT_EQ(f.ch_TextFlash0[9], kTrue);
  // The sound box was never ticked, so only the picked sound name is stored, not the flag.
  EXPECT_EQ(f.ch_Sound0[9], kFalse);
  EXPECT_EQ(f.s_cb_Sound0[9], "Sound-3.mp3");
  EXPECT_EQ(f.cb_TextFlashColor0[9], "Teal");
  // blChangeSetting marks that OK stored a change.
  EXPECT_EQ(f.blChangeSetting, kTrue);
  EXPECT_TRUE(Messages().empty());
}

// Slots 2 and 5 both play Sound-2. The refusal names slot 5, the later of the two, and the check
// runs before anything is stored, so even the edited name is kept back.
TEST_F(SettingsDialogTest, OkRefusesASoundThatAnotherSoundEnabledSlotHoldsAndNamesTheLastOne) {
  SoundOn(2, "Sound-2.mp3");
  SoundOn(5, "Sound-2.mp3");
  TForm1& f = Form();
  f.edt_TimerName0[8] = "元の名前";
  OpenSettings(8, [&](TForm2& d) {
    d.ch_Sound->Click();
    Pick(*d.cb_Sound, "Sound-2.mp3");
    d.edt_TimerName->UserEdited("新しい名前");
    d.btn_OK->Click();
    EXPECT_TRUE(d.Showing());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, kRefusalToSlot5);
    EXPECT_EQ(Messages()[0].icon, MessageIcon::None);
    EXPECT_EQ(f.blChangeSetting, kFalse);
    EXPECT_EQ(f.edt_TimerName0[8], "元の名前");
    EXPECT_EQ(f.ch_Sound0[8], kFalse);
    EXPECT_EQ(f.s_cb_Sound0[8], "Sound-8.mp3");
  });
  // Closed by its close box afterwards: still nothing stored.
  EXPECT_EQ(f.edt_TimerName0[8], "元の名前");
  // No settings file is written by the refused OK or by closing afterwards.
  EXPECT_FALSE(fs::exists(SettingsPath()));
}

TEST_F(SettingsDialogTest, OkRefusesANameWithAControlCharacterAndKeepsWhatWasTyped) {
  TForm1& f = Form();
  f.edt_TimerName0[3] = "元の名前";
  // A tab at either end, \x01 and DEL each count as control characters.
  for (const char* name : {"Tea\t", "\tTea", "a\x01z", "del\x7F"}) {
    // PrintToString escapes the control characters, so the trace stays readable.
    SCOPED_TRACE(::testing::PrintToString(std::string(name)));
    // Messages are cleared for each name, so every case expects exactly one refusal.
    backend_.messages.clear();
    OpenSettings(3, [&](TForm2& d) {
      Pick(*d.cb_Min, "7");
      d.ch_Repeat->Click();
      d.edt_TimerName->UserEdited(name);
      d.btn_OK->Click();
      EXPECT_TRUE(d.Showing());
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_EQ(Messages()[0].text, kNameNotStorable);
      EXPECT_EQ(Messages()[0].icon, MessageIcon::None);
      // The controls keep what the user entered; the slot keeps what it had.
      EXPECT_EQ(d.edt_TimerName->Text(), name);
      EXPECT_EQ(d.cb_Min->Text(), "7");
      EXPECT_TRUE(d.ch_Repeat->Checked());
      EXPECT_EQ(f.edt_TimerName0[3], "元の名前");
      EXPECT_EQ(f.cb_Min0[3], 0);
      EXPECT_EQ(f.ch_Repeat0[3], kFalse);
      EXPECT_EQ(f.blChangeSetting, kFalse);
    });
  }
  EXPECT_FALSE(fs::exists(SettingsPath()));
  // Mended in the same showing, OK stores everything that was entered.
  backend_.messages.clear();
  // The first OK is refused with one message. Mending the name lets the second OK store
  // everything, including the minutes picked before the refusal.
  OpenSettings(3, [&](TForm2& d) {
    Pick(*d.cb_Min, "7");
    d.edt_TimerName->UserEdited("Tea\t");
    d.btn_OK->Click();
    d.edt_TimerName->UserEdited("Tea");
    d.btn_OK->Click();
    EXPECT_FALSE(d.Showing());
  });
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(f.edt_TimerName0[3], "Tea");
  EXPECT_EQ(f.cb_Min0[3], 7);
}

// Sharing is refused only when this slot and another slot both have sound on. Each of these cases
// leaves at most one of them playing, so OK closes the dialog and stores the flag as it was.
TEST_F(SettingsDialogTest, SharingASoundIsAllowedWhenAtMostOneOfTheSlotsPlaysIt) {
  struct Case {
    const char* what;
    bool othersSoundOn;
    bool ownSoundOn;
  };
  for (const Case& c : {Case{"others off, own on", false, true},
                        Case{"others on, own off", true, false}, Case{"all off", false, false}}) {
    SCOPED_TRACE(c.what);
    for (int n : {2, 5}) {
      Form().ch_Sound0[n] = ToFlag(c.othersSoundOn);
      Form().s_cb_Sound0[n] = "Sound-2.mp3";
    }
    Form().ch_Sound0[8] = ToFlag(c.ownSoundOn);
    Form().s_cb_Sound0[8] = "Sound-2.mp3";
    OpenSettings(8, [](TForm2& d) {
      d.btn_OK->Click();
      EXPECT_FALSE(d.Showing());
    });
    EXPECT_EQ(Form().s_cb_Sound0[8], "Sound-2.mp3");
    EXPECT_EQ(Form().ch_Sound0[8], ToFlag(c.ownSoundOn));
  }
  EXPECT_TRUE(Messages().empty());
}

// Three slots share Sound-2. Cancel on slot 8 gives one message for each other sharing slot (2 and
// 5), unticks the sound both in the dialog and in the slot, and discards the edited name.
TEST_F(SettingsDialogTest, CancelSwitchesTheSoundOffOnceMessagedPerSharingSlot) {
  SoundOn(2, "Sound-2.mp3");
  SoundOn(5, "Sound-2.mp3");
  SoundOn(8, "Sound-2.mp3");
  TForm1& f = Form();
  f.FillSlotPanel(8);
  OpenSettings(8, [&](TForm2& d) {
    d.edt_TimerName->UserEdited("捨てる");
    d.btn_Cancel->Click();
    EXPECT_FALSE(d.Showing());
    EXPECT_FALSE(d.ch_Sound->Checked());
    EXPECT_FALSE(d.cb_Sound->Enabled());
    EXPECT_FALSE(d.btn_Play->Enabled());
  });
  ASSERT_EQ(Messages().size(), 2u);
  for (const auto& m : Messages()) {
    EXPECT_EQ(m.text, kSwitchedOff);
    EXPECT_EQ(m.icon, MessageIcon::None);
  }
  EXPECT_EQ(f.ch_Sound0[8], kFalse);
  EXPECT_EQ(f.blChangeSetting, kFalse);
  // Nothing else is stored, and the change is made in memory only.
  EXPECT_EQ(f.edt_TimerName0[8], "タイマー8");
  EXPECT_EQ(f.s_cb_Sound0[8], "Sound-2.mp3");
  // The panel was filled before the showing and is not refilled, so its sound mark stays visible.
  EXPECT_TRUE(f.lbl_Snd(8).Visible());
  EXPECT_FALSE(fs::exists(SettingsPath()));
}

// Slot 8 shares the name but has sound off, and slot 7's sound is unique. Neither Cancel raises a
// message or changes a flag.
TEST_F(SettingsDialogTest, CancelWithoutASharedSoundOrWithSoundOffStoresNothing) {
  SoundOn(5, "Sound-2.mp3");
  Form().s_cb_Sound0[8] = "Sound-2.mp3";  // sound off: the rule does not apply
  OpenSettings(8, [](TForm2& d) { d.btn_Cancel->Click(); });
  SoundOn(7, "Sound-7.mp3");
  OpenSettings(7, [](TForm2& d) { d.btn_Cancel->Click(); });
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Form().ch_Sound0[7], kTrue);
}

// ---- placement ------------------------------------------------------------------------------

struct PlacementCase {
  int mainLeft, mainTop;
  // main gives the main window's top-left position; left and top give the dialog's expected
  // position.
  int left, top;  // where the first showing puts the dialog
};

class DialogPlacementTest : public DialogTest,
                            public ::testing::WithParamInterface<PlacementCase> {};

// Outer sizes on the headless frames: main window 349 x 288, dialog 278 x 557. The desktop
// holds a second screen left of the primary one, whose work area starts 30 pixels down: the
// dialog is kept inside the desktop, not inside the primary screen's work area.
INSTANTIATE_TEST_SUITE_P(, DialogPlacementTest,
                         ::testing::Values(
                             // (288 - 557) / 2 is cut toward zero: -134, not -135
                             PlacementCase{225, 300, 260, 166},
                             // moved down to the desktop's top, above the work area
                             PlacementCase{100, 40, 135, 0},
                             // stays on the left screen, over the main window
                             PlacementCase{-400, 10, -365, 0},
                             // moved right into the desktop
                             PlacementCase{-1100, 300, -1024, 166}));

// Trace: left = mainLeft + (349 − 278) / 2 = mainLeft + 35, and top = mainTop − 134. Case 1 gives
// 260 and 166. Case 2 gives 135 and −94, raised to 0. Case 3 gives −365 and −124, raised to 0.
// Case 4 gives −1065, raised to −1024, and 166.
TEST_P(DialogPlacementTest, FirstShowingIsCentredOverTheMainWindowThenKeepsItsLastPlace) {
  const PlacementCase& c = GetParam();
  backend_.os.workArea = {0, 30, 800, 600};
  backend_.os.virtualScreen = {-1024, 0, 800, 600};
  Create();
  Form().SetBounds(c.mainLeft, c.mainTop, Form().Width(), Form().Height());
  ASSERT_EQ(Form().Width(), 349);
  ASSERT_EQ(Dialog().Height(), 557);
  int left = 0, top = 0;
  OpenSettings(1, [&](TForm2& d) {
    left = d.Left();
    top = d.Top();
    d.Moved(50, 60);  // the user drags it
  });
  EXPECT_EQ(left, c.left);
  EXPECT_EQ(top, c.top);

  // The main window moves, yet the second showing keeps the dragged position 50, 60 and does not
  // centre again.
  Form().SetBounds(300, 200, Form().Width(), Form().Height());
  OpenSettings(2, [&](TForm2& d) {
    EXPECT_EQ(d.Left(), 50);
    EXPECT_EQ(d.Top(), 60);
  });
}

}  // namespace
}  // namespace zk::test
