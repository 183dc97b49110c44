#pragma once
// Global hot keys through the desktop's GlobalShortcuts portal (D-Bus), for Wayland sessions:
// each registration is one shortcut of a session that the desktop lists in its own shortcut
// settings, where the user may give it another key.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/HotKeyService.h"

namespace zk {

class PortalReturnWatch;
class PortalSession;

class PortalHotKeys : public HotKeyService {
 public:
  // The version of the portal's GlobalShortcuts interface on the session bus (waits for the
  // answer); 0 when no portal offers it.
  static unsigned OfferedVersion();
  // The session token of a program folder: the same for the folder in every run, so that the
  // desktop keeps the user's keys, and another for another folder.
  static std::string SessionTokenFor(const std::string& folder);

  // Needs a Qt event loop on this thread; talks to the portal only once something is
  // registered.
  explicit PortalHotKeys(const std::string& sessionToken);
  ~PortalHotKeys() override;

  // The desktop answers a binding later, so what is refused at once is only what the program
  // itself can tell: a key the portal has no name for, an identifier in use, or a combination
  // that another identifier holds (the first registration keeps it). Everything else is
  // registered (true) and bound at the next turn of the event loop. A key that the desktop
  // then leaves without a trigger (another program has it) is a registration that failed
  // silently, like a refused X11 grab: nothing reports it, the slot just does not react.
  // Plasma 5.27 even lists such a shortcut with the trigger it could not have, so no answer
  // of the portal could tell it.
  bool RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) override;
  bool UnregisterHotKey(int id) override;

  // Called when the portal fails; the registrations are inert from then on.
  std::function<void(const std::string& why)> OnFailure;
  // Called when, after a failure, a portal that offers the interface in `version` is back on
  // the bus: the service has opened a new session under the same token, and holds no
  // registration yet. It may fail and come back again.
  std::function<void(unsigned version)> OnReturn;
  // Every change has been bound and no answer of the portal is awaited (for tests).
  bool Settled() const;

 private:
  struct Registration {
    std::string trigger;
    std::string description;
  };
  void OpenSession();
  void Returned(unsigned version);
  void BindAll();
  void Activated(const std::string& shortcutId);

  std::string token_;
  bool failed_ = false;
  std::unique_ptr<PortalSession> session_;
  std::unique_ptr<PortalReturnWatch> returnWatch_;
  std::map<int, Registration> registrations_;
};

}  // namespace zk
