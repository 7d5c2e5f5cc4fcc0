// The Qt desktop services that reach beyond the program: a notification goes
// to whatever owns org.freedesktop.Notifications on the session bus (here a
// stand-in on a private bus that this test's own dbus-daemon runs), and says
// so when nothing does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <csignal>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/gui/internal/qt_desktop_services.h"
#include "foundation/local_text.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {



// A private session bus for the whole binary, set in the environment before
// the application (and with it any bus connection) exists.
class PrivateSessionBus : public ::testing::Environment {
 public:
  void SetUp() override {
    // dbus-daemon as this process's own child (no --fork), which prints its
    // address on the pipe once it listens, and is stopped and reaped at the end.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      dup2(pipe_fds[1], STDOUT_FILENO);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_fds[1]);
    std::string address;
    char c = 0;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') address += c;
    close(pipe_fds[0]);
    ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    static int argc = 1;
    static char name[] = "pindrel-tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = 0;
  QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const bus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

// The notification service as freedesktop.org's notification interface has
// it, reduced to Notify: it records each call and answers with an id.
class NotificationService final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QStringLiteral("Notify")) return false;
    calls.push_back(message.arguments());
    connection.send(message.createReply(QVariantList{QVariant::fromValue(uint(calls.size()))}));
    return true;
  }
  std::vector<QVariantList> calls;
};

TEST(DesktopReach, ANotificationWithoutANotificationServiceSaysSo) {
  QtDesktopServices services;
  EXPECT_FALSE(services.notify(L(u8"下载结束"), L(u8"4 个文件已下载完成。")));
}

TEST(DesktopReach, ANotificationReachesTheServiceWithItsTexts) {
  QDBusConnection service = QDBusConnection::connectToBus(
      QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("notification-service"));
  ASSERT_TRUE(service.isConnected());
  NotificationService notifications;
  ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

  QtDesktopServices services;
  EXPECT_TRUE(services.notify(L(u8"下载结束"), L(u8"4 个文件已下载完成。")));
  // The call is sent without waiting; the test runner's time-out is the
  // backstop if it never comes.
  while (notifications.calls.empty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  const QVariantList& call = notifications.calls.front();
  ASSERT_EQ(call.size(), 8);
  EXPECT_EQ(call[0].toString(), QStringLiteral("Pindrel"));  // app_name
  EXPECT_EQ(call[3].toString(), QString::fromUtf8("下载结束"));  // summary
  EXPECT_EQ(call[4].toString(), QString::fromUtf8("4 个文件已下载完成。"));  // body

  service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
  service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
  QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
}

}  // namespace
}  // namespace pindrel
