#include "platform/x11/X11Connection.h"

namespace zk::x11 {

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
  const auto reply = Hold(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t Root(xcb_connection_t* c) {
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

void SetTextProperty(xcb_connection_t* c, xcb_window_t window, std::string_view name,
                     std::string_view utf8) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, name), Atom(c, "UTF8_STRING"), 8,
                      static_cast<std::uint32_t>(utf8.size()), utf8.data());
}

}  // namespace zk::x11
