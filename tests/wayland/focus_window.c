// A native Wayland window of another application, for tests that need one to hold the
// keyboard focus: a plain grey xdg-shell toplevel. It tells on standard output what its
// keyboard sees, one line each: "focus" when it gets the keyboard focus, "unfocus" when it
// loses it, "key CODE" for each key pressed while it has it (evdev codes). Runs until ended.
//   zelkit-focus-window [TITLE]
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

// The window's fixed size in pixels, used both for the buffer and for the damaged area.
enum { kWidth = 240, kHeight = 120 };

// Filled by the registry handler; `surface` and `buffer` are global since the configure handler
// attaches one to the other.
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct wl_seat* seat;
static struct xdg_wm_base* wm_base;
static struct wl_surface* surface;
static struct wl_buffer* buffer;

// Binds version 1 of each interface it needs, whatever version is offered; other globals are
// ignored.
static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  (void)data, (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0)
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
  else if (strcmp(interface, wl_shm_interface.name) == 0)
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  else if (strcmp(interface, wl_seat_interface.name) == 0)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
    wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener kRegistryListener = {on_global, on_global_remove};

// The window manager pings to check that the client is alive; each ping must get its pong.
static void on_ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener kWmBaseListener = {on_ping};

// Each configure is acknowledged before the grey buffer is attached and committed; the first one
// answers the commit without a buffer at the end of main.
static void on_surface_configure(void* data, struct xdg_surface* xdg_surface, uint32_t serial) {
  (void)data;
  xdg_surface_ack_configure(xdg_surface, serial);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage(surface, 0, 0, kWidth, kHeight);
  wl_surface_commit(surface);
}
static const struct xdg_surface_listener kSurfaceListener = {on_surface_configure};

// The size and states the compositor suggests are ignored: the window keeps its one buffer size.
static void on_toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t width,
                                  int32_t height, struct wl_array* states) {
  (void)data, (void)toplevel, (void)width, (void)height, (void)states;
}
// Closing the window ends the program with status 0.
static void on_toplevel_close(void* data, struct xdg_toplevel* toplevel) {
  (void)data, (void)toplevel;
  exit(0);
}
static const struct xdg_toplevel_listener kToplevelListener = {.configure = on_toplevel_configure,
                                                               .close = on_toplevel_close};

// The keymap is not used; its descriptor comes to this client and is closed here so it does not
// stay open.
static void on_keymap(void* data, struct wl_keyboard* keyboard, uint32_t format, int32_t fd,
                      uint32_t size) {
  (void)data, (void)keyboard, (void)format, (void)size;
  close(fd);
}
// Each line is flushed at once, so a test reading the output through a pipe sees it as it happens.
static void on_enter(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                     struct wl_surface* where, struct wl_array* keys) {
  (void)data, (void)keyboard, (void)serial, (void)where, (void)keys;
  printf("focus\n");
  fflush(stdout);
}
static void on_leave(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                     struct wl_surface* where) {
  (void)data, (void)keyboard, (void)serial, (void)where;
  printf("unfocus\n");
  fflush(stdout);
}
// Only presses are told; releases and repeats of other states are skipped. `key` is the evdev
// code, not a keysym.
static void on_key(void* data, struct wl_keyboard* keyboard, uint32_t serial, uint32_t time,
                   uint32_t key, uint32_t state) {
  (void)data, (void)keyboard, (void)serial, (void)time;
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  printf("key %u\n", key);
  fflush(stdout);
}
// Modifier state is ignored: a modifier key shows up as its own "key" line when pressed.
static void on_modifiers(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                         uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
  (void)data, (void)keyboard, (void)serial, (void)depressed, (void)latched, (void)locked;
  (void)group;
}
static const struct wl_keyboard_listener kKeyboardListener = {.keymap = on_keymap,
                                                              .enter = on_enter,
                                                              .leave = on_leave,
                                                              .key = on_key,
                                                              .modifiers = on_modifiers};

// One grey buffer in shared memory, the window's only picture.
static struct wl_buffer* grey_buffer(void) {
  // 240 pixels of 4 bytes make a stride of 960 and a size of 960 × 120 = 115200 bytes.
  const int stride = kWidth * 4, size = stride * kHeight;
  const int fd = memfd_create("zelkit-focus-window", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) < 0) return NULL;
  void* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return NULL;
  // Every byte of each pixel gets the same middle value, which gives a grey; the mapping is
  // dropped once painted, as the compositor reads the pixels through the descriptor.
  memset(pixels, 0x80, size);
  munmap(pixels, size);
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  struct wl_buffer* made =
      wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps its memory after the pool object is destroyed, and the descriptor is closed
  // once the pool request has been made with it.
  wl_shm_pool_destroy(pool);
  close(fd);
  return made;
}

int main(int argc, char** argv) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "zelkit-focus-window: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, NULL);
  // One round trip delivers the registry's globals, so the checks below see everything that was
  // bound.
  wl_display_roundtrip(display);
  // The buffer is made only after `shm` is known to be bound, since grey_buffer uses it.
  if (!compositor || !shm || !seat || !wm_base || !(buffer = grey_buffer())) {
    fprintf(stderr, "zelkit-focus-window: the compositor lacks what a window needs\n");
    return 1;
  }
  xdg_wm_base_add_listener(wm_base, &kWmBaseListener, NULL);
  wl_keyboard_add_listener(wl_seat_get_keyboard(seat), &kKeyboardListener, NULL);

  surface = wl_compositor_create_surface(compositor);
  struct xdg_surface* xdg_surface = xdg_wm_base_get_xdg_surface(wm_base, surface);
  xdg_surface_add_listener(xdg_surface, &kSurfaceListener, NULL);
  struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg_surface);
  xdg_toplevel_add_listener(toplevel, &kToplevelListener, NULL);
  xdg_toplevel_set_title(toplevel, argc > 1 ? argv[1] : "another application");
  // The first commit carries no buffer; it asks the compositor for the first configure, whose
  // handler attaches the picture.
  wl_surface_commit(surface);

  // Handles events until the connection fails; a normal end comes from the close handler instead.
  while (wl_display_dispatch(display) != -1) {
  }
  return 0;
}
