// SPDX-License-Identifier: MIT
// Floods from the other player: the ticks keep their pace while megabytes arrive, the memory
// comes back to where it was, and the game reads on afterwards. The pace and the memory are
// measured and printed as figures, not asserted.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/messages.h"
#include "tests/integration/free_port.h"
#include "tests/integration/linked_game.h"
#include "tests/integration/raw_peer.h"
#include "tests/integration/shown_field.h"

namespace {

using Clock = std::chrono::steady_clock;

// The resident memory of this process, in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// A game that notes when each of its MOVEs went out, and nothing else, so that the recording
// itself does not grow with the flood.
class TimedGame : private SessionParts, public GameSession {
  public:
    TimedGame(bool isServer, int port) : GameSession(settings, window) {
        settings.IsServer = isServer;
        settings.PlayerName = isServer ? "Ann" : "Bob";
        settings.ServerHost = "127.0.0.1";
        settings.ServerPort = port;
        moveTimes.reserve(100'000);
    }

    void SendMoveIfRoom(std::string_view text) override {
        moveTimes.push_back({Clock::now(), pointsSoFar});
        GameSession::SendMoveIfRoom(text);
    }
    // A STATE begins the point pause, in which no MOVE is due.
    void SendIfConnected(std::string_view text) override {
        if (text.rfind("STATE", 0) == 0) ++pointsSoFar;
        GameSession::SendIfConnected(text);
    }
    void ShowMessage(std::string_view title, std::string_view text,
                     std::string_view detail) override {
        box = text;
        GameSession::ShowMessage(title, text, detail);
    }

    std::optional<int> ShownPaddleTop(int paddle) { return ::ShownPaddleTop(window, paddle); }

    struct Move {
        Clock::time_point at;
        int pointsBefore;
    };
    std::vector<Move> moveTimes;
    int pointsSoFar = 0;
    std::string box;
};

// Runs the event loop itself until the condition holds or the time is up. QTest::qWaitFor sleeps
// between its turns, which would hold up the ticks that are being measured.
bool RunEventLoopUntil(const std::function<bool()>& condition, int timeoutMs) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (condition()) loop.quit();
    });
    check.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

struct Flood {
    const char* what;
    std::string piece;  // sent again and again
    long long bytes;
};

// A game and the scripted peer that plays the other side, connected and playing.
struct GameWithPeer {
    explicit GameWithPeer(bool isServer) {
        if (isServer) {
            const int port = FreePort();
            game = std::make_unique<TimedGame>(true, port);
            game->Start();
            peer = std::make_unique<RawPeer>(port);
        } else {
            game = std::make_unique<TimedGame>(false, listener.Port());
            game->Start();
            peer = listener.Accept();
        }
    }

    RawListener listener;
    std::unique_ptr<TimedGame> game;
    std::unique_ptr<RawPeer> peer;
};

// Each side plays on through each flood and applies the MOVE that follows it soon after the
// flood's last byte.
TEST(Flood, GamePlaysOnThroughAFlood) {
    const std::vector<Flood> floods = {
        {"20 MB of SETUPs", "SETUP_#_Eve", 20'000'000},
        {"20 MB without a kind word", std::string(4096, 'x'), 20'000'000},
        {"100 MB without a kind word", std::string(4096, 'x'), 100'000'000},
    };
    for (const bool isServer : {true, false}) {
        for (const Flood& flood : floods) {
            SCOPED_TRACE(std::string(isServer ? "server: " : "client: ") + flood.what);
            GameWithPeer side(isServer);
            ASSERT_TRUE(side.peer && side.peer->IsConnected());
            TimedGame& server = *side.game;
            RawPeer& peer = *side.peer;
            const auto peerMove = [isServer](std::int32_t paddle) {
                return MakeMoveMessage("Eve", paddle, 100, 150, !isServer);
            };
            ASSERT_TRUE(peer.Send("SETUP_#_Eve" + peerMove(80)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !server.moveTimes.empty(); }, 5'000));
            RunEventLoopUntil([] { return false; }, 200);
            const long before = ResidentKiB();

            // Pieces are joined into blocks of about 64 KiB, so that the flooder is not the slow
            // end.
            std::string block;
            while (block.size() < 65'536) block += flood.piece;
            std::atomic<bool> done = false;
            Clock::time_point doneAt;
            const std::size_t firstMove = server.moveTimes.size();
            const auto start = Clock::now();
            std::thread flooder([&] {
                for (long long sent = 0; sent < flood.bytes; sent += block.size()) {
                    if (!peer.SendBlocking(block)) break;
                }
                peer.SendBlocking(peerMove(42));
                doneAt = Clock::now();
                done = true;
            });
            long peak = before;
            const bool finished = RunEventLoopUntil(
                [&] {
                    peak = std::max(peak, ResidentKiB());
                    return done &&
                           server.ShownPaddleTop(isServer ? ClientPaddle : ServerPaddle) == 42;
                },
                60'000);
            const auto end = Clock::now();
            flooder.join();
            ASSERT_TRUE(finished);
            const std::size_t lastMove = server.moveTimes.size();
            RunEventLoopUntil([] { return false; }, 200);
            const long after = ResidentKiB();

            EXPECT_TRUE(server.box.empty()) << server.box;
            EXPECT_TRUE(
                RunEventLoopUntil([&] { return server.moveTimes.size() > lastMove; }, 2'000))
                << "the game plays on after the flood";
            std::vector<double> gapsMs;
            for (std::size_t i = firstMove + 1; i < lastMove; ++i) {
                const auto& [at, points] = server.moveTimes[i];
                const auto& [previousAt, previousPoints] = server.moveTimes[i - 1];
                if (points != previousPoints) continue;
                gapsMs.push_back(
                    std::chrono::duration<double, std::milli>(at - previousAt).count());
            }
            std::sort(gapsMs.begin(), gapsMs.end());
            ASSERT_FALSE(gapsMs.empty()) << "no tick during the flood";
            const double p99 = gapsMs[gapsMs.size() * 99 / 100];
            std::cout << "[ figure ] " << (isServer ? "server, " : "client, ") << flood.what << ": "
                      << std::chrono::duration<double>(end - start).count()
                      << " s, the MOVE behind it "
                      << std::chrono::duration<double, std::milli>(end - doneAt).count()
                      << " ms after its last byte, " << lastMove - firstMove << " MOVEs sent, "
                      << server.pointsSoFar << " points, tick gap median "
                      << gapsMs[gapsMs.size() / 2] << " ms, p99 " << p99 << " ms, longest "
                      << gapsMs.back() << " ms; resident memory before " << before / 1024.0
                      << " MiB, peak " << peak / 1024.0 << " MiB, after " << after / 1024.0
                      << " MiB\n";
        }
    }
}

}  // namespace
