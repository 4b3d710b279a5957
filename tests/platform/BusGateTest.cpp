// The gate against a session bus that accepts connections and answers
// nothing (a bus that hangs), and one that answers only after the start has
// stopped waiting for it: the start waits a few seconds at most, the rest of
// the process is kept off that bus, the end leaves the thread the bus holds,
// and a late answer still gives the program its name. A real socket stands
// in for the hanging bus; the late one is the test's private session bus
// behind it.

#include "platform/BusGate.h"
#include "platform/Lifecycle.h"

#include "WaitLimits.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kName = "com.korvia.SivloGateTest";
constexpr const char* kPath = "/com/korvia/SivloGateTest";

// A socket where a bus would listen: it takes every connection and says
// nothing on it until released; then, given the address of a real bus, it
// carries each connection's bytes to that bus and back, as a bus that has
// come back to life.
class HeldBus
{
public:
    explicit HeldBus(const std::string& realBus = {}) : target_(SocketAddress(realBus))
    {
        static std::atomic<int> made{0};
        name_ = "sivlo-held-bus-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name_.data(), name_.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_.size());
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(listener_, 16), 0);
        EXPECT_EQ(::pipe2(wake_, O_CLOEXEC), 0);
        thread_ = std::thread([this] { Run(); });
    }

    ~HeldBus()
    {
        stop_ = true;
        Wake();
        thread_.join();
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    std::string Address() const { return "unix:abstract=" + name_; }
    // The connections taken so far.
    int Taken() const { return taken_; }
    void Release()
    {
        released_ = true;
        Wake();
    }

private:
    // The socket address of a bus's "unix:path=" or "unix:abstract=" address.
    static sockaddr_un SocketAddress(const std::string& bus)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        for (const char* key : {"path=", "abstract="}) {
            const std::size_t at = bus.find(key);
            if (at == std::string::npos)
                continue;
            const std::size_t from = at + std::strlen(key);
            const std::string value = bus.substr(from, bus.find(',', from) - from);
            const bool abstract = key[0] == 'a';
            std::memcpy(address.sun_path + (abstract ? 1 : 0), value.data(),
                        std::min(value.size(), sizeof address.sun_path - 2));
            return address;
        }
        address.sun_family = AF_UNSPEC;
        return address;
    }

    void Wake()
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
    }

    int ConnectToTarget() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool abstract = target_.sun_path[0] == '\0';
        const std::size_t pathLength = abstract ? 1 + std::strlen(target_.sun_path + 1) : std::strlen(target_.sun_path);
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + pathLength);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&target_), length) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Copies what `from` has to `to`; false once either end has closed.
    static bool Carry(int from, int to)
    {
        char buffer[65536];
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t n = ::write(to, buffer + sent, static_cast<std::size_t>(got - sent));
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    void Run()
    {
        std::vector<int> held;
        std::vector<std::pair<int, int>> carried;
        while (!stop_) {
            if (released_ && target_.sun_family == AF_UNIX) {
                for (const int client : held) {
                    const int bus = ConnectToTarget();
                    if (bus < 0) {
                        ::close(client);
                        continue;
                    }
                    carried.emplace_back(client, bus);
                }
                held.clear();
            }
            std::vector<pollfd> fds{{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            for (const auto& [client, bus] : carried) {
                fds.push_back({client, POLLIN, 0});
                fds.push_back({bus, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[1].revents) {
                char byte = 0;
                [[maybe_unused]] const ssize_t got = ::read(wake_[0], &byte, 1);
            }
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    held.push_back(client);
                    ++taken_;
                }
            }
            std::vector<std::pair<int, int>> still;
            for (std::size_t i = 0; i < carried.size(); ++i) {
                const auto [client, bus] = carried[i];
                bool open = true;
                if (fds[2 + 2 * i].revents)
                    open = Carry(client, bus);
                if (open && fds[3 + 2 * i].revents)
                    open = Carry(bus, client);
                if (open) {
                    still.emplace_back(client, bus);
                } else {
                    ::close(client);
                    ::close(bus);
                }
            }
            carried.swap(still);
        }
        for (const int client : held)
            ::close(client);
        for (const auto& [client, bus] : carried) {
            ::close(client);
            ::close(bus);
        }
    }

    sockaddr_un target_;
    std::string name_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<bool> released_{false};
    std::atomic<int> taken_{0};
    std::thread thread_;
};

TEST(BusGate, AStartWaitsForABusThatDoesNotAnswerAFewSecondsAtMost)
{
    struct Row
    {
        const char* name;
        int patienceMs;
        bool endRequested;  // SIGTERM came while the start waited
    };
    const Row rows[] = {
        {"the_patience_runs_out", 1000, false},
        {"a_request_to_end_cuts_the_wait_short", 600000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HeldBus held;
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(held.Address()));
        if (row.endRequested)
            Lifecycle::RequestEnd();
        // Left behind when its thread stays held: that thread uses it.
        auto* gate = new BusGate;
        bool offTheBus = false;
        gate->offTheBus = [&] { offTheBus = true; };
        QElapsedTimer waited;
        waited.start();
        EXPECT_EQ(gate->Register(kName, kPath, row.patienceMs), BusGate::Registration::NotAnswering);
        EXPECT_LT(waited.elapsed(), row.endRequested ? kSettleTimeoutMs : row.patienceMs + kSettleTimeoutMs);
        Lifecycle::EndRequestTaken();
        EXPECT_TRUE(QTest::qWaitFor([&] { return held.Taken() == 1; }, kSettleTimeoutMs))
            << "the gate is held in its first connection";
        // Qt's own users of the bus are told that there is none, at once.
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArrayLiteral("disabled:"));
        EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
        // The program is without its name: another start may save meanwhile.
        EXPECT_TRUE(QTest::qWaitFor([&] { return offTheBus; }, kSettleTimeoutMs));
        // The end leaves the held thread behind, and does not wait long for
        // it.
        waited.restart();
        EXPECT_FALSE(gate->Stop());
        EXPECT_LT(waited.elapsed(), kSettleTimeoutMs);
    }
}

TEST(BusGate, ABusThatAnswersAfterTheStartGaveUpGivesTheProgramItsName)
{
    const std::string realBus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString();
    ASSERT_FALSE(realBus.empty()) << "run on a private session bus";
    HeldBus late(realBus);
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(late.Address()));
    BusGate gate;
    gate.AddMethod(kName, "echo", "s", Inbox::Kind::Pure,
                   [](BusGate::Call& call) { call.AnswerText("echo: " + call.String(0)); });
    EXPECT_EQ(gate.Register(kName, kPath, 500), BusGate::Registration::NotAnswering);

    // The bus comes to life: the registration the start gave up on ends,
    // and the name is the program's.
    late.Release();
    QDBusConnection caller = QDBusConnection::connectToBus(QString::fromStdString(realBus),
                                                           QStringLiteral("sivlo-gate-test-caller"));
    ASSERT_TRUE(caller.isConnected());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return caller.interface()->isServiceRegistered(QString::fromLatin1(kName)).value(); }, kSettleTimeoutMs));
    QDBusMessage ask = QDBusMessage::createMethodCall(QString::fromLatin1(kName), QString::fromLatin1(kPath),
                                                      QString::fromLatin1(kName), QStringLiteral("echo"));
    ask << QStringLiteral("late");
    const QDBusMessage answer = caller.call(ask, QDBus::BlockWithGui);
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    EXPECT_EQ(answer.arguments().value(0).toString(), QStringLiteral("echo: late"));
    // Nothing holds the bus's thread now: it ends.
    EXPECT_TRUE(gate.Stop());
    QDBusConnection::disconnectFromBus(QStringLiteral("sivlo-gate-test-caller"));
}

} // namespace
