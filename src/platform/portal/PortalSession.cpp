#include "platform/portal/PortalSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <algorithm>
#include <memory>

namespace {

const QString kPortal = QString::fromLatin1(zk::kPortalService);
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kGlobalShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// The portal's answers: 0 done, 1 the user cancelled, 2 anything else.
constexpr unsigned kCancelled = 1;

// How long the portal may take to answer a request that asks the user nothing (Plasma answers
// in well under a second).
constexpr int kAnswerTimeoutMs = 5000;

// One element of the portal's a(sa{sv}) shortcut lists.
struct ShortcutEntry {
  QString id;
  QVariantMap properties;
};

}  // namespace

Q_DECLARE_METATYPE(ShortcutEntry)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const ShortcutEntry& entry) {
  argument.beginStructure();
  argument << entry.id << entry.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ShortcutEntry& entry) {
  argument.beginStructure();
  argument >> entry.id >> entry.properties;
  argument.endStructure();
  return argument;
}

void RegisterTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<ShortcutEntry>();
    qDBusRegisterMetaType<QList<ShortcutEntry>>();
    return true;
  }();
  (void)registered;
}

QList<ShortcutEntry> EntriesOf(const QList<zk::PortalShortcut>& shortcuts) {
  QList<ShortcutEntry> entries;
  for (const zk::PortalShortcut& s : shortcuts) {
    entries.append({s.id,
                    {{QStringLiteral("description"), s.description},
                     {QStringLiteral("preferred_trigger"), s.trigger}}});
  }
  return entries;
}

QString PathOf(const QVariant& value) {
  if (value.userType() == qMetaTypeId<QDBusObjectPath>())
    return value.value<QDBusObjectPath>().path();
  return value.toString();
}

// The connection that a new session talks on. The desktop names a session after the
// connection's unique name and the token, and a portal that restarted leaves its backend with
// the sessions it had under their names (Plasma 5.27's backend keeps them, and refuses a new
// session of the same name): sessions made for a portal that came back since the connection
// was opened take a new one. Sessions of one portal share theirs, so that its signals come in
// the order the portal sent them.
std::shared_ptr<QDBusConnection> ConnectionForNewSession() {
  static QString portalOwner;
  static std::weak_ptr<QDBusConnection> current;
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  const QString owner = bus ? bus->serviceOwner(kPortal).value() : QString();
  std::shared_ptr<QDBusConnection> connection = current.lock();
  if (connection && owner == portalOwner) return connection;
  static unsigned opened = 0;
  const QString name = QStringLiteral("zelkit-portal-%1").arg(++opened);
  connection.reset(
      new QDBusConnection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)),
      [name](QDBusConnection* last) {
        delete last;
        QDBusConnection::disconnectFromBus(name);
      });
  portalOwner = owner;
  current = connection;
  return connection;
}

// A call of the session never starts a portal: one that has left is waited for. Started by a
// call that the session makes just after the old portal left (and before it hears that it
// left), the next portal would make that session for this connection while the program has
// given it up and opened another under the same token; closing the first when the connection
// goes, Plasma's backend turns off the shortcuts of those names a moment later, after the
// other session has bound them.
QDBusMessage PortalCall(const QString& method) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortal, kPortalPath, kGlobalShortcuts, method);
  call.setAutoStartService(false);
  return call;
}

}  // namespace

namespace zk {

QDBusMessage GlobalShortcutsVersionCall() {
  QDBusMessage get = QDBusMessage::createMethodCall(
      kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  get << kGlobalShortcuts << QStringLiteral("version");
  return get;
}

unsigned GlobalShortcutsVersionOf(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
  return reply.arguments().first().value<QDBusVariant>().variant().toUInt();
}

unsigned GlobalShortcutsVersion() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return 0;
  // The bus starts a portal that is installed but not running yet; that may take a moment.
  return GlobalShortcutsVersionOf(bus.call(GlobalShortcutsVersionCall(), QDBus::Block, 5000));
}

PortalSession::PortalSession(QString token)
    : token_(std::move(token)), connection_(ConnectionForNewSession()), bus_(*connection_) {
  RegisterTypes();
  sender_ = bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
  bindSoon_.setSingleShot(true);
  bindSoon_.setInterval(0);
  connect(&bindSoon_, &QTimer::timeout, this, &PortalSession::BindNow);
  answerTimeout_.setSingleShot(true);
  answerTimeout_.setInterval(kAnswerTimeoutMs);
  connect(&answerTimeout_, &QTimer::timeout, this, &PortalSession::NoAnswer);
  // The signal's arguments are read from the message: Qt 6.4 refuses to connect a slot typed
  // (QDBusObjectPath, QString, qulonglong, QVariantMap) to it.
  bus_.connect(kPortal, kPortalPath, kGlobalShortcuts, QStringLiteral("Activated"), this,
               SLOT(Activated(QDBusMessage)));
  watcher_ =
      new QDBusServiceWatcher(kPortal, bus_, QDBusServiceWatcher::WatchForUnregistration, this);
  connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &PortalSession::PortalGone);
}

PortalSession::~PortalSession() {
  CloseSession();
}

void PortalSession::Bind(QList<PortalShortcut> shortcuts) {
  if (step_ == Step::Failed) return;
  wanted_ = std::move(shortcuts);
  changed_ = true;
  if (step_ == Step::Idle) bindSoon_.start();
}

bool PortalSession::Settled() const {
  return step_ == Step::Failed || (step_ == Step::Idle && !changed_ && !bindSoon_.isActive());
}

// A session binds what it was made with, so every change makes a new one under the same
// token: Plasma 5.27 binds only the shortcuts given to CreateSession, and answers a second
// session under a token still in use with an error that breaks the first.
void PortalSession::BindNow() {
  if (step_ != Step::Idle || !changed_) return;
  changed_ = false;
  CloseSession();
  if (wanted_.isEmpty()) return;
  step_ = Step::Creating;
  StartRequest(QStringLiteral("CreateSession"), {},
               {{QStringLiteral("session_handle_token"), token_},
                {QStringLiteral("shortcuts"), QVariant::fromValue(EntriesOf(wanted_))}});
}

void PortalSession::StartRequest(const QString& method, QList<QVariant> arguments,
                                 QVariantMap options) {
  // Request paths are made of our bus name and the token: unique within the process.
  static unsigned requests = 0;
  const QString token = QStringLiteral("zelkit%1").arg(++requests);
  options.insert(QStringLiteral("handle_token"), token);
  // The request's path follows from our name and the token; listening before the call makes
  // sure that no answer comes before we listen.
  request_ = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender_, token);
  bus_.connect(kPortal, request_, kRequest, QStringLiteral("Response"), this,
               SLOT(Response(QDBusMessage)));
  QDBusMessage call = PortalCall(method);
  arguments.append(options);
  call.setArguments(arguments);
  bus_.callWithCallback(call, this, SLOT(RequestStarted(QDBusMessage)),
                        SLOT(RequestFailed(QDBusError, QDBusMessage)));
  if (step_ != Step::Binding) answerTimeout_.start();
}

void PortalSession::RequestStarted(const QDBusMessage& reply) {
  if (request_.isEmpty() || reply.arguments().isEmpty()) return;
  // A portal older than the request tokens gives the request a path of its own.
  const QString path = PathOf(reply.arguments().first());
  if (path.isEmpty() || path == request_) return;
  bus_.disconnect(kPortal, request_, kRequest, QStringLiteral("Response"), this,
                  SLOT(Response(QDBusMessage)));
  request_ = path;
  bus_.connect(kPortal, request_, kRequest, QStringLiteral("Response"), this,
               SLOT(Response(QDBusMessage)));
}

void PortalSession::RequestFailed(const QDBusError& error, const QDBusMessage&) {
  // The bus's answer to a call that may not start the portal, when none is there.
  if (error.name() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"))
    return PortalGone();
  Fail(error.name() + QStringLiteral(": ") + error.message());
}

void PortalSession::Response(const QDBusMessage& signal) {
  if (signal.path() != request_ || signal.arguments().size() < 2) return;
  bus_.disconnect(kPortal, request_, kRequest, QStringLiteral("Response"), this,
                  SLOT(Response(QDBusMessage)));
  request_.clear();
  answerTimeout_.stop();
  const unsigned code = signal.arguments().at(0).toUInt();
  const QVariantMap results = qdbus_cast<QVariantMap>(signal.arguments().at(1));
  switch (step_) {
    case Step::Creating:
      Created(code, results);
      break;
    case Step::Listing:
      Listed(code, results);
      break;
    case Step::Binding:
      // The user may decline in the desktop's dialog: those shortcuts stay without a trigger,
      // as keys another program holds do.
      if (code != 0 && code != kCancelled) return Fail(QStringLiteral("BindShortcuts failed"));
      Done();
      break;
    case Step::Idle:
    case Step::Failed:
      break;
  }
}

void PortalSession::Created(unsigned code, const QVariantMap& results) {
  if (code != 0) return Fail(QStringLiteral("CreateSession failed (%1)").arg(code));
  session_ = PathOf(results.value(QStringLiteral("session_handle")));
  bus_.connect(kPortal, session_, kSession, QStringLiteral("Closed"), this,
               SLOT(SessionClosed(QDBusMessage)));
  step_ = Step::Listing;
  StartRequest(QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(session_))},
               {});
}

// Plasma 5.27 has bound the shortcuts of CreateSession by now, and lists them all (a key
// that another program holds included, with the trigger it could not have). A portal that
// follows the interface's documentation alone binds only through BindShortcuts, and lists
// only what the user confirmed there earlier. Asking Plasma to bind would open its shortcut
// settings on the user each time: BindShortcuts goes only where a shortcut is missing.
void PortalSession::Listed(unsigned code, const QVariantMap& results) {
  if (code != 0) return Fail(QStringLiteral("ListShortcuts failed (%1)").arg(code));
  QStringList listed;
  for (const ShortcutEntry& entry :
       qdbus_cast<QList<ShortcutEntry>>(results.value(QStringLiteral("shortcuts"))))
    listed.append(entry.id);
  const bool allBound = std::all_of(wanted_.begin(), wanted_.end(),
                                    [&](const PortalShortcut& s) { return listed.contains(s.id); });
  if (allBound) return Done();
  step_ = Step::Binding;
  StartRequest(QStringLiteral("BindShortcuts"),
               {QVariant::fromValue(QDBusObjectPath(session_)),
                QVariant::fromValue(EntriesOf(wanted_)), QString()},
               {});
}

void PortalSession::Done() {
  step_ = Step::Idle;
  if (changed_) bindSoon_.start();
}

void PortalSession::Activated(const QDBusMessage& signal) {
  const QList<QVariant> arguments = signal.arguments();
  if (step_ == Step::Failed || session_.isEmpty() || arguments.size() < 2) return;
  if (PathOf(arguments.at(0)) != session_) return;
  if (OnActivated) OnActivated(arguments.at(1).toString());
}

void PortalSession::SessionClosed(const QDBusMessage& signal) {
  if (signal.path() == session_) Fail(QStringLiteral("the portal closed the session"));
}

void PortalSession::PortalGone() {
  session_.clear();  // went with the portal
  Fail(QStringLiteral("the portal left the session bus"));
}

void PortalSession::NoAnswer() {
  Fail(QStringLiteral("the portal did not answer"));
}

void PortalSession::CloseSession() {
  if (session_.isEmpty()) return;
  bus_.disconnect(kPortal, session_, kSession, QStringLiteral("Closed"), this,
                  SLOT(SessionClosed(QDBusMessage)));
  // Waited for: the next session under the same token must come after this one has gone,
  // and at the end of the program the call must leave before the connection does.
  QDBusMessage close =
      QDBusMessage::createMethodCall(kPortal, session_, kSession, QStringLiteral("Close"));
  close.setAutoStartService(false);  // a portal that has gone has no session to close
  bus_.call(close, QDBus::Block, 2000);
  session_.clear();
}

void PortalSession::Fail(const QString& why) {
  if (step_ == Step::Failed) return;
  step_ = Step::Failed;
  bindSoon_.stop();
  answerTimeout_.stop();
  if (!request_.isEmpty()) {
    bus_.disconnect(kPortal, request_, kRequest, QStringLiteral("Response"), this,
                    SLOT(Response(QDBusMessage)));
    request_.clear();
  }
  CloseSession();
  if (OnFailure) OnFailure(why);
}

}  // namespace zk
