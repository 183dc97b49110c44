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

bool WaylandSession() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  return (display && *display) || (session && std::strcmp(session, "wayland") == 0);
}

void Say(const std::string& line) {
  std::fprintf(stderr, "Zelkit: %s\n", line.c_str());
}

}  // namespace

ChosenHotKeyService::ChosenHotKeyService() {
  if (!WaylandSession()) {
    Say("global hot keys through X11 key grabs");
    UseX11();
    return;
  }
  if (const unsigned version = PortalHotKeys::OfferedVersion()) {
    portal_ = std::make_unique<PortalHotKeys>(PortalHotKeys::SessionTokenFor(ProgramFolder()));
    portal_->OnHotKey = [this](std::intptr_t id) {
      if (OnHotKey) OnHotKey(id);
    };
    portal_->DescriptionOf = [this](std::intptr_t id) {
      return DescriptionOf ? DescriptionOf(id) : std::string();
    };
    portal_->OnFailure = [this](const std::string& why) { PortalFailed(why); };
    serving_ = portal_.get();
    Say("global hot keys through the desktop's GlobalShortcuts portal (version " +
        std::to_string(version) + ")");
    return;
  }
  // The desktop's own key bindings can still run a slot command: say which.
  Say("global hot keys through X11 key grabs, which see keys only while an X11 window has the "
      "focus: this Wayland desktop offers no GlobalShortcuts portal; bind keys in its own "
      "settings to the command \"" +
      ExecutablePath() + " --toggle N\" instead");
  UseX11();
}

ChosenHotKeyService::~ChosenHotKeyService() = default;

bool ChosenHotKeyService::ThroughPortal() const {
  return portal_ != nullptr && serving_ == portal_.get();
}

bool ChosenHotKeyService::RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) {
  if (!serving_->RegisterHotKey(id, modifiers, virtualKey)) return false;
  registrations_.push_back({id, modifiers, virtualKey});
  return true;
}

bool ChosenHotKeyService::UnregisterHotKey(int id) {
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
      "): global hot keys through X11 key grabs from now on");
  UseX11();
  std::vector<Registration> taken;
  for (const Registration& r : registrations_)
    if (x11_->RegisterHotKey(r.id, r.modifiers, r.virtualKey)) taken.push_back(r);
  registrations_ = std::move(taken);
}

}  // namespace zk
