// The hot keys through the desktop's GlobalShortcuts portal, inside the KDE Plasma Wayland
// session of scripts/with-wayland-session: what the desktop makes of the key tables, keys chosen
// anew, keys the user gives in the desktop's settings, and the choice between the portal and the
// X11 grabs, down to the portal leaving the bus.
#include <X11/keysym.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QSettings>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hotkeys/KeyTables.h"
#include "platform/portal/PortalHotKeys.h"
#include "platform/qt/ChosenHotKeyService.h"

namespace zk {
namespace {

using namespace std::chrono_literals;
using Ids = std::vector<std::intptr_t>;

constexpr unsigned kF5 = 0x74, kF6 = 0x75, kF7 = 0x76, kF8 = 0x77, kF9 = 0x78, kF11 = 0x7A,
                   kF12 = 0x7B;

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = 10s) {
  QDeadlineTimer deadline(within);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Key chords into the compositor; a chord of the sentinel's F12 marks the end of them.
class Keys {
 public:
  Keys() {
    sentinel_.OnHotKey = [this](std::intptr_t) { ++sentinelHits_; };
    EXPECT_TRUE(sentinel_.RegisterHotKey(0, 0, kF12));
  }
  // Types the chords (zelkit-fake-keys' names) and waits until every activation they gave
  // has been handled; `services` are bound first.
  void Type(const std::vector<PortalHotKeys*>& services, const std::string& chords) {
    EXPECT_TRUE(Eventually([&] {
      for (PortalHotKeys* s : services)
        if (!s->Settled()) return false;
      return sentinel_.Settled();
    })) << "the portal never answered";
    const int before = sentinelHits_;
    const std::string command =
        std::string(std::getenv("ZELKIT_FAKE_KEYS")) + " " + chords + " F12";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(Eventually([&] { return sentinelHits_ > before; })) << "the keys never arrived";
  }

 private:
  PortalHotKeys sentinel_{"ZelkitTestSentinel"};
  int sentinelHits_ = 0;
};

class PortalHotKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Run only inside that session (CTest starts it): a missing piece is a fault, not a skip.
    ASSERT_TRUE(std::getenv("ZELKIT_FAKE_KEYS")) << "run inside scripts/with-wayland-session";
    ASSERT_EQ(PortalHotKeys::OfferedVersion(), 1u) << "Plasma 5.27's portal offers version 1";
  }
  // The messages that the chords give `service`.
  Ids Messages(PortalHotKeys& service, const std::string& chords) {
    Ids messages;
    service.OnHotKey = [&](std::intptr_t id) { messages.push_back(id); };
    keys_->Type({&service}, chords);
    service.OnHotKey = nullptr;
    return messages;
  }

  std::unique_ptr<Keys> keys_ = std::make_unique<Keys>();
};

// What the desktop keeps for a session: its shortcut settings file, one line per shortcut
// ("key in force,default key,description"), read once it lists `count` of them.
std::map<std::string, std::string> StoredDefaults(const std::string& token, int count) {
  const QString path = QString::fromLocal8Bit(std::getenv("XDG_CONFIG_HOME")) +
                       QStringLiteral("/kglobalshortcutsrc");
  std::map<std::string, std::string> defaults;
  Eventually([&] {
    defaults.clear();
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QString::fromStdString(token));
    for (const QString& id : file.childKeys()) {
      const QStringList fields = file.value(id).toStringList();
      if (!id.startsWith(QLatin1Char('_')) && fields.size() == 3)
        defaults[id.toStdString()] = fields.at(1).toStdString();
    }
    return std::ssize(defaults) >= count;
  });
  return defaults;
}

// How Plasma writes the keys of the tables (Qt's portable key names), by key index: the trigger
// must name each as the key that the list shows.
const char* const kKeyTexts[] = {"",         "Esc",    "F1",
                                 "F2",       "F3",     "F4",
                                 "F5",       "F6",     "F7",
                                 "F8",       "F9",     "F10",
                                 "F11",      "F12",    "ScrollLock",
                                 "Pause",    "Tab",    "Zenkaku Hankaku",
                                 "Muhenkan", "Henkan", "Hiragana Katakana",
                                 "Ins",      "Del",    "Home",
                                 "End",      "PgUp",   "PgDown",
                                 "NumLock",  "Print"};
const char* const kModifierTexts[] = {"", "Shift+", "Ctrl+", "Alt+"};

// Unregistered and registered again with other keys, as SetHotKey does after the settings
// dialog: each slot reacts to its new key at once, also when two slots swap keys.
TEST_F(PortalHotKeysTest, KeysChosenAnewReachTheDesktopEvenWhenTwoSlotsSwapThem) {
  PortalHotKeys service("ZelkitSwap");
  ASSERT_TRUE(service.RegisterHotKey(1, 0, kF5));
  ASSERT_TRUE(service.RegisterHotKey(2, 0, kF6));
  EXPECT_EQ(Messages(service, "F5 F6"), (Ids{1, 2}));

  ASSERT_TRUE(service.UnregisterHotKey(1));
  ASSERT_TRUE(service.RegisterHotKey(1, 0, kF7));
  EXPECT_EQ(Messages(service, "F5 F6 F7"), (Ids{2, 1}));

  ASSERT_TRUE(service.UnregisterHotKey(1));
  ASSERT_TRUE(service.UnregisterHotKey(2));
  ASSERT_TRUE(service.RegisterHotKey(1, 0, kF6));
  ASSERT_TRUE(service.RegisterHotKey(2, 0, kF5));
  EXPECT_EQ(Messages(service, "F5 F6 F7"), (Ids{2, 1}));
}

// What System Settings does when the user gives a shortcut another key (KDE's global shortcut
// service, which the portal's backend keeps its shortcuts in).
void GiveKeyInDesktopSettings(const std::string& token, const std::string& shortcut, int qtKey) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
      QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("setForeignShortcut"));
  const QString component = QString::fromStdString(token);
  call << QStringList{component, QString::fromStdString(shortcut), component, QString()}
       << QVariant::fromValue(QList<int>{qtKey});
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

TEST_F(PortalHotKeysTest, AKeyTheUserGivesInTheDesktopsSettingsFiresTheSlotFromThenOn) {
  constexpr int kQtKeyF10 = 0x01000039;
  {
    PortalHotKeys service("ZelkitUserKeys");
    ASSERT_TRUE(service.RegisterHotKey(3, kModShift, kF7));
    EXPECT_EQ(Messages(service, "shift+F7"), Ids{3});
    GiveKeyInDesktopSettings("ZelkitUserKeys", "SHIFT+F7", kQtKeyF10);
    EXPECT_EQ(Messages(service, "F10 shift+F7"), Ids{3});
  }
  // The next run binds the designed key again; the user's key stays.
  PortalHotKeys service("ZelkitUserKeys");
  ASSERT_TRUE(service.RegisterHotKey(3, kModShift, kF7));
  EXPECT_EQ(Messages(service, "F10 shift+F7"), Ids{3});
}

TEST_F(PortalHotKeysTest, APortalThatGivesNoAnswerHasFailed) {
  // A session token must be a D-Bus path element; xdg-desktop-portal 1.16 never answers a
  // CreateSession with this one.
  PortalHotKeys service("not a token");
  std::string why;
  service.OnFailure = [&](const std::string& reason) { why = reason; };
  ASSERT_TRUE(service.RegisterHotKey(1, 0, kF5));
  ASSERT_TRUE(Eventually([&] { return !why.empty(); }, 8s));
  EXPECT_EQ(why, "the portal did not answer");
  EXPECT_TRUE(service.Settled());
  EXPECT_FALSE(service.RegisterHotKey(1, 0, kF5)) << "the identifier stays in use";
}

class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
    unsetenv(name);
  }
  ~ScopedEnvironment() {
    if (saved_) setenv(name_, saved_->c_str(), 1);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// Whether another X client could grab the key with no modifier now (the program's X11 grabs
// hold it, or not).
bool X11KeyFree(xcb_keysym_t symbol) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, symbol);
  bool free = true;
  for (xcb_keycode_t* code = codes; code && *code; ++code) {
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, 0, *code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    free = free && !error;
    std::free(error);
  }
  std::free(codes);
  xcb_key_symbols_free(symbols);
  xcb_disconnect(c);
  return free;
}

TEST_F(PortalHotKeysTest, AnX11SessionGetsTheX11Grabs) {
  ScopedEnvironment display("WAYLAND_DISPLAY"), session("XDG_SESSION_TYPE");
  ::testing::internal::CaptureStderr();
  ChosenHotKeyService service;
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Zelkit: global hot keys through X11 key grabs\n");
  EXPECT_FALSE(service.ThroughPortal());
  ASSERT_TRUE(service.RegisterHotKey(1, 0, kF6));
  EXPECT_FALSE(X11KeyFree(XK_F6));
}

const QString kPortalName = QStringLiteral("org.freedesktop.portal.Desktop");

// Ends the desktop portal as an update or a crash does.
void EndPortal() {
  const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(kPortalName);
  ASSERT_TRUE(pid.isValid());
  ASSERT_EQ(kill(static_cast<pid_t>(pid.value()), SIGTERM), 0);
}

bool PortalOnBus() {
  return QDBusConnection::sessionBus().interface()->isServiceRegistered(kPortalName);
}

// The portal leaves the bus here, and comes back as the bus starts it for whatever asks for it
// next. It leaves just after the keys were registered: their binding goes out as it ends, to
// the ending portal or to none. Its keys are none that the cases before bound: the desktop
// holds those for their sessions' tokens.
TEST_F(PortalHotKeysTest, WhileThePortalIsGoneTheX11GrabsHoldItsKeysUntilItComesBack) {
  ::testing::internal::CaptureStderr();
  ChosenHotKeyService service;
  const std::string portalLine =
      "Zelkit: global hot keys through the desktop's GlobalShortcuts portal (version 1)\n";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), portalLine);
  ASSERT_TRUE(service.ThroughPortal());
  ASSERT_TRUE(service.RegisterHotKey(1, 0, kF8));
  ASSERT_FALSE(service.RegisterHotKey(2, 0, kF8)) << "the first registration keeps it";
  ASSERT_TRUE(service.RegisterHotKey(3, kModShift, kF9));
  EXPECT_TRUE(X11KeyFree(XK_F8)) << "never both: the portal serves, no X11 grab";

  ::testing::internal::CaptureStderr();
  EndPortal();
  ASSERT_TRUE(Eventually([&] { return !service.ThroughPortal(); }));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::MatchesRegex("Zelkit: the GlobalShortcuts portal failed \\(.*\\): "
                                      "global hot keys through X11 key grabs until it is back\n"));
  // The grabs hold what the portal held, registered anew in the order it came.
  EXPECT_FALSE(X11KeyFree(XK_F8));
  EXPECT_FALSE(service.UnregisterHotKey(2));
  // A change made meanwhile is the grabs' alone.
  EXPECT_TRUE(service.UnregisterHotKey(3));
  ASSERT_TRUE(service.RegisterHotKey(3, 0, kF11));
  EXPECT_FALSE(X11KeyFree(XK_F11));

  // Back on the bus, the portal serves again, with what the grabs held, and says so as at
  // the start; the grabs are gone.
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(PortalHotKeys::OfferedVersion(), 1u);
  ASSERT_TRUE(Eventually([&] { return service.ThroughPortal(); }));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), portalLine);
  EXPECT_TRUE(X11KeyFree(XK_F8));
  EXPECT_TRUE(X11KeyFree(XK_F11));
  Ids messages;
  service.OnHotKey = [&](std::intptr_t id) { messages.push_back(id); };
  keys_ = std::make_unique<Keys>();  // the sentinel's session, too, went with the portal
  ASSERT_TRUE(Eventually([&] { return service.Settled(); })) << "the portal never answered";
  keys_->Type({}, "F8 F11 shift+F9");
  EXPECT_EQ(messages, (Ids{1, 3}));
}

// A portal that has left is waited for, never started by the program's own calls: a portal
// started by them would make sessions that the program has given up.
TEST_F(PortalHotKeysTest, ABindingWhileThePortalIsGoneFailsAndStartsNoPortal) {
  EndPortal();
  ASSERT_TRUE(Eventually([] { return !PortalOnBus(); }));
  PortalHotKeys service("ZelkitNoStart");
  std::string why;
  service.OnFailure = [&](const std::string& reason) { why = reason; };
  ASSERT_TRUE(service.RegisterHotKey(1, 0, kF5));
  ASSERT_TRUE(Eventually([&] { return !why.empty(); }));
  EXPECT_EQ(why, "the portal left the session bus");
  EXPECT_FALSE(PortalOnBus());
  ASSERT_EQ(PortalHotKeys::OfferedVersion(), 1u) << "the portal for the cases after this one";
}

// After the cases that press keys: the desktop holds every key it bound here for this session's
// token from then on.
TEST_F(PortalHotKeysTest, EveryCombinationOfTheKeyTablesIsATriggerTheDesktopReads) {
  PortalHotKeys service("ZelkitTableTriggers");
  std::vector<std::string> wanted;
  int id = 0;
  for (int key = 1; key <= 28; ++key) {
    for (int modifier = 0; modifier <= 3; ++modifier) {
      ASSERT_TRUE(service.RegisterHotKey(++id, ModifierFlagsOf(modifier), VirtualKeyOf(key)));
      wanted.push_back(std::string(kModifierTexts[modifier]) + kKeyTexts[key]);
    }
  }
  // No key, and a key index past the list: nothing the portal could bind.
  EXPECT_FALSE(service.RegisterHotKey(++id, 0, VirtualKeyOf(0)));
  EXPECT_FALSE(service.RegisterHotKey(id, kModShift, VirtualKeyOf(29)));
  ASSERT_TRUE(Eventually([&] { return service.Settled(); }));

  // The default key that the desktop read from each shortcut's trigger ("none": unreadable).
  std::vector<std::string> read;
  for (const auto& [shortcut, key] : StoredDefaults("ZelkitTableTriggers", 112))
    read.push_back(key);
  EXPECT_THAT(read, ::testing::UnorderedElementsAreArray(wanted));
}

}  // namespace
}  // namespace zk
