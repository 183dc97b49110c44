/*
 * Looks things up over one xcb connection, each reply freed by its holder once read: atoms by
 * name, the first screen's root, and the root's _NET_SUPPORTED list and event masks that tell
 * whether a window manager runs and what it supports.
 */
#include "platform/x11/X11Connection.h"

#include <algorithm>

namespace zk::x11 {

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
  // Passing 0 for only_if_exists creates the atom if it is missing; a failed request yields a null
  // reply and so XCB_ATOM_NONE.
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

bool WindowManagerSupports(xcb_connection_t* c, std::string_view hint) {
  const xcb_atom_t wanted = Atom(c, hint);
  // Reads at most 1024 32-bit units, so a longer list is cut short.
  const auto reply = Hold(xcb_get_property_reply(
      c, xcb_get_property(c, 0, Root(c), Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 1024),
      nullptr));
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  // The length comes in bytes, four per atom.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, atoms + count, wanted) != atoms + count;
}

bool WindowManagerRuns(xcb_connection_t* c) {
  const auto root =
      Hold(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, Root(c)), nullptr));
  // The root's all_event_masks joins every client's mask on it.
  return root && (root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

}  // namespace zk::x11
