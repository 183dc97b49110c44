#include "platform/portal/PortalHotKeys.h"

#include <QCryptographicHash>

#include "platform/portal/PortalReturnWatch.h"
#include "platform/portal/PortalSession.h"
#include "platform/portal/ShortcutTrigger.h"

namespace zk {

unsigned PortalHotKeys::OfferedVersion() {
  return GlobalShortcutsVersion();
}

// Plasma names the desktop's list of the program's shortcuts after the token: the program's
// name first, then a digest of the folder (a path has characters that a token may not).
std::string PortalHotKeys::SessionTokenFor(const std::string& folder) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(folder), QCryptographicHash::Sha256);
  return "Zelkit_" + digest.left(8).toHex().toStdString();
}

PortalHotKeys::PortalHotKeys(const std::string& sessionToken)
    : token_(sessionToken),
      returnWatch_(
          std::make_unique<PortalReturnWatch>([this](unsigned version) { Returned(version); })) {
  OpenSession();
}

void PortalHotKeys::OpenSession() {
  session_ = std::make_unique<PortalSession>(QString::fromStdString(token_));
  session_->OnActivated = [this](const QString& id) { Activated(id.toStdString()); };
  session_->OnFailure = [this](const QString& why) {
    failed_ = true;
    if (OnFailure) OnFailure(why.toStdString());
  };
}

// A restarted portal knows nothing of the failed session (it went with the old portal, or
// was closed when it failed): a new one under the same token finds the user's keys again.
void PortalHotKeys::Returned(unsigned version) {
  if (!failed_) return;
  failed_ = false;
  registrations_.clear();
  OpenSession();
  if (OnReturn) OnReturn(version);
}

PortalHotKeys::~PortalHotKeys() = default;

bool PortalHotKeys::RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) {
  const std::string trigger = ShortcutTriggerOf(modifiers, virtualKey);
  if (trigger.empty() || registrations_.count(id)) return false;
  for (const auto& [other, registration] : registrations_)
    if (registration.trigger == trigger) return false;
  std::string description = DescriptionOf ? DescriptionOf(id) : std::string();
  registrations_[id] = {trigger, description.empty() ? trigger : std::move(description)};
  BindAll();
  return true;
}

bool PortalHotKeys::UnregisterHotKey(int id) {
  if (!registrations_.erase(id)) return false;
  BindAll();
  return true;
}

bool PortalHotKeys::Settled() const {
  return session_->Settled();
}

// A shortcut's id is its preferred trigger: the desktop keeps the key it first bound under
// an id, whatever trigger a later session prefers (Plasma 5.27 does), and a key it gave to
// one id it holds for that id even while no session has it. Keyed by the slot, a key chosen
// anew in the settings dialog would never reach the desktop; keyed by slot and key, two slots
// that swap keys would each find its new key held by the other's old shortcut. Keyed by the
// combination, a combination is always the same shortcut, whichever slot holds it, and a key
// the user gave it in the desktop's settings stays with it from run to run.
void PortalHotKeys::BindAll() {
  QList<PortalShortcut> shortcuts;
  for (const auto& [id, registration] : registrations_) {
    const QString trigger = QString::fromStdString(registration.trigger);
    shortcuts.append({trigger, QString::fromStdString(registration.description), trigger});
  }
  session_->Bind(std::move(shortcuts));
}

void PortalHotKeys::Activated(const std::string& shortcutId) {
  // One message per activation: Plasma activates a held shortcut again at each auto-repeat of
  // its key, as X11 repeats a grabbed key.
  for (const auto& [id, registration] : registrations_) {
    if (registration.trigger != shortcutId) continue;
    if (OnHotKey) OnHotKey(id);
    return;  // a callback may change the registrations
  }
}

}  // namespace zk
