/*
 * Chooses at construction whether the desktop portal or X11 grabs serve the hot keys, and keeps
 * `serving_` pointing at that one. Every key the serving service accepts is recorded in
 * `registrations_`. When the portal reports failure or return through its callbacks,
 * `PortalFailed` or `PortalReturned` switches `serving_` and `TakeOver` registers the record again
 * on the new service. Key presses and description requests from either service are passed on to
 * this object's own `OnHotKey` and `DescriptionOf`.
 */
#include "platform/qt/ChosenHotKeyService.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/FileSystem.h"
#include "platform/portal/PortalHotKeys.h"
#include "platform/qt/X11HotKeyService.h"

namespace zk {
namespace {

// Either sign is enough: a non-empty WAYLAND_DISPLAY, or XDG_SESSION_TYPE equal to exactly
// "wayland".
bool WaylandSession() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  return (display && *display) || (session && std::strcmp(session, "wayland") == 0);
}

void Say(const std::string& line) {
  std::fprintf(stderr, "Zelkit: %s\n", line.c_str());
}

// A path as a shell reads it back: quoted only where it must be.
std::string ShellWord(const std::string& path) {
  constexpr char kPlain[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+";
  // An empty path is quoted as '' so the shell still sees an argument.
  if (!path.empty() && path.find_first_not_of(kPlain) == std::string::npos) return path;
  std::string quoted = "'";
  // Each quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void SayThroughPortal(unsigned version) {
  Say("global hot keys through the desktop's GlobalShortcuts portal (version " +
      std::to_string(version) + ")");
}

}  // namespace

ChosenHotKeyService::ChosenHotKeyService() {
  if (!WaylandSession()) {
    Say("global hot keys through X11 key grabs");
    UseX11();
    return;
  }
  // Zero means the portal offers no GlobalShortcuts, and the constructor falls through to X11.
  if (const unsigned version = PortalHotKeys::OfferedVersion()) {
    portal_ = std::make_unique<PortalHotKeys>(PortalHotKeys::SessionTokenFor(ProgramFolder()));
    portal_->OnHotKey = [this](std::intptr_t id) {
      if (OnHotKey) OnHotKey(id);
    };
    portal_->DescriptionOf = [this](std::intptr_t id) {
      return DescriptionOf ? DescriptionOf(id) : std::string();
    };
    portal_->OnFailure = [this](const std::string& why) { PortalFailed(why); };
    portal_->OnReturn = [this](unsigned back) { PortalReturned(back); };
    serving_ = portal_.get();
    SayThroughPortal(version);
    return;
  }
  // The desktop's own shortcut settings can still run a command line on a key, everywhere.
  Say("global hot keys through X11 key grabs, which see keys only while an X11 window has the "
      "focus: this Wayland desktop offers no GlobalShortcuts portal; for hot keys everywhere, "
      "bind keys in the desktop's shortcut settings to the command " +
      ShellWord(ExecutablePath()) + " --toggle N (N: the slot, 1 to 9)");
  UseX11();
}

ChosenHotKeyService::~ChosenHotKeyService() = default;

bool ChosenHotKeyService::ThroughPortal() const {
  return portal_ != nullptr && serving_ == portal_.get();
}

bool ChosenHotKeyService::Settled() const {
  return !ThroughPortal() || portal_->Settled();
}

bool ChosenHotKeyService::RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) {
  // Only a key the serving service accepted is recorded, so a takeover never registers a key that
  // was refused.
  if (!serving_->RegisterHotKey(id, modifiers, virtualKey)) return false;
  registrations_.push_back({id, modifiers, virtualKey});
  return true;
}

bool ChosenHotKeyService::UnregisterHotKey(int id) {
  // The record loses the key even when the serving service fails to unregister it.
  std::erase_if(registrations_, [id](const Registration& r) { return r.id == id; });
  return serving_->UnregisterHotKey(id);
}

void ChosenHotKeyService::UseX11() {
  x11_ = std::make_unique<X11HotKeyService>();
  x11_->OnHotKey = [this](std::intptr_t id) {
    if (OnHotKey) OnHotKey(id);
  };
  serving_ = x11_.get();
}

// The portal's session is closed by now: its keys are free for the grabs.
void ChosenHotKeyService::PortalFailed(const std::string& why) {
  Say("the GlobalShortcuts portal failed (" + why +
      "): global hot keys through X11 key grabs until it is back");
  UseX11();
  TakeOver();
}

// The grabs are released before the portal binds: one service serves at a time.
void ChosenHotKeyService::PortalReturned(unsigned version) {
  // Destroying the X11 service before the portal registers keeps the two from serving at once.
  x11_.reset();
  serving_ = portal_.get();
  SayThroughPortal(version);
  TakeOver();
}

void ChosenHotKeyService::TakeOver() {
  std::vector<Registration> taken;
  // A key the new service refuses leaves the record, so a later takeover does not try it again.
  for (const Registration& r : registrations_)
    if (serving_->RegisterHotKey(r.id, r.modifiers, r.virtualKey)) taken.push_back(r);
  registrations_ = std::move(taken);
}

}  // namespace zk
