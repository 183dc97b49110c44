"""Global hot keys of the real program: keys typed with xdotool while another application
holds the keyboard focus, and other X clients that compete for the same keys."""

import time
import unittest

from harness import (
    CONTROL_MASK,
    LOCK_MASK,
    MOD1_MASK,
    RUNNING_COLOR,
    SHIFT_MASK,
    FocusHolder,
    XClient,
    Zelkit,
    keyboard_layout,
    lock_key_on,
    panel_spot,
    poll,
    settings_file_text,
    xdotool,
)

# Indices into the key list and the modifier list, as the settings file stores them.
F1, F2, F3, F4, F5, F12 = 2, 3, 4, 5, 6, 13
SCROLL_LOCK, PAUSE, TAB, HOME, PRTSC = 14, 15, 16, 23, 28
ZENKAKU_HANKAKU, MUHENKAN, HENKAN, HIRAGANA_KATAKANA = 17, 18, 19, 20
NO_MOD, SHIFT, CTL, ALT = 0, 1, 2, 3

DUPLICATE_WARNING = "他のタイマーとキーの組み合わせが同じです。\n\r\n\r正常動作しません。\n\r"
NO_TIME_MESSAGE = "時間が未設定です。\n\rShift+右クリックして設定してください。"

# A sentinel slot's key marks the end of what was typed: the server delivers key events in
# order and the program handles them in order, so once the sentinel slot has toggled, every key
# before it has been handled too. That is how a key that must do nothing is shown to have done
# nothing. Slot 9 on F12 unless a test says otherwise.
SENTINEL = (9, "F12")


def hot_key_slot(key, modifier=NO_MOD, minutes=10):
    return {"cb_Min0": minutes, "cb_Key0": key, "cb_KeyAdd0": modifier}


class HotKeyTestCase(unittest.TestCase):
    def setUp(self):
        self.focus = FocusHolder()
        self.addCleanup(self.focus.close)

    def launch(self, slots, wait=True, sentinel=None):
        """Starts the program with these slots, then gives the focus back to the other
        application. Without a `sentinel` (slot, key name) among them, slot 9 gets F12."""
        slots = dict(slots)
        if sentinel is None:
            sentinel = SENTINEL
            slots[SENTINEL[0]] = hot_key_slot(F12)
        self.sentinel = sentinel
        z = Zelkit(settings=settings_file_text(40, 30, 249, 333, slots))
        self.addCleanup(z.__exit__, None, None, None)
        z.start(wait=wait)
        if wait:
            self.settle(z)
        return z

    def settle(self, z):
        z.park_pointer()  # no hint over a panel
        self.focus.take_focus()
        self.idle = z.pixel(*panel_spot(self.sentinel[0]))
        self.assertTrue(all(c >= 200 for c in self.idle), self.idle)

    @staticmethod
    def running_panels(z):
        """The numbers of the slots whose panels show the running colour, from one screenshot."""
        shot = z.shot()
        return {n for n in range(1, 10) if z.pixel(*panel_spot(n), shot=shot) == RUNNING_COLOR}

    def running(self, z):
        """The running slots other than the sentinel."""
        return self.running_panels(z) - {self.sentinel[0]}

    def type_keys(self, z, *keys):
        """Types the keys (xdotool's syntax), then the sentinel's key; waits until all are
        handled and gives the running slots other than the sentinel."""
        slot, key = self.sentinel
        was_running = slot in self.running_panels(z)
        xdotool("key", *keys, key)
        poll(lambda: (slot in self.running_panels(z)) != was_running,
             f"the program to handle {' '.join(keys)}")
        return self.running(z)


class ToggleTest(HotKeyTestCase):
    def test_the_hot_key_starts_and_stops_its_slot_while_another_application_has_the_focus(self):
        z = self.launch({1: hot_key_slot(F1), 2: hot_key_slot(F2)})
        self.assertEqual(self.type_keys(z, "F1"), {1})
        self.assertEqual(self.type_keys(z, "F2"), {1, 2})
        self.assertEqual(self.type_keys(z, "F1"), {2})
        self.assertEqual(z.pixel(*panel_spot(1)), self.idle)
        self.assertEqual(self.type_keys(z, "F1", "F2"), {1})
        # The keys went to the program without taking the focus from the other application.
        self.assertTrue(self.focus.has_focus())
        self.assertEqual(z.message_boxes(), [])

    def test_the_modifier_must_match_exactly(self):
        z = self.launch({1: hot_key_slot(F1, CTL), 2: hot_key_slot(F1, SHIFT)})
        self.assertEqual(self.type_keys(z, "F1", "shift+ctrl+F1", "alt+F1"), set())
        self.assertEqual(self.type_keys(z, "ctrl+F1"), {1})
        self.assertEqual(self.type_keys(z, "shift+F1"), {1, 2})
        self.assertEqual(self.type_keys(z, "ctrl+F1", "shift+F1"), set())

    def test_num_lock_and_caps_lock_do_not_matter(self):
        z = self.launch({1: hot_key_slot(F1), 2: hot_key_slot(F1, CTL)})
        with XClient() as client:
            num_lock = client.num_lock_mask()
        self.assertNotEqual(num_lock, 0)
        for key, mask in (("Num_Lock", num_lock), ("Caps_Lock", LOCK_MASK)):
            with self.subTest(key), lock_key_on(key, mask):
                self.assertEqual(self.type_keys(z, "F1"), {1})
                self.assertEqual(self.type_keys(z, "ctrl+F1"), {1, 2})
                self.assertEqual(self.type_keys(z, "F1", "ctrl+F1"), set())

    def test_japanese_keys_on_a_japanese_keyboard_layout(self):
        keys = {1: (ZENKAKU_HANKAKU, "Zenkaku_Hankaku"), 2: (MUHENKAN, "Muhenkan"),
                3: (HENKAN, "Henkan"), 4: (HIRAGANA_KATAKANA, "Hiragana_Katakana")}
        # The program resolves its keys against the keymap in force when it registers them.
        with keyboard_layout("jp"):
            z = self.launch({n: hot_key_slot(key) for n, (key, _) in keys.items()})
            for n, (_, name) in keys.items():
                with self.subTest(name):
                    self.assertEqual(self.type_keys(z, name), {n})
                    self.assertEqual(self.type_keys(z, name), set())
            z.kill()  # before the layout changes back under it

    def test_a_slot_without_time_shows_its_message_and_other_keys_work_meanwhile(self):
        z = self.launch({1: hot_key_slot(F1), 4: hot_key_slot(F4, minutes=0)})
        xdotool("key", "F4")
        box = z.wait_message_box()
        self.assertEqual(box.text, NO_TIME_MESSAGE)
        # The box is modal, but hot keys are still handled while it is open.
        self.assertEqual(self.type_keys(z, "F1"), {1})
        box.press_ok()
        self.assertEqual(self.running(z), {1})
        self.assertEqual(z.message_boxes(), [])

    def test_a_held_key_on_a_slot_without_time_shows_one_message_until_it_is_closed(self):
        z = self.launch({4: hot_key_slot(F4, minutes=0)})
        with XClient() as client:
            repeat = client.key_repeat()
        self.assertIsNotNone(repeat, "the X server repeats held keys")
        delay, interval = repeat
        xdotool("keydown", "F4")
        try:
            box = z.wait_message_box()
            # Held while the keyboard repeats it a dozen times, each repeat one more press.
            time.sleep((delay + 12 * interval) / 1000)
        finally:
            xdotool("keyup", "F4")
        # Once the sentinel's key has been handled, every repeat before it has been too.
        self.assertEqual(self.type_keys(z), set())
        self.assertEqual(len(z.message_boxes()), 1)
        self.assertEqual(box.text, NO_TIME_MESSAGE)
        box.press_ok()
        self.assertEqual(z.message_boxes(), [])
        # With its box closed, the slot asks again.
        xdotool("key", "F4")
        z.wait_message_box().press_ok()
        self.assertEqual(self.running(z), set())


class RegistrationTest(HotKeyTestCase):
    def test_shared_combinations_are_warned_about_at_each_registration_and_the_first_wins(self):
        slots = {2: hot_key_slot(F1), 5: hot_key_slot(F1), 7: hot_key_slot(F3)}
        z = self.launch(slots, wait=False, sentinel=(7, "F3"))
        # One warning after each of the registrations of slots 2, 5 and 7, before the window
        # shows.
        for k in range(3):
            box = z.wait_message_box()
            self.assertEqual(len(z.message_boxes()), 1)
            self.assertEqual(box.text, DUPLICATE_WARNING, f"warning {k + 1}")
            box.press_ok()
        z.wait_window()
        self.settle(z)
        self.assertEqual(z.message_boxes(), [])
        self.assertEqual(self.type_keys(z, "F1"), {2})
        self.assertEqual(self.type_keys(z, "F1"), set())
        self.assertEqual(self.type_keys(z, "F1"), {2})

    def test_a_combination_held_by_another_client_leaves_its_slot_silent(self):
        other = XClient()
        self.addCleanup(other.close)
        self.assertTrue(other.grab("F5"))
        z = self.launch({3: hot_key_slot(F5), 4: hot_key_slot(F4)})
        self.assertEqual(z.message_boxes(), [])
        self.assertEqual(self.type_keys(z, "F5"), set())
        # The key keeps going to the client that holds it.
        self.assertEqual(other.key_presses(), other.keycodes("F5"))
        # Once the key is free again the slot still does not react: nothing registers it anew.
        other.close()
        self.assertEqual(self.type_keys(z, "F5", "F4"), {4})
        self.assertEqual(z.message_boxes(), [])

    def test_every_combination_is_free_for_other_clients_after_the_exit(self):
        held = {  # slot: (key index, modifier index, key symbol, X modifier mask)
            1: (F1, NO_MOD, "F1", 0),
            2: (F2, CTL, "F2", CONTROL_MASK),
            3: (HOME, SHIFT, "Home", SHIFT_MASK),
            4: (PAUSE, ALT, "Pause", MOD1_MASK),
            5: (PRTSC, SHIFT, "Print", SHIFT_MASK),  # two key codes produce Print
            6: (SCROLL_LOCK, NO_MOD, "Scroll_Lock", 0),
            7: (TAB, CTL, "Tab", CONTROL_MASK),
        }
        z = self.launch({n: hot_key_slot(key, mod) for n, (key, mod, _, _) in held.items()})
        with XClient() as other:
            # The program holds every key code of each, with and without CapsLock and NumLock.
            for n, (_, _, symbol, mask) in held.items():
                self.assertEqual(other.grabbable(symbol, mask), set(), f"slot {n} holds it")
            self.assertEqual(z.close(), 0)
            for n, (_, _, symbol, mask) in held.items():
                self.assertTrue(other.can_grab_all_variants(symbol, mask), f"slot {n} let go")
            self.assertTrue(other.can_grab_all_variants("F12"))


if __name__ == "__main__":
    unittest.main()
