"""The Japanese texts of Zelkit.exe under Wine, drawn in the face that stands in for the designed
one (scripts/with-wine): each fits the place the design gives it, as in the designed face on
Windows, so that what Wine shows is what Windows shows."""

import unittest

from test_wine_main_window import HELP_TEXTS, WineTestCase
from wine_harness import poll, settings_file_text

# The designed widths of the help labels, each sized to its text in the designed face.
HELP_WIDTHS = (184, 308, 182)
NOTES = ["もし、音関連でエラーが出る場合は", "サウンドはオフでご利用ください。",
         "PC環境によりエラーが出ることが", "あるようです。"]
# A check box draws its 13-pixel mark and half a "0" of space before its text. A drop-down list
# keeps its 17-pixel arrow button, its 2-pixel edges and a margin of 2 beside the text.
CHECK_MARK = 13
LIST_CHROME = 17 + 2 * 2 + 2 * 2


class JapaneseTextTest(WineTestCase):
    def test_texts_fit_their_designed_places(self):
        z = self.launch(settings_file_text(40, 30, 249, 333))
        # A label grows to its text where the face is wider than the designed one: the help
        # texts keep their designed widths.
        labels = {w.text: w for w in z.labels() if w.text.startswith("※")}
        for text, designed in zip(HELP_TEXTS, HELP_WIDTHS):
            self.assertEqual(labels[text].rect[2] - labels[text].rect[0], designed, text)

        z.click_at(*z.panel_spot(1), button=3, shift=True)
        dialog = poll(lambda: (d := z.dialog()) and d.width > 0 and d, "the settings dialog")
        controls = {w.text: w for w in z.read().children(dialog)}
        # The four notes end inside the dialog.
        for note in NOTES:
            self.assertLessEqual(controls[note].rect[2], dialog.client[2], note)
        # 「繰り返しあり」 beside its mark, and 「キーで操作しない」 in its list, whole.
        repeat = controls["繰り返しあり"]
        room = repeat.rect[2] - repeat.rect[0] - CHECK_MARK - self.probe.text_width("0", 15) // 2
        self.assertLessEqual(self.probe.text_width("繰り返しあり", 15), room)
        keys = controls["キーで操作しない"]
        room = keys.rect[2] - keys.rect[0] - LIST_CHROME
        self.assertLessEqual(self.probe.text_width("キーで操作しない", 13), room)
        z.click_window(z.button("キャンセル", parent=dialog))
        poll(lambda: z.dialog() is None, "the dialog to close")
        self.assertEqual(z.close(), 0)


if __name__ == "__main__":
    unittest.main()
