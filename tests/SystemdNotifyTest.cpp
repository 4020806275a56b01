// The ovhl7 program in service mode under systemd (Type=notify): it says
// READY=1 once it listens and pings the watchdog from its event loop, on the
// socket that NOTIFY_SOCKET names.

#include "support/ServiceProcess.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ovhl7::test;

namespace {

// A datagram socket like the one systemd listens on.
class NotifySocket
{
  public:
    explicit NotifySocket(const QString& path) : path_(path.toStdString())
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~NotifySocket() { ::close(fd_); }
    bool bound() const { return bound_; }

    // Everything received so far, datagrams one after the other.
    QByteArray readAll()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received_ += QByteArray(buffer, n) + '\n';
        }
        return received_;
    }

    bool waitFor(const QByteArray& text, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!readAll().contains(text)) {
            if (deadline.hasExpired())
                return false;
            ::usleep(10000);
        }
        return true;
    }

  private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
    QByteArray received_;
};

TEST(SystemdNotifyTest, ReadyOnceListeningThenWatchdogPings)
{
    QTemporaryDir dir;
    NotifySocket notify(dir.filePath("notify"));
    ASSERT_TRUE(notify.bound());

    ServiceProcess service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NOTIFY_SOCKET", dir.filePath("notify"));
    env.insert("WATCHDOG_USEC", "200000"); // a ping every 100 ms
    env.remove("WATCHDOG_PID");
    service.setEnvironment(env);
    ASSERT_EQ(service.start("Database1=ORVANE\r\nQuote=Y\r\n"), "");

    ASSERT_TRUE(notify.waitFor("READY=1", 5000)) << notify.readAll().data();
    EXPECT_TRUE(notify.readAll().contains("STATUS=Listening on port " +
                                          QByteArray::number(service.port())));
    // Several pings, not just one.
    const QDeadlineTimer deadline(5000);
    while (notify.readAll().count("WATCHDOG=1") < 3 && !deadline.hasExpired())
        ::usleep(20000);
    EXPECT_GE(notify.readAll().count("WATCHDOG=1"), 3);
    EXPECT_TRUE(service.stop());
    EXPECT_TRUE(notify.waitFor("STOPPING=1", 2000));
}

} // namespace
