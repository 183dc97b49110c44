"""What the reliability scripts check in a settings file: it is whole (the byte-order mark,
UTF-8, the [System] section and the nine slot sections with every key), and its values."""

import os

BOM = b"\xef\xbb\xbf"
SETTINGS_NAME = "Zelkit_ユーザー設定.ini"
SYSTEM_KEYS = ["Form1Top2", "Form1Left2", "Form1ClientHeight2", "Form1ClientWidth2"]
SLOT_KEYS = ["cb_Hr0", "cb_Min0", "cb_Sec0", "cb_Key0", "cb_KeyAdd0", "ch_Repeat0", "ch_Sound0",
             "s_cb_Sound0", "ch_TextFlash0", "edt_TimerName0", "cb_TextFlashColor0"]


class Damaged(Exception):
    pass


def parse(data):
    """The sections of a whole settings file as {name: {key: value}}; raises Damaged."""
    if not data.startswith(BOM):
        raise Damaged(f"no byte-order mark ({len(data)} bytes)")
    try:
        text = data[len(BOM):].decode("utf-8")
    except UnicodeDecodeError as error:
        raise Damaged(f"not UTF-8: {error}") from None
    if not text.endswith("\r\n"):
        raise Damaged("the last line is cut off")
    sections, current = {}, None
    for line in text.split("\r\n")[:-1]:
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif "=" in line and current is not None:
            key, value = line.split("=", 1)
            current[key] = value
        elif line:
            raise Damaged(f"stray line {line!r}")
    wanted = {"System": SYSTEM_KEYS, **{f"Data{n}": SLOT_KEYS for n in range(1, 10)}}
    for name, keys in wanted.items():
        missing = [k for k in keys if k not in sections.get(name, {})]
        if missing:
            raise Damaged(f"[{name}] lacks {', '.join(missing)}")
    return sections


def read(folder):
    with open(os.path.join(folder, SETTINGS_NAME), "rb") as f:
        return f.read()


def temporary_files(folder):
    """The temporary files of saves that never finished (hidden, named after the file)."""
    prefix = "." + SETTINGS_NAME + "."
    return sorted(name for name in os.listdir(folder) if name.startswith(prefix))
