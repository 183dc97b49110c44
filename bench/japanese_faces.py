#!/usr/bin/env python3
"""Compares the installed Japanese faces as stand-ins for Meiryo UI under Wine: how wide Wine
draws the program's texts in each face, against the widths the designed layout gives them.

The designed labels are sized to their texts in Meiryo UI ("名称" in bold at character height
15 is 30 wide, two em; "時" alone 15), so their widths are the designed face's own text widths. Each text is measured by the Wine probe of the Windows tests (GetTextExtentPoint32W in
the face, at the designed height and weight). Besides the distance to the designed widths, the
table tells whether the texts that a wide stand-in cuts still fit where the program puts them: 「繰り返しあり」 beside its check mark, 「キーで操作しない」 in its list, the four notes
and the second help text inside their windows.

Run inside the desktop session and a Wine prefix, after scripts/build-windows:
    scripts/with-desktop scripts/with-wine python3 bench/japanese_faces.py [FACE ...]
Faces that fontconfig does not know are left out: to compare them all, install
fonts-horai-umefont (which scripts/install-deps-windows brings), fonts-ipaexfont-gothic,
fonts-ipafont-gothic, fonts-takao-gothic, fonts-vlgothic, fonts-umeplus, fonts-migmix,
fonts-komatuna, fonts-konatu, fonts-sawarabi-gothic, fonts-motoya-l-cedar, fonts-monapo,
fonts-mona, fonts-morisawa-bizud-gothic and fonts-noto-cjk.
"""

import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROBE = os.path.join(HERE, "..", "build-windows", "tests", "windows", "e2e",
                             "zelkit_wine_probe.exe")

CANDIDATES = ["Ume UI Gothic", "Ume P Gothic", "IPAexGothic", "IPAPGothic", "TakaoPGothic",
              "VL PGothic", "UmePlus P Gothic", "MigMix 1P", "MigMix 2P", "Migu 1P",
              "Komatuna P", "Konatu", "Sawarabi Gothic", "MotoyaLCedar", "Monapo", "Mona",
              "BIZ UDPGothic", "Noto Sans CJK JP"]

REGULAR, BOLD = 400, 700
# (text, character height, weight, designed width): the labels of the main window and the
# settings dialog, each as wide as its text in the designed face.
DESIGNED = [
    ("※アプリの幅や高さは変更可能", 15, REGULAR, 184),
    ("※隙間(クリーム色部分)をWクリックでコンパクト表示", 15, REGULAR, 308),
    ("※隙間をドラッグにて移動可能", 15, REGULAR, 182),
    ("名称", 15, BOLD, 30),
    ("時間", 15, BOLD, 30),
    ("繰り返し", 15, BOLD, 51),
    ("通知", 15, BOLD, 30),
    ("もし、音関連でエラーが出る場合は", 13, REGULAR, 179),
    ("サウンドはオフでご利用ください。", 13, REGULAR, 163),
    ("PC環境によりエラーが出ることが", 13, REGULAR, 163),
    ("あるようです。", 13, REGULAR, 70),
    ("キーによる開始/停止操作", 15, BOLD, 161),
    ("実行キー", 15, REGULAR, 54),
    ("補助キー", 15, REGULAR, 54),
]
NOTES = DESIGNED[7:11]
NOTE_LEFT, DIALOG_CLIENT_WIDTH = 86, 272
HELP_LEFT, MAIN_CLIENT_WIDTH = 2, 333
# The check box ch_Repeat (97 wide) draws a 13-pixel mark and half a "0" of space before its text;
# the list cb_Key (120 wide) keeps its 17-pixel arrow button, its 2-pixel borders and a margin of
# 2 on each side of the text, as Wine draws them.
REPEAT_BOX_WIDTH, CHECK_MARK = 97, 13
KEY_LIST_WIDTH, LIST_CHROME = 120, 17 + 2 * 2 + 2 * 2


class Probe:
    def __init__(self, path):
        self.process = subprocess.Popen(["wine", path], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def width(self, face, height, weight, text):
        self.process.stdin.write(f"measure {height} {weight} {face}|{text}\n".encode("utf-8"))
        self.process.stdin.flush()
        value = int(self.process.stdout.readline())
        assert self.process.stdout.readline().strip() == b"end"
        return value

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def installed(face):
    done = subprocess.run(["fc-list", f"{face}:", "family"], capture_output=True, text=True)
    names = {n.strip() for line in done.stdout.splitlines() for n in line.split(",")}
    return face in names


def measure(probe, face):
    widths = [probe.width(face, h, w, text) for text, h, w, _ in DESIGNED]
    errors = [got - designed for got, (_, _, _, designed) in zip(widths, DESIGNED)]
    repeat = probe.width(face, 15, REGULAR, "繰り返しあり")
    zero = probe.width(face, 15, REGULAR, "0")
    key = probe.width(face, 13, REGULAR, "キーで操作しない")
    return {
        "face": face,
        "widths": widths,
        "mean_abs": sum(abs(e) for e in errors) / len(errors),
        "max_abs": max(abs(e) for e in errors),
        "help": widths[1],
        "repeat_room": REPEAT_BOX_WIDTH - CHECK_MARK - zero // 2 - repeat,
        "key_room": KEY_LIST_WIDTH - LIST_CHROME - key,
        "notes_room": min(DIALOG_CLIENT_WIDTH - NOTE_LEFT - probe.width(face, h, w, text)
                          for text, h, w, _ in NOTES),
        "help_room": MAIN_CLIENT_WIDTH - HELP_LEFT - widths[1],
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("faces", nargs="*", default=CANDIDATES)
    parser.add_argument("--probe", default=os.environ.get("ZELKIT_WINE_PROBE", DEFAULT_PROBE))
    args = parser.parse_args()
    if not os.environ.get("WINEPREFIX"):
        sys.exit("run inside scripts/with-wine (and scripts/with-desktop)")
    faces = [f for f in args.faces if installed(f)]
    missing = [f for f in args.faces if f not in faces]
    probe = Probe(os.path.abspath(args.probe))
    try:
        rows = sorted((measure(probe, face) for face in faces), key=lambda r: r["mean_abs"])
    finally:
        probe.close()

    print("Text widths under Wine in px (designed = Meiryo UI, the designed labels' widths); "
          "room: pixels left where the program puts the text (negative: cut)\n")
    print("| face | mean abs. deviation | largest | help text (308) | room: 繰り返しあり | "
          "キーで操作しない | notes | help text |")
    print("|---|---|---|---|---|---|---|---|")
    for r in rows:
        print(f"| {r['face']} | {r['mean_abs']:.1f} | {r['max_abs']} | {r['help']} | "
              f"{r['repeat_room']} | {r['key_room']} | {r['notes_room']} | {r['help_room']} |")
    print("\nEach text, designed width, then each face in the order above:\n")
    print("| text | designed | " + " | ".join(r["face"] for r in rows) + " |")
    print("|---|---|" + "---|" * len(rows))
    for i, (text, height, weight, designed) in enumerate(DESIGNED):
        bold = " bold" if weight == BOLD else ""
        print(f"| {text} ({height}{bold}) | {designed} | "
              + " | ".join(str(r["widths"][i]) for r in rows) + " |")
    if missing:
        print("\nNot installed, left out: " + ", ".join(missing))


if __name__ == "__main__":
    main()
