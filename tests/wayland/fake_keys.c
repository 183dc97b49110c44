// Presses key chords into a KWin Wayland session as a keyboard would, through KWin's
// fake-input protocol: the compositor handles them like real key events (its global
// shortcuts included), unlike keys sent to one client. KWin offers the protocol to any client
// only when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1, as scripts/with-wayland-session
// does.
//   zelkit-fake-keys [--hold MS] CHORD...
// A chord is key names joined by "+" (xdotool's names, any letter case): ctrl+shift+F5, F12.
// Its keys go down in order, stay down MS milliseconds (80 unless told), and come up in the
// reverse order. Exits 0 once the compositor has received every event.
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static const struct {
  const char* name;
  unsigned code;
} kKeys[] = {
    {"ctrl", KEY_LEFTCTRL},
    {"control", KEY_LEFTCTRL},
    {"shift", KEY_LEFTSHIFT},
    {"alt", KEY_LEFTALT},
    {"super", KEY_LEFTMETA},
    {"Escape", KEY_ESC},
    {"F1", KEY_F1},
    {"F2", KEY_F2},
    {"F3", KEY_F3},
    {"F4", KEY_F4},
    {"F5", KEY_F5},
    {"F6", KEY_F6},
    {"F7", KEY_F7},
    {"F8", KEY_F8},
    {"F9", KEY_F9},
    {"F10", KEY_F10},
    {"F11", KEY_F11},
    {"F12", KEY_F12},
    {"Scroll_Lock", KEY_SCROLLLOCK},
    {"Pause", KEY_PAUSE},
    {"Tab", KEY_TAB},
    {"Zenkaku_Hankaku", KEY_ZENKAKUHANKAKU},
    {"Muhenkan", KEY_MUHENKAN},
    {"Henkan", KEY_HENKAN},
    {"Hiragana_Katakana", KEY_KATAKANAHIRAGANA},
    {"Insert", KEY_INSERT},
    {"Delete", KEY_DELETE},
    {"Home", KEY_HOME},
    {"End", KEY_END},
    {"Prior", KEY_PAGEUP},
    {"Next", KEY_PAGEDOWN},
    {"Num_Lock", KEY_NUMLOCK},
    {"Print", KEY_SYSRQ},
    {"a", KEY_A},
    {"Return", KEY_ENTER},
};

static struct org_kde_kwin_fake_input* fake_input;

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  (void)data;
  // keyboard_key came with version 4.
  if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
    fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener kRegistryListener = {on_global, on_global_remove};

static int code_of(const char* name, size_t length) {
  for (size_t i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i)
    if (strlen(kKeys[i].name) == length && strncasecmp(kKeys[i].name, name, length) == 0)
      return (int)kKeys[i].code;
  return -1;
}

static void sleep_ms(int ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

// The chord's key codes, or 0 keys for a name that is not known.
static size_t parse_chord(const char* chord, unsigned* codes, size_t max) {
  size_t count = 0;
  for (const char* at = chord;;) {
    const char* end = strchr(at, '+');
    const size_t length = end ? (size_t)(end - at) : strlen(at);
    const int code = code_of(at, length);
    if (code < 0 || count == max) {
      fprintf(stderr, "zelkit-fake-keys: unknown key in '%s'\n", chord);
      return 0;
    }
    codes[count++] = (unsigned)code;
    if (!end) return count;
    at = end + 1;
  }
}

int main(int argc, char** argv) {
  int hold_ms = 80, first = 1;
  if (argc > 2 && strcmp(argv[1], "--hold") == 0) {
    hold_ms = atoi(argv[2]);
    first = 3;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: zelkit-fake-keys [--hold MS] CHORD...\n");
    return 2;
  }
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "zelkit-fake-keys: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, NULL);
  wl_display_roundtrip(display);
  if (!fake_input) {
    fprintf(stderr, "zelkit-fake-keys: the compositor offers no fake input (version 4)\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(fake_input, "Zelkit tests", "key presses for tests");

  int status = 0;
  for (int i = first; i < argc && status == 0; ++i) {
    unsigned codes[8];
    const size_t count = parse_chord(argv[i], codes, 8);
    if (count == 0) {
      status = 2;
      break;
    }
    for (size_t k = 0; k < count; ++k)
      org_kde_kwin_fake_input_keyboard_key(fake_input, codes[k], WL_KEYBOARD_KEY_STATE_PRESSED);
    if (wl_display_roundtrip(display) < 0) status = 1;
    sleep_ms(hold_ms);
    for (size_t k = count; k-- > 0;)
      org_kde_kwin_fake_input_keyboard_key(fake_input, codes[k], WL_KEYBOARD_KEY_STATE_RELEASED);
    if (wl_display_roundtrip(display) < 0) status = 1;
    // A gap between two chords, as between two presses of a hand.
    if (i + 1 < argc) sleep_ms(40);
  }
  org_kde_kwin_fake_input_destroy(fake_input);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return status;
}
