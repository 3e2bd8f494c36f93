// SPDX-License-Identifier: MIT
// What the link says in bixo.link once it is turned on: each connection on trial and why it
// went, the client that introduced itself, each connect and its outcome; and nothing while the
// category is off, as it is by default.
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <memory>
#include <string>
#include <vector>

#include "link/socket_control.h"
#include "tests/integration/free_port.h"
#include "tests/integration/raw_peer.h"

namespace {

constexpr int WaitMs = 5'000;
// Short enough that a silent visitor's trial ends within the test.
constexpr int ShortTrialMs = 200;

// The bixo.link lines that the program writes while this lives.
class LinkLog {
  public:
    explicit LinkLog(bool on) {
        lines_ = &lines;
        previous_ = qInstallMessageHandler(&LinkLog::Take);
        if (on) QLoggingCategory::setFilterRules(QStringLiteral("bixo.link=true"));
    }
    ~LinkLog() {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous_);
        lines_ = nullptr;
    }
    LinkLog(const LinkLog&) = delete;
    LinkLog& operator=(const LinkLog&) = delete;

    // Whether a line holds all the pieces.
    bool Has(const QStringList& pieces) const {
        for (const QString& line : lines) {
            bool all = true;
            for (const QString& piece : pieces) all = all && line.contains(piece);
            if (all) return true;
        }
        return false;
    }

    QStringList lines;

  private:
    static void Take(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (lines_ != nullptr && context.category != nullptr &&
            std::string(context.category) == "bixo.link") {
            lines_->append(message);
        }
    }

    static inline QStringList* lines_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

struct TrialEnding {
    const char* what;
    int visitors;     // how many connect, one after another
    bool closeFirst;  // whether the first visitor closes its end
    const char* why;  // the words that the log gives for the first visitor's end
};

// Each way that a trial ends is logged with the visitor's address and why it went.
TEST(LinkLog, EachTrialAndWhyItWent) {
    const std::vector<TrialEnding> endings = {
        {"closed", 1, true, "dropped: it closed before it sent a SETUP"},
        {"silent", 1, false, "dropped: it sent no SETUP in time"},
        {"crowded out", static_cast<int>(SocketControl::MostOnTrial) + 1, false,
         "dropped: it gave way to a newer one"},
    };
    for (const TrialEnding& ending : endings) {
        SCOPED_TRACE(ending.what);
        LinkLog log(true);
        SocketControl server(LinkTimeouts{.trialMs = ShortTrialMs});
        QSignalSpy ended(&server, &SocketControl::trialEnded);
        const int port = FreePort();
        server.Listen(static_cast<std::uint16_t>(port));
        std::vector<std::unique_ptr<RawPeer>> visitors;
        for (int count = 0; count < ending.visitors; ++count) {
            visitors.push_back(std::make_unique<RawPeer>(port));
            ASSERT_TRUE(visitors.back()->IsConnected());
        }
        if (ending.closeFirst) visitors.front()->Close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, WaitMs));
        EXPECT_TRUE(log.Has({"listening on port " + QString::number(port)}))
            << log.lines.join('\n').toStdString();
        EXPECT_TRUE(log.Has({"connection from 127.0.0.1:", "on trial for 200 ms"}))
            << log.lines.join('\n').toStdString();
        EXPECT_TRUE(log.Has({"connection from 127.0.0.1:", ending.why}))
            << log.lines.join('\n').toStdString();
    }
}

// The visitor that sends a SETUP is logged as the client, with its address.
TEST(LinkLog, ClientThatIntroducedItself) {
    LinkLog log(true);
    SocketControl server;
    QSignalSpy arrived(&server, &SocketControl::clientArrived);
    const int port = FreePort();
    server.Listen(static_cast<std::uint16_t>(port));
    RawPeer client(port);
    ASSERT_TRUE(client.Send("SETUP_#_Bob"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !arrived.isEmpty(); }, WaitMs));
    EXPECT_TRUE(log.Has({"connection from 127.0.0.1:", "sent a SETUP: it is the client"}))
        << log.lines.join('\n').toStdString();
}

// A connect to a port where nothing listens is logged with each address tried and the reason.
TEST(LinkLog, ConnectAndItsFailure) {
    LinkLog log(true);
    SocketControl client;
    QSignalSpy failed(&client, &SocketControl::connectFailed);
    const int port = FreePort();
    client.Connect(QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, WaitMs));
    const QString where = "127.0.0.1 port " + QString::number(port);
    EXPECT_TRUE(log.Has({"connecting to " + where, "for at most 10000 ms"}))
        << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.Has({"connect failed: Connection refused"}))
        << log.lines.join('\n').toStdString();
}

// Off by default: a trial that ends says nothing.
TEST(LinkLog, SilentUnlessTurnedOn) {
    LinkLog log(false);
    SocketControl server(LinkTimeouts{.trialMs = ShortTrialMs});
    QSignalSpy ended(&server, &SocketControl::trialEnded);
    const int port = FreePort();
    server.Listen(static_cast<std::uint16_t>(port));
    RawPeer visitor(port);
    ASSERT_TRUE(visitor.IsConnected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, WaitMs));
    EXPECT_EQ(log.lines, QStringList{});
}

}  // namespace
