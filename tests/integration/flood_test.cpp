// SPDX-License-Identifier: MIT
// Floods from the other player: the ticks keep their pace while megabytes arrive, the memory
// comes back to where it was, and the game reads on afterwards. The pace and the memory are
// measured and printed as figures; only a pace far off the game's own is asserted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "app/game_parts.h"
#include "core/timing.h"
#include "protocol/messages.h"
#include "tests/integration/free_port.h"
#include "tests/integration/raw_peer.h"
#include "tests/integration/shown_field.h"
#include "tests/support/watched_ports.h"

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
class TimedGame {
  public:
    TimedGame(bool isServer, int port) {
        settings_.IsServer = isServer;
        settings_.PlayerName = isServer ? "Ann" : "Bob";
        settings_.ServerHost = "127.0.0.1";
        settings_.ServerPort = port;
        moveTimes.reserve(100'000);
        watch_.moved = [this](std::string_view) {
            moveTimes.push_back({Clock::now(), pointsSoFar});
        };
        // A STATE begins the point pause, in which no MOVE is due.
        watch_.sent = [this](std::string_view text) {
            if (text.rfind("STATE", 0) == 0) ++pointsSoFar;
        };
        watch_.messageShown = [this](std::string_view, std::string_view text, std::string_view) {
            box = text;
        };
        parts_ =
            std::make_unique<GameParts>(settings_, SessionTimeouts{}, ReachChoices{},
                                        [this](GamePorts served) { return watch_.Around(served); });
    }

    void Start() { parts_->Start(); }
    std::optional<int> ShownPaddleTop(int paddle) {
        return ::ShownPaddleTop(parts_->Window(), paddle);
    }

    struct Move {
        Clock::time_point at;
        int pointsBefore;
    };
    std::vector<Move> moveTimes;
    int pointsSoFar = 0;
    std::string box;

  private:
    GameSettings settings_;
    WatchedPorts watch_;
    std::unique_ptr<GameParts> parts_;
};

// Runs the event loop itself until the condition holds or the time is up, checking it every so
// often. QTest::qWaitFor sleeps between its turns, which would hold up the ticks that are being
// measured.
bool RunEventLoopUntil(const std::function<bool()>& condition, int timeoutMs, int everyMs = 20) {
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (condition()) loop.quit();
    });
    check.start(everyMs);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

struct Flood {
    const char* what;
    std::string piece;  // sent again and again
    long long bytes;
    // A flood of what a copy of the game sends in play must not slow the game, nor keep the
    // message behind it waiting; a flood of other text is only measured.
    bool keepsPace = false;
    // Sent for so long, whatever the bytes.
    std::chrono::milliseconds lasting{0};
};

// Ten thousand MOVEs in one write, their paddle going up and down.
std::string TenThousandMoves(bool fromServer) {
    std::string moves;
    for (int i = 0; i < 10'000; ++i) {
        moves += MakeMoveMessage("Eve", 100 + i % 100, 100, 150, fromServer);
    }
    return moves;
}

// The ticks during the flood are at least this share of those in as long around it, half just
// before it and half just after: a machine that is busy with other work slows both alike, while
// a flood that held up the ticks took them to three quarters of the game's pace.
constexpr double LeastShareOfTicks = 0.9;
// How long the game's own pace is measured around a flood that is not sent for a set time; the
// flood then comes before the first point's pause.
constexpr std::chrono::milliseconds PaceAroundFlood{400};
// The MOVE behind a flood of MOVEs shows within this many ticks of the flood's last byte. The
// megabytes that the systems on both ends hold ahead of it are read first, in a few ticks (more
// in a sanitizer's build), so the bound is far above that and fails only a MOVE left waiting.
constexpr std::size_t MostTicksUntilShown = 25;
// How long the flooder waits for the game's system to take the last of what it sent.
constexpr std::chrono::seconds MostUntilTaken{10};

// The flood from a process of its own at the lowest priority, as from the other player's
// machine. On loopback the sender does the system's work for every byte it sends, work that an
// attacker elsewhere does on its own machine: at the lowest priority that work gets a core only
// when the game and everything else running leave one, so that on a machine with every core busy
// the flood does not take the game's turns, and on an idle one it still sends as fast as the link
// takes its bytes. Its memory is not the game's, so the game's figures hold only the game's own.
class Flooder {
  public:
    struct Outcome {
        std::int64_t doneAtNs = 0;  // on the steady clock, which both processes share
        std::int64_t sentBytes = 0;
    };

    // Sends the block again and again, bytes in all or for so long, then the last message.
    Flooder(RawPeer& peer, const std::string& block, long long bytes,
            std::chrono::milliseconds lasting, const std::string& last) {
        std::array<int, 2> ends{};
        if (::pipe2(ends.data(), O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls to the system from here on: the parent's other threads are not here.
            ::close(ends[0]);
            ::setpriority(PRIO_PROCESS, 0, 19);
            const auto start = Clock::now();
            Outcome outcome;
            while (outcome.sentBytes < bytes) {
                if (lasting.count() > 0 && Clock::now() - start > lasting) break;
                if (!peer.SendBlocking(block)) break;
                outcome.sentBytes += static_cast<std::int64_t>(block.size());
            }
            // A sender elsewhere holds what it has not yet sent on its own machine, so the
            // flood's last byte counts from when it reached the game's.
            peer.SendBlocking(last);
            peer.WaitUntilTaken(MostUntilTaken);
            outcome.doneAtNs = Clock::now().time_since_epoch().count();
            const bool told = ::write(ends[1], &outcome, sizeof outcome) == sizeof outcome;
            ::_exit(told ? 0 : 1);
        }
        ::close(ends[1]);
        if (pid_ > 0) {
            told_ = ends[0];
            ::fcntl(told_, F_SETFL, O_NONBLOCK);
        } else {
            ::close(ends[0]);
        }
    }
    ~Flooder() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (told_ >= 0) ::close(told_);
    }
    Flooder(const Flooder&) = delete;
    Flooder& operator=(const Flooder&) = delete;

    bool Started() const { return pid_ > 0; }
    // Whether the flood and the message behind it are all sent, looked at without waiting.
    bool Done() {
        if (outcome_) return true;
        if (told_ < 0) return false;
        Outcome outcome;
        if (::read(told_, &outcome, sizeof outcome) != sizeof outcome) return false;
        ::waitpid(pid_, nullptr, 0);
        reaped_ = true;
        outcome_ = outcome;
        return true;
    }
    Clock::time_point DoneAt() const {
        return Clock::time_point(Clock::duration(outcome_ ? outcome_->doneAtNs : 0));
    }
    std::int64_t SentBytes() const { return outcome_ ? outcome_->sentBytes : 0; }

  private:
    pid_t pid_ = -1;
    int told_ = -1;
    bool reaped_ = false;
    std::optional<Outcome> outcome_;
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

// The gaps in milliseconds between the MOVEs that a game sent, from one to another, leaving out
// those that hold a point's pause.
std::vector<double> GapsBetween(const TimedGame& game, std::size_t first, std::size_t last) {
    std::vector<double> gapsMs;
    for (std::size_t i = first + 1; i < last; ++i) {
        const auto& [at, points] = game.moveTimes[i];
        const auto& [previousAt, previousPoints] = game.moveTimes[i - 1];
        if (points != previousPoints) continue;
        gapsMs.push_back(std::chrono::duration<double, std::milli>(at - previousAt).count());
    }
    return gapsMs;
}

double TicksPerSecond(const std::vector<double>& gapsMs) {
    return 1000.0 * static_cast<double>(gapsMs.size()) /
           std::accumulate(gapsMs.begin(), gapsMs.end(), 0.0);
}

// Each side plays on through each flood and applies the MOVE that follows it soon after the
// flood's last byte.
TEST(Flood, GamePlaysOnThroughAFlood) {
    const std::vector<Flood> floods = {
        {"20 MB of SETUPs", "SETUP_#_Eve", 20'000'000},
        {"20 MB without a kind word", std::string(4096, 'x'), 20'000'000},
        {"100 MB without a kind word", std::string(4096, 'x'), 100'000'000},
    };
    for (const bool isServer : {true, false}) {
        std::vector<Flood> sideFloods = floods;
        sideFloods.push_back({"10,000 MOVEs per write for 3 s", TenThousandMoves(!isServer),
                              std::numeric_limits<long long>::max(), true,
                              std::chrono::seconds(3)});
        for (const Flood& flood : sideFloods) {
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
            const std::chrono::milliseconds paceWindow =
                flood.lasting.count() > 0 ? flood.lasting : PaceAroundFlood;
            const std::size_t firstMoveBefore = server.moveTimes.size();
            RunEventLoopUntil([] { return false; }, static_cast<int>(paceWindow.count() / 2));
            std::vector<double> gapsAround =
                GapsBetween(server, firstMoveBefore, server.moveTimes.size());
            const long before = ResidentKiB();

            // Pieces are joined into blocks of about 64 KiB, so that the flooder is not the slow
            // end.
            std::string block;
            while (block.size() < 65'536) block += flood.piece;
            const std::size_t firstMove = server.moveTimes.size();
            const auto start = Clock::now();
            Flooder flooder(peer, block, flood.bytes, flood.lasting, peerMove(42));
            ASSERT_TRUE(flooder.Started());
            long peak = before;
            const bool flooded = RunEventLoopUntil(
                [&] {
                    peak = std::max(peak, ResidentKiB());
                    return flooder.Done();
                },
                60'000);
            // Once the flood is over, the window is looked at every millisecond.
            const bool finished =
                flooded &&
                RunEventLoopUntil(
                    [&] {
                        return server.ShownPaddleTop(isServer ? ClientPaddle : ServerPaddle) == 42;
                    },
                    10'000, 1);
            const auto end = Clock::now();
            ASSERT_TRUE(finished);
            const std::size_t lastMove = server.moveTimes.size();
            RunEventLoopUntil([] { return false; }, static_cast<int>(paceWindow.count() / 2));
            const std::vector<double> gapsAfter =
                GapsBetween(server, lastMove, server.moveTimes.size());
            gapsAround.insert(gapsAround.end(), gapsAfter.begin(), gapsAfter.end());
            const long after = ResidentKiB();
            const Clock::time_point doneAt = flooder.DoneAt();

            EXPECT_TRUE(server.box.empty()) << server.box;
            EXPECT_TRUE(
                RunEventLoopUntil([&] { return server.moveTimes.size() > lastMove; }, 2'000))
                << "the game plays on after the flood";
            const std::size_t ticksUntilShown = static_cast<std::size_t>(
                std::count_if(server.moveTimes.begin() + static_cast<std::ptrdiff_t>(firstMove),
                              server.moveTimes.begin() + static_cast<std::ptrdiff_t>(lastMove),
                              [&](const TimedGame::Move& move) { return move.at > doneAt; }));
            std::vector<double> gapsMs = GapsBetween(server, firstMove, lastMove);
            ASSERT_FALSE(gapsMs.empty()) << "no tick during the flood";
            ASSERT_FALSE(gapsAround.empty()) << "no tick around the flood";
            if (flood.keepsPace) {
                EXPECT_GE(TicksPerSecond(gapsMs), LeastShareOfTicks * TicksPerSecond(gapsAround))
                    << gapsMs.size() << " ticks during the flood, " << gapsAround.size() << " in "
                    << paceWindow.count() << " ms around it";
                EXPECT_LE(ticksUntilShown, MostTicksUntilShown);
            }
            std::sort(gapsMs.begin(), gapsMs.end());
            const double p99 = gapsMs[gapsMs.size() * 99 / 100];
            std::cout << "[ figure ] " << (isServer ? "server, " : "client, ") << flood.what << ": "
                      << std::chrono::duration<double>(end - start).count() << " s at "
                      << flooder.SentBytes() / 1e6 /
                             std::chrono::duration<double>(doneAt - start).count()
                      << " MB/s, the MOVE behind it "
                      << std::chrono::duration<double, std::milli>(end - doneAt).count() << " ms ("
                      << ticksUntilShown << " ticks) after its last byte, " << lastMove - firstMove
                      << " MOVEs sent, " << server.pointsSoFar << " points, "
                      << TicksPerSecond(gapsMs) << " ticks/s (" << TicksPerSecond(gapsAround)
                      << " around it), tick gap median " << gapsMs[gapsMs.size() / 2] << " ms, p99 "
                      << p99 << " ms, longest " << gapsMs.back() << " ms; resident memory before "
                      << before / 1024.0 << " MiB, peak " << peak / 1024.0 << " MiB, after "
                      << after / 1024.0 << " MiB\n";
        }
    }
}

}  // namespace
