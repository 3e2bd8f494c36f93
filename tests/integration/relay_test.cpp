// SPDX-License-Identifier: MIT
// The relay client against a fake TURN server on 127.0.0.1 in the test's own process, which
// speaks just enough RFC 6062 with the game's codec: it asks for the long-term credential and
// checks it, grants a relayed port of its own, tells of each joiner with a ConnectionAttempt,
// binds the host's second connection and then carries the joiner's bytes both ways. It reports a
// relayed address on the internet, as a relay's is, though the joiners connect to its port on
// 127.0.0.1: nothing is ever sent to that address. Each case says what the relay does and what
// the host's side must make of it.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QTest>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/socket_control.h"
#include "reach/relay/relay_way_in.h"
#include "ui/waiting_lines.h"
#include "tests/integration/linked_game.h"
#include "protocol/stun_message.h"
#include "reach/relay/stun_integrity.h"
#include "reach/relay/turn_relay.h"
#include "tests/integration/free_port.h"
#include "tests/integration/raw_peer.h"

namespace {

constexpr int WaitMs = 5'000;
// The bound of one exchange in these tests, short so that a silent relay is told soon.
constexpr int ExchangeMs = 600;
constexpr char Realm[] = "bixo.test";
constexpr char User[] = "ann";
constexpr char Password[] = "s3cret:with-colon";
constexpr std::uint32_t ConnectionId = 0x0badcafe;
// The relayed address that the fake relay reports when a case does not say otherwise.
constexpr std::array<std::uint8_t, 16> ShownAddress{93, 184, 216, 34};
constexpr char ShownAddressText[] = "93.184.216.34";

// What the fake relay does with an Allocate.
enum class Relaying { Grants, Silent, QuotaReached };

// A TURN server that holds one allocation, on a port of its own on 127.0.0.1.
class FakeTurnServer {
  public:
    explicit FakeTurnServer(Relaying relaying) : relaying_(relaying) {
        // A flood of joiners brings the host's connections in faster than the loop takes them.
        control_.setListenBacklogSize(4096);
        control_.listen(QHostAddress::LocalHost);
        relayed_.listen(QHostAddress::LocalHost);
        QObject::connect(&control_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = control_.nextPendingConnection()) {
                // Its answers go at once, as a relay's do, not after the host's acknowledgement.
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                connections_.push_back({socket, {}, false, nullptr});
                ++connectionsTaken;
                takenFromPorts.push_back(socket->peerPort());
                const std::size_t index = connections_.size() - 1;
                QObject::connect(socket, &QTcpSocket::readyRead, [this, index] { Read(index); });
            }
        });
        QObject::connect(&relayed_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* joiner = relayed_.nextPendingConnection()) {
                joiner_ = joiner;
                const StunMessage attempt{
                    StunMethod::ConnectionAttempt, StunClass::Indication, {9, 9, 9},
                    {StunUint32Attribute(StunAttr::ConnectionId, ConnectionId),
                     StunXorAddressAttribute(StunAttr::XorPeerAddress,
                                             {.ipv6 = false, .address = {127, 0, 0, 1}, .port = 40000},
                                             {9, 9, 9})}};
                Write(connections_.front().socket, BuildStunMessage(attempt));
            }
        });
    }

    std::uint16_t Port() const { return control_.serverPort(); }
    std::uint16_t RelayedPort() const { return relayed_.serverPort(); }

    // Tells the host of `count` joiners who never come: their binds are never answered.
    void SendFloodOfAttempts(int count) {
        std::string bytes;
        for (int id = 1; id <= count; ++id) {
            bytes += BuildStunMessage({StunMethod::ConnectionAttempt, StunClass::Indication,
                                       {7, 7, 7},
                                       {StunUint32Attribute(StunAttr::ConnectionId,
                                                            static_cast<std::uint32_t>(id))}});
        }
        Write(connections_.front().socket, bytes);
    }

    // How many of the binds of joiners who never come are still open on the host's side.
    int FloodBindsOpen() const {
        return static_cast<int>(std::count_if(
            floodBinds_.begin(), floodBinds_.end(), [](const QPointer<QTcpSocket>& socket) {
                return socket && socket->state() == QAbstractSocket::ConnectedState;
            }));
    }
    int FloodBindsSeen() const { return static_cast<int>(floodBinds_.size()); }

    int connectionsTaken = 0;
    // The other side's port of each connection taken, in the order taken.
    std::vector<std::uint16_t> takenFromPorts;
    int allocates = 0;
    int authenticatedAllocates = 0;
    // The lifetimes of the Refreshes whose credential held, in order.
    std::vector<std::uint32_t> refreshes;
    // When each Refresh that asked for more time came, in ms after the allocation was granted.
    std::vector<qint64> refreshedAtMs;

  private:
    struct Connection {
        QTcpSocket* socket;
        std::string pending;
        // A data connection bound to the joiner: what comes is the joiner's, both ways.
        bool bound;
        QTcpSocket* joiner;
    };

    static void Write(QTcpSocket* socket, const std::string& bytes) {
        socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    void Read(std::size_t index) {
        Connection& connection = connections_[index];
        if (connection.bound) {
            connection.joiner->write(connection.socket->readAll());
            return;
        }
        connection.pending += connection.socket->readAll().toStdString();
        while (connection.pending.size() >= StunHeaderBytes) {
            const std::optional<std::size_t> length = StunMessageLength(connection.pending);
            if (!length || connection.pending.size() < *length) return;
            const std::string bytes = connection.pending.substr(0, *length);
            connection.pending.erase(0, *length);
            const std::optional<StunMessage> message = ParseStunMessage(bytes);
            if (message) Answer(connection, *message, bytes);
            if (connection.bound) return;
        }
    }

    StunMessage AnswerTo(const StunMessage& request, StunClass messageClass,
                         std::vector<StunAttribute> attributes) const {
        return {request.method, messageClass, request.transaction, std::move(attributes)};
    }

    void Answer(Connection& connection, const StunMessage& request, const std::string& bytes) {
        const QByteArray keyBytes = QCryptographicHash::hash(
            QByteArray(User) + ":" + Realm + ":" + Password, QCryptographicHash::Md5);
        const std::string_view key(keyBytes.constData(), static_cast<std::size_t>(keyBytes.size()));
        const bool credentialHolds =
            StunText(request, StunAttr::Username) == User &&
            StunText(request, StunAttr::Nonce) == nonce_ && StunIntegrityHolds(bytes, StunHmacWithKey(key));
        if (request.method == StunMethod::Allocate) ++allocates;
        if (relaying_ == Relaying::Silent) return;
        if (!credentialHolds) {
            Write(connection.socket,
                  BuildStunMessage(AnswerTo(request, StunClass::Error,
                                            {StunErrorAttribute({401, "Unauthorized"}),
                                             StunTextAttribute(StunAttr::Realm, Realm),
                                             StunTextAttribute(StunAttr::Nonce, nonce_)})));
            return;
        }
        if (staleNonces > 0) {
            --staleNonces;
            nonce_ += "+";
            Write(connection.socket,
                  BuildStunMessage(AnswerTo(request, StunClass::Error,
                                            {StunErrorAttribute({438, "Stale Nonce"}),
                                             StunTextAttribute(StunAttr::Realm, Realm),
                                             StunTextAttribute(StunAttr::Nonce, nonce_)})));
            return;
        }
        if (request.method == StunMethod::Allocate) {
            ++authenticatedAllocates;
            if (relaying_ == Relaying::QuotaReached) {
                Write(connection.socket,
                      BuildStunMessage(AnswerTo(request, StunClass::Error,
                                                {StunErrorAttribute({486, "Allocation Quota Reached"})})));
                return;
            }
            const StunEndpoint relayed{.ipv6 = relayedIpv6, .address = relayedAddress,
                                       .port = relayedPort.value_or(RelayedPort())};
            sinceGranted_.start();
            Write(connection.socket,
                  WithStunIntegrity(
                      BuildStunMessage(AnswerTo(
                          request, StunClass::Success,
                          {StunXorAddressAttribute(StunAttr::XorRelayedAddress, relayed,
                                                   request.transaction),
                           StunUint32Attribute(StunAttr::Lifetime, grantedLifetime)})),
                      StunHmacWithKey(key)));
        } else if (request.method == StunMethod::Refresh) {
            refreshes.push_back(StunUint32(request, StunAttr::Lifetime).value_or(99999));
            if (refreshes.back() != 0) refreshedAtMs.push_back(sinceGranted_.elapsed());
            std::vector<StunAttribute> granted;
            if (refreshLifetime) granted.push_back(StunUint32Attribute(StunAttr::Lifetime, *refreshLifetime));
            Write(connection.socket,
                  BuildStunMessage(AnswerTo(request, StunClass::Success, std::move(granted))));
        } else if (request.method == StunMethod::ConnectionBind &&
                   StunUint32(request, StunAttr::ConnectionId) == ConnectionId && joiner_) {
            Write(connection.socket, BuildStunMessage(AnswerTo(request, StunClass::Success, {})));
            connection.bound = true;
            connection.joiner = joiner_;
            QTcpSocket* data = connection.socket;
            // The joiner's bytes follow the answer at once, as a real relay's may.
            data->write(joiner_->readAll());
            QObject::connect(joiner_, &QTcpSocket::readyRead,
                             [data, joiner = joiner_] { data->write(joiner->readAll()); });
            QObject::connect(joiner_, &QTcpSocket::disconnected, [data] { data->disconnectFromHost(); });
        } else if (request.method == StunMethod::ConnectionBind) {
            floodBinds_.emplace_back(connection.socket);
        }
    }

  public:
    std::uint32_t grantedLifetime = 600;
    // The lifetime that a Refresh's answer grants; none when it leaves LIFETIME out.
    std::optional<std::uint32_t> refreshLifetime;
    bool relayedIpv6 = false;
    std::array<std::uint8_t, 16> relayedAddress = ShownAddress;
    // The relayed port reported; the fake's own when nothing.
    std::optional<std::uint16_t> relayedPort;
    // How many signed requests are answered 438, each with a fresh nonce.
    int staleNonces = 0;

  private:
    Relaying relaying_;
    std::string nonce_ = "n1";
    QTcpServer control_;
    QTcpServer relayed_;
    std::vector<Connection> connections_;
    QTcpSocket* joiner_ = nullptr;
    QElapsedTimer sinceGranted_;
    std::vector<QPointer<QTcpSocket>> floodBinds_;
};

std::shared_ptr<const RelayAccount> Account(std::uint16_t port, const char* password = Password) {
    return std::make_shared<const RelayAccount>(RelayAccount{
        .host = "127.0.0.1", .port = port, .user = User, .password = SecretText(password)});
}

// The host's side: the link listening for a client, and the relay whose joiners it takes on trial.
struct HostSide {
    explicit HostSide(std::shared_ptr<const RelayAccount> account,
                      RelayTimes times = {.exchangeMs = ExchangeMs, .bindMs = ExchangeMs})
        : relay(std::move(account), times) {
        link.Listen(static_cast<std::uint16_t>(FreePort()));
        QObject::connect(&relay, &TurnRelay::visitorBound, &link, &SocketControl::TakeVisitor);
        QObject::connect(&link, &SocketControl::messageReceived, [this](const Message& message) {
            if (const auto* setup = std::get_if<SetupMessage>(&message)) names.push_back(setup->playerName);
        });
    }

    SocketControl link;
    TurnRelay relay;
    QSignalSpy allocated{&relay, &TurnRelay::allocated};
    QSignalSpy failed{&relay, &TurnRelay::failed};
    QSignalSpy onTrial{&link, &SocketControl::connectionOnTrial};
    QSignalSpy trialEnded{&link, &SocketControl::trialEnded};
    QSignalSpy clientArrived{&link, &SocketControl::clientArrived};
    std::vector<std::string> names;
};

struct RefusalCase {
    const char* what;
    Relaying relaying;
    const char* password;
    bool listening;
    RelayFailure told;
    int allocatesSeen;
};

// Checks that each way in which a relay gives no address is told once, as what it is, within
// the exchange's bound, and that nothing is handed to the link.
TEST(Relay, RefusalsAreToldOnceAsWhatTheyAre) {
    const RefusalCase cases[] = {
        {"wrong password: 401 twice", Relaying::Grants, "wrong", true,
         RelayFailure::CredentialsRefused, 2},
        {"no quota left: 486", Relaying::QuotaReached, Password, true, RelayFailure::NoQuota, 2},
        {"nothing listens", Relaying::Grants, Password, false, RelayFailure::Unreachable, 0},
        {"no answer", Relaying::Silent, Password, true, RelayFailure::NoAnswer, 1},
    };
    for (const RefusalCase& refusal : cases) {
        SCOPED_TRACE(refusal.what);
        FakeTurnServer server(refusal.relaying);
        const std::uint16_t port =
            refusal.listening ? server.Port() : static_cast<std::uint16_t>(FreePort());
        HostSide host(Account(port, refusal.password));
        QElapsedTimer asked;
        asked.start();
        host.relay.Allocate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.failed.size() == 1; }, WaitMs));
        EXPECT_LT(asked.elapsed(), ExchangeMs + 500);
        EXPECT_EQ(host.failed.front().front().value<RelayFailure>(), refusal.told);
        EXPECT_EQ(server.allocates, refusal.allocatesSeen);
        // A second telling could come only from the exchange's timer, and after nothing that the
        // relay does, so sitting out that bound is the only proof that it does not come.
        QTest::qWait(ExchangeMs + 100);
        EXPECT_EQ(host.failed.size(), 1) << "told once";
        EXPECT_TRUE(host.allocated.isEmpty());
        EXPECT_TRUE(host.onTrial.isEmpty());
    }
}

struct JoinerCase {
    const char* what;
    std::string bytes;
    bool admitted;
};

// Checks that a joiner who connects to the relayed address reaches the link's trial through the
// bound connection, byte for byte: a SETUP admits it as the client, anything else does not, and
// one that then closes is dropped like any visitor.
TEST(Relay, JoinersThroughTheRelayGoOnTheLinksTrial) {
    const JoinerCase cases[] = {
        {"a player's SETUP", "SETUP_#_Bob", true},
        {"garbage", "GET / HTTP/1.0\r\n\r\n", false},
    };
    for (const JoinerCase& joining : cases) {
        SCOPED_TRACE(joining.what);
        FakeTurnServer server(Relaying::Grants);
        HostSide host(Account(server.Port()));
        host.relay.Allocate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.allocated.size() == 1; }, WaitMs));
        EXPECT_EQ(host.allocated.front().at(0).toString(), ShownAddressText);
        EXPECT_EQ(host.allocated.front().at(1).value<std::uint16_t>(), server.RelayedPort());
        EXPECT_EQ(server.authenticatedAllocates, 1);

        RawPeer joiner(server.RelayedPort());
        ASSERT_TRUE(joiner.IsConnected());
        ASSERT_TRUE(joiner.Send(joining.bytes));
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.onTrial.size() == 1; }, WaitMs));
        if (joining.admitted) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return host.clientArrived.size() == 1; }, WaitMs));
            EXPECT_EQ(host.names, std::vector<std::string>{"Bob"});
            EXPECT_TRUE(host.link.IsConnected());
            host.link.SendData("SETUP_#_Ann");
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return joiner.Receive(), joiner.received == "SETUP_#_Ann"; }, WaitMs));
        } else {
            // The end of the joiner's stream comes after its bytes on the same bound connection,
            // so the trial's end proves that the link read them all and admitted no one.
            joiner.Close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return host.trialEnded.size() == 1; }, WaitMs));
            EXPECT_TRUE(host.clientArrived.isEmpty());
        }
        EXPECT_TRUE(host.failed.isEmpty());
    }
}

// Checks that the allocation is refreshed before the lifetime that the relay granted ends, and
// given back with a Refresh of lifetime 0 whichever way the game ends: Release at the end of a
// game, or the relay's parts going with the program.
TEST(Relay, AllocationIsRefreshedAndReleasedAtTheEnd) {
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "Release" : "destroyed");
        FakeTurnServer server(Relaying::Grants);
        server.grantedLifetime = 2;
        auto host = std::make_unique<HostSide>(Account(server.Port()));
        host->relay.Allocate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return host->allocated.size() == 1; }, WaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.refreshes.empty(); }, 3'000));
        EXPECT_EQ(server.refreshes.front(), RelayLifetimeAskedS);
        if (released) {
            host->relay.Release();
        } else {
            host.reset();
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !server.refreshes.empty() && server.refreshes.back() == 0; }, WaitMs));
        EXPECT_EQ(std::count(server.refreshes.begin(), server.refreshes.end(), 0U), 1);
        if (host) {
            EXPECT_TRUE(host->failed.isEmpty());
        }
    }
}

// The longest lifetime that the relay's table hands in, so that the refreshes come within seconds:
// every grant from 3 s up is refreshed 1.5 s after it.
constexpr std::uint32_t TableLongestS = 3;
constexpr qint64 TableSpacingMs = TableLongestS * 1000 / 2;
constexpr qint64 ShortestSpacingMs = 1000;
// How long each row of the table is watched: three spacings of 1.5 s and a margin.
constexpr int TableWatchMs = 4'700;
// The refresh timer is precise, and the fake notes each time in whole milliseconds.
constexpr qint64 RoundingMs = 2;

struct LifetimeCase {
    const char* what;
    std::uint32_t allocateLifetime;
    // What the Refresh's answer grants; none where it leaves LIFETIME out.
    std::optional<std::uint32_t> refreshLifetime;
    std::array<std::uint8_t, 16> relayed;
    std::optional<std::uint16_t> relayedPort;
    // The relay's line; "%1" is the fake's relayed port.
    QString line;
    // The least time between refreshes, and how many come at least within TableWatchMs; 0 and
    // 0 where none must come.
    qint64 spacingMs;
    std::size_t leastRefreshes;
    // How many must come at most.
    std::size_t mostRefreshes;
};

// The relay's latest word as the waiting host's field takes it, and how many words came.
struct RelayWord {
    explicit RelayWord(TurnRelay& relay) {
        QObject::connect(&relay, &TurnRelay::allocated, &relay,
                         [this](const QString& address, std::uint16_t port) {
                             Take(RelayWayIn(address, port));
                         });
        QObject::connect(&relay, &TurnRelay::failed, &relay,
                         [this](RelayFailure failure) { Take(RelayWayIn(failure)); });
    }
    void Take(const WayIn& way) {
        latest = way;
        ++count;
    }
    // The host's waiting field on port 4321 with one address of its own and the relay's word.
    WaitingLines Field() const {
        std::vector<WayIn> found{{.kind = WayIn::Kind::ThisMachine, .address = "192.0.2.2", .port = 4321}};
        if (latest) found.push_back(*latest);
        return WaitingLinesOf(4321, found);
    }

    std::optional<WayIn> latest;
    int count = 0;
};

// One row of the table, its fake relay and the relay's word for the host's waiting field, all
// running side by side.
struct LifetimeRow {
    explicit LifetimeRow(const LifetimeCase& row) : server(Relaying::Grants) {
        server.grantedLifetime = row.allocateLifetime;
        server.refreshLifetime = row.refreshLifetime;
        server.relayedAddress = row.relayed;
        server.relayedPort = row.relayedPort;
        relay = std::make_unique<TurnRelay>(
            Account(server.Port()),
            RelayTimes{.exchangeMs = ExchangeMs, .longestLifetimeS = TableLongestS});
        word = std::make_unique<RelayWord>(*relay);
        relay->Allocate();
    }

    FakeTurnServer server;
    std::unique_ptr<TurnRelay> relay;
    std::unique_ptr<RelayWord> word;
};

// Checks that whatever lifetime a relay grants, on the Allocate and on the Refresh, the host is
// refreshed at half of it taken at most as the longest (here handed in short), never sooner than
// a second apart and never less often, that a lifetime of 0 is no allocation, and that a relayed
// address that no one on the internet reaches is never shown as a way in.
TEST(RelayNumbers, LifetimesAndRelayedAddressesAreTakenAsTheyCanBe) {
    const QString through = QStringLiteral("Through the relay: 93.184.216.34 port %1");
    const QString refused = QStringLiteral("The relay would not give this game an address.");
    const QString lost =
        QStringLiteral("The relay dropped this game's address: host the game again.");
    const QString unusable = QStringLiteral(
        "The relay would not give this game an address that players on the internet can reach.");
    const std::uint32_t Beyond32BitMs = 4'294'968;
    const std::uint32_t TwoTo30 = 1U << 30;
    const std::uint32_t Largest = 0xFFFFFFFFU;
    // A relay grants the same on every Refresh as on the Allocate, but in the Refresh rows, whose
    // Allocate grants 2 s, so that their first refresh comes after a second whatever comes next.
    const std::size_t TableRefreshes = TableWatchMs / TableSpacingMs;
    const std::size_t AfterFirst = 1 + (TableWatchMs - ShortestSpacingMs) / TableSpacingMs;
    const LifetimeCase cases[] = {
        {"Allocate 0 s", 0, 0U, ShownAddress, {}, refused, 0, 0, 0},
        {"Allocate 1 s", 1, 1U, ShownAddress, {}, through, ShortestSpacingMs, 3,
         TableWatchMs / ShortestSpacingMs},
        {"Allocate 600 s", 600, 600U, ShownAddress, {}, through, TableSpacingMs, 2,
         TableRefreshes},
        {"Allocate 4,294,968 s", Beyond32BitMs, Beyond32BitMs, ShownAddress, {}, through,
         TableSpacingMs, 2, TableRefreshes},
        {"Allocate 2^30 s", TwoTo30, TwoTo30, ShownAddress, {}, through, TableSpacingMs, 2,
         TableRefreshes},
        {"Allocate 2^32-1 s", Largest, Largest, ShownAddress, {}, through, TableSpacingMs, 2,
         TableRefreshes},
        {"Refresh 0 s", 2, 0U, ShownAddress, {}, lost, ShortestSpacingMs, 1, 1},
        {"Refresh 600 s", 2, 600U, ShownAddress, {}, through, ShortestSpacingMs, 2, AfterFirst},
        {"Refresh 4,294,968 s", 2, Beyond32BitMs, ShownAddress, {}, through, ShortestSpacingMs, 2,
         AfterFirst},
        {"Refresh 2^30 s", 2, TwoTo30, ShownAddress, {}, through, ShortestSpacingMs, 2,
         AfterFirst},
        {"Refresh 2^32-1 s", 2, Largest, ShownAddress, {}, through, ShortestSpacingMs, 2,
         AfterFirst},
        {"relayed 127.0.0.1", 600, {}, {127, 0, 0, 1}, {}, unusable, 0, 0, 0},
        {"relayed 0.0.0.0", 600, {}, {0, 0, 0, 0}, {}, unusable, 0, 0, 0},
        {"relayed 10.1.2.3", 600, {}, {10, 1, 2, 3}, {}, unusable, 0, 0, 0},
        {"relayed port 0", 600, {}, ShownAddress, 0, unusable, 0, 0, 0},
    };
    std::vector<std::unique_ptr<LifetimeRow>> rows;
    for (const LifetimeCase& row : cases) rows.push_back(std::make_unique<LifetimeRow>(row));
    // The rows count how many refreshes come within a span of time, which only watching that
    // span can tell: no later event says that a refresh came too soon or was left out.
    QTest::qWait(TableWatchMs);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const LifetimeCase& row = cases[index];
        const FakeTurnServer& server = rows[index]->server;
        SCOPED_TRACE(row.what);
        const QString line = row.line.contains("%1") ? row.line.arg(server.RelayedPort()) : row.line;
        EXPECT_EQ(rows[index]->word->Field().ways, QStringList{line});
        const std::vector<qint64>& at = server.refreshedAtMs;
        EXPECT_GE(at.size(), row.leastRefreshes);
        EXPECT_LE(at.size(), row.mostRefreshes);
        // The first refresh is timed from the grant, each later one from the one before.
        qint64 shortestGap = TableWatchMs;
        for (std::size_t refresh = 0; refresh < at.size(); ++refresh) {
            shortestGap = std::min(shortestGap, at[refresh] - (refresh == 0 ? 0 : at[refresh - 1]));
        }
        EXPECT_GE(shortestGap, row.spacingMs - RoundingMs);
    }
}

// Checks that joiners whose binds are never answered cannot keep a real joiner out: with every
// place taken by a flood of them, a real joiner is bound and admitted within a few seconds, and
// the flood's binds are given up within their bound.
TEST(RelayNumbers, FloodOfUnansweredBindsCannotShutOutTheRealJoiner) {
    constexpr int FloodCount = 1'000;
    constexpr int BindMs = 2'000;
    constexpr int AdmittedWithinMs = 3'000;
    FakeTurnServer server(Relaying::Grants);
    HostSide host(Account(server.Port()), {.exchangeMs = ExchangeMs, .bindMs = BindMs});
    host.relay.Allocate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.allocated.size() == 1; }, WaitMs));
    QElapsedTimer flooded;
    flooded.start();
    server.SendFloodOfAttempts(FloodCount);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.FloodBindsOpen() >= static_cast<int>(MostBindingAtOnce); }, WaitMs))
        << "the flood's binds seen: " << server.FloodBindsSeen();

    QElapsedTimer arrived;
    arrived.start();
    RawPeer joiner(server.RelayedPort());
    ASSERT_TRUE(joiner.IsConnected());
    ASSERT_TRUE(joiner.Send("SETUP_#_Bob"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.clientArrived.size() == 1; }, AdmittedWithinMs))
        << "the flood's binds still open: " << server.FloodBindsOpen();
    std::printf("the real joiner admitted %lld ms after it came, %lld ms into the flood\n",
                static_cast<long long>(arrived.elapsed()),
                static_cast<long long>(flooded.elapsed()));
    EXPECT_EQ(host.names, std::vector<std::string>{"Bob"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.FloodBindsOpen() == 0; }, BindMs + 1'000))
        << "the flood's binds still open: " << server.FloodBindsOpen();
    EXPECT_TRUE(host.failed.isEmpty());
}

struct NoteCase {
    const char* what;
    Relaying relaying;
    const char* password;
    // The relay's line once it has answered; "%1" is the relayed port.
    QString line;
};

// Checks the relay's line in the host's waiting field: asked for, then the relay's address or
// one line that says why there is none, each below the direct ways, which stay.
TEST(RelayNote, WaitingFieldTellsTheRelaysAnswerBelowTheDirectWays) {
    const NoteCase cases[] = {
        {"allocated", Relaying::Grants, Password, "Through the relay: 93.184.216.34 port %1"},
        {"credentials refused", Relaying::Grants, "wrong",
         "The relay refused the user name or password."},
        {"no quota", Relaying::QuotaReached, Password,
         "The relay has no room for another game now."},
        {"no answer", Relaying::Silent, Password, "The relay did not answer."},
    };
    for (const NoteCase& note : cases) {
        SCOPED_TRACE(note.what);
        FakeTurnServer server(note.relaying);
        TurnRelay relay(Account(server.Port(), note.password), {.exchangeMs = ExchangeMs});
        RelayWord word(relay);
        relay.Allocate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return word.count == 1; }, WaitMs));
        const QString expected = note.line.contains("%1") ? note.line.arg(server.RelayedPort())
                                                          : note.line;
        EXPECT_EQ(word.Field().ways, QStringList{expected});
        EXPECT_EQ(word.Field().waiting,
                  (QStringList{"Waiting on port 4321", "Others can connect to:", "192.0.2.2"}))
            << "the direct ways stay";
    }
}

// Checks that a whole game plays through the relay: the host's game allocates, the joining
// player's unchanged game connects to the relayed address and port, and the two see each other's
// names, as over a direct link.
TEST(RelayGame, JoinerPlaysThroughTheRelay) {
    FakeTurnServer server(Relaying::Grants);
    LinkedGame host(true, "Ann", "", FreePort(), {}, ReachChoices{.joinThroughRelay = true},
                    Account(server.Port()));
    host.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.authenticatedAllocates == 1; }, WaitMs));
    LinkedGame joiner(false, "Bob", "127.0.0.1", server.RelayedPort());
    joiner.Start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return host.captions.back() == "Ann VS Bob" && joiner.captions.back() == "Ann VS Bob"; },
        WaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.HasPlayed() && joiner.HasPlayed(); }, WaitMs));
    EXPECT_TRUE(host.messageBoxes.empty());
    EXPECT_TRUE(joiner.messageBoxes.empty());
}

// Checks that a named relay is asked nothing while its box is left unticked: the host waits
// and a direct player joins, and the relay never hears of it.
TEST(RelayGame, RelayIsAskedNothingUnlessTicked) {
    FakeTurnServer server(Relaying::Grants);
    LinkedGame unticked(true, "Cid", "", FreePort(), {}, ReachChoices{}, Account(server.Port()));
    unticked.Start();
    LinkedGame joiner(false, "Bob", "127.0.0.1", unticked.Port());
    joiner.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return joiner.captions.back() == "Cid VS Bob"; }, WaitMs));
    // A ticked host would have connected to the relay on starting, long before this one, and the
    // relay takes its connections in the order in which they came: taking this one first proves
    // that none came before it.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, server.Port());
    ASSERT_TRUE(probe.waitForConnected(WaitMs));
    const std::vector<std::uint16_t> probeOnly{probe.localPort()};
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.takenFromPorts.empty(); }, WaitMs));
    EXPECT_EQ(server.takenFromPorts, probeOnly) << "the relay heard of the game";
}

// Checks that a stale nonce (438) is answered by asking once more with the fresh one, and that a
// relay that calls every nonce stale is told as refusing after that one retry.
TEST(Relay, StaleNonceIsAskedAgainOnce) {
    for (const int stale : {1, 5}) {
        SCOPED_TRACE(stale == 1 ? "stale once" : "stale every time");
        FakeTurnServer server(Relaying::Grants);
        server.staleNonces = stale;
        HostSide host(Account(server.Port()));
        host.relay.Allocate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.allocated.size() + host.failed.size() == 1; },
                                    WaitMs));
        EXPECT_EQ(server.allocates, 3) << "unsigned, signed, signed with the fresh nonce";
        if (stale == 1) {
            EXPECT_EQ(host.allocated.size(), 1);
        } else {
            ASSERT_EQ(host.failed.size(), 1);
            EXPECT_EQ(host.failed.front().front().value<RelayFailure>(), RelayFailure::Refused);
        }
    }
}

}  // namespace
