#pragma once
// The Qt backend's hot keys: on a Wayland session whose desktop portal offers GlobalShortcuts,
// the portal; otherwise, and from the moment the portal fails until it is back on the bus, X11
// grabs (on a Wayland session they see keys only while an X11 window has the focus). One
// serves at a time, never both.
#include <memory>
#include <string>
#include <vector>

#include "platform/HotKeyService.h"

namespace zk {

class PortalHotKeys;
class X11HotKeyService;

class ChosenHotKeyService : public HotKeyService {
 public:
  // Chooses, and says on standard error which service serves the hot keys. Needs the
  // QApplication.
  ChosenHotKeyService();
  ~ChosenHotKeyService() override;

  bool RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) override;
  bool UnregisterHotKey(int id) override;

  // Whether the portal serves now.
  bool ThroughPortal() const;
  // The serving service has every change in force (the portal answers later; for tests).
  bool Settled() const;

 private:
  struct Registration {
    int id;
    unsigned modifiers;
    unsigned virtualKey;
  };
  void UseX11();
  void PortalFailed(const std::string& why);
  void PortalReturned(unsigned version);
  // The service now serving registers what the one before it held.
  void TakeOver();

  std::unique_ptr<PortalHotKeys> portal_;  // kept, inert, while it has failed
  std::unique_ptr<X11HotKeyService> x11_;
  HotKeyService* serving_ = nullptr;
  // What the serving service took, in the order it came: a service that takes over registers
  // it again in that order, so the first of two slots with the same keys keeps them.
  std::vector<Registration> registrations_;
};

}  // namespace zk
