#pragma once
// One session with the desktop's GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts
// on the session bus): it binds the shortcuts it is given, binds them anew each time they
// change, and tells which of them the user pressed. The conversation runs on the thread's
// event loop; no call waits for the desktop's answer.
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QDBusMessage;
class QDBusError;
class QDBusServiceWatcher;

namespace zk {

struct PortalShortcut {
  QString id;           // the desktop keeps the user's key for the shortcut under it
  QString description;  // what the desktop's shortcut settings show for it
  QString trigger;      // the preferred trigger (ShortcutTriggerOf)
};

// The desktop portal's name on the session bus.
inline constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";

// The version of the GlobalShortcuts interface that the session bus's portal offers; 0 when
// there is no session bus, no portal, or a portal without the interface. Waits for the answer.
unsigned GlobalShortcutsVersion();
// The call that asks the portal for that version, and the version its reply gives (0 for an
// error or no reply).
QDBusMessage GlobalShortcutsVersionCall();
unsigned GlobalShortcutsVersionOf(const QDBusMessage& reply);

class PortalSession : public QObject {
  Q_OBJECT

 public:
  // `token` names the session; the same token in every run lets the desktop keep the user's
  // keys (it must be a D-Bus path element: letters, digits and "_").
  explicit PortalSession(QString token);
  ~PortalSession() override;

  // The shortcuts wanted from now on (none: no session); bound at the next turn of the event
  // loop, together with any other change made before it.
  void Bind(QList<PortalShortcut> shortcuts);
  // Nothing waits to be bound and no answer of the portal is awaited.
  bool Settled() const;

  // A shortcut of the session was pressed: its id.
  std::function<void(const QString& id)> OnActivated;
  // The portal answered with an error, gave no answer, closed the session or left the bus. The
  // session is closed and stays inert from then on; called once.
  std::function<void(const QString& why)> OnFailure;

 private slots:
  void BindNow();
  void RequestStarted(const QDBusMessage& reply);
  void RequestFailed(const QDBusError& error, const QDBusMessage& call);
  void Response(const QDBusMessage& signal);
  void Activated(const QDBusMessage& signal);
  void SessionClosed(const QDBusMessage& signal);
  void PortalGone();
  void NoAnswer();

 private:
  enum class Step { Idle, Creating, Listing, Binding, Failed };

  // Calls a method of the portal that answers through a request object; its Response comes
  // to Response().
  void StartRequest(const QString& method, QList<QVariant> arguments, QVariantMap options);
  void Created(unsigned code, const QVariantMap& results);
  void Listed(unsigned code, const QVariantMap& results);
  void Done();
  void CloseSession();
  void Fail(const QString& why);

  QString token_;
  std::shared_ptr<QDBusConnection> connection_;
  QDBusConnection bus_;  // *connection_
  QString sender_;       // our unique bus name as request paths spell it
  QList<PortalShortcut> wanted_;
  bool changed_ = false;  // wanted_ differs from what the session was made with
  Step step_ = Step::Idle;
  QString request_;  // the request whose Response is awaited
  QString session_;  // the open session's handle; empty: none
  QTimer bindSoon_;
  QTimer answerTimeout_;
  QDBusServiceWatcher* watcher_ = nullptr;
};

}  // namespace zk
