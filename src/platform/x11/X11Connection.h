#pragma once
// Small helpers over one xcb connection: replies freed by their holder, atoms by name, the root
// window, a text property, and what the window manager says it supports.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace zk::x11 {

// An xcb reply (or error), freed when its holder goes.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Reply<T> Hold(T* reply) {
  return Reply<T>(reply, &std::free);
}

// The atom of `name`, created if need be; XCB_ATOM_NONE when the server does not answer.
xcb_atom_t Atom(xcb_connection_t* c, std::string_view name);
// The first screen's root window.
xcb_window_t Root(xcb_connection_t* c);
// Sets a UTF8_STRING property of a window.
void SetTextProperty(xcb_connection_t* c, xcb_window_t window, std::string_view name,
                     std::string_view utf8);
// Whether the window manager lists `hint` (an atom's name) in _NET_SUPPORTED.
bool WindowManagerSupports(xcb_connection_t* c, std::string_view hint);
// Whether a window manager runs: someone redirects the root window's children's requests.
bool WindowManagerRuns(xcb_connection_t* c);

}  // namespace zk::x11
