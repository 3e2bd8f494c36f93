// SPDX-License-Identifier: MIT
// How closely a real game keeps its pace: two game windows in one process play over loopback
// TCP for a while, and every MOVE that the server sends is timed. Prints the ticks per second,
// the spread of the gaps between ticks (6 ms is exact), and the processor time that the whole
// process used.
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/game_parts.h"
#include "core/game_settings.h"
#include "tests/support/watched_ports.h"

namespace {

constexpr int PlaySeconds = 20;
// Gaps longer than this are the pause after a point, not a tick.
constexpr double LongestTickGapUs = 50'000;

double NowUs() {
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A game that notes the time of every MOVE it sends.
class TimedGame {
  public:
    TimedGame(bool isServer, int port) {
        settings_.IsServer = isServer;
        settings_.PlayerName = isServer ? "Ann" : "Bob";
        settings_.ServerHost = "127.0.0.1";
        settings_.ServerPort = port;
        // MOVEs go out through the bounded send; every other message through SendIfConnected.
        watch_.moved = [this](std::string_view) { moveTimesUs.push_back(NowUs()); };
        parts_ =
            std::make_unique<GameParts>(settings_, SessionTimeouts{}, ReachChoices{},
                                        [this](GamePorts served) { return watch_.Around(served); });
    }

    void Start() { parts_->Start(); }

    std::vector<double> moveTimesUs;

  private:
    GameSettings settings_;
    WatchedPorts watch_;
    std::unique_ptr<GameParts> parts_;
};

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * (values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    TimedGame server(true, port);
    TimedGame client(false, port);
    server.Start();
    client.Start();
    if (!QTest::qWaitFor([&] { return !server.moveTimesUs.empty(); }, 5'000)) {
        std::puts("the two games did not connect");
        return 1;
    }

    // A real event loop: QTest's waits sleep between their turns and would set the pace.
    const double cpuBefore = CpuSeconds();
    const double wallBefore = NowUs();
    QEventLoop loop;
    QTimer::singleShot(PlaySeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double wallSeconds = (NowUs() - wallBefore) / 1e6;
    const double cpuSeconds = CpuSeconds() - cpuBefore;

    std::vector<double> gaps;
    for (std::size_t i = 1; i < server.moveTimesUs.size(); ++i) {
        const double gap = server.moveTimesUs[i] - server.moveTimesUs[i - 1];
        if (gap < LongestTickGapUs) gaps.push_back(gap);
    }
    if (gaps.empty()) {
        std::puts("no ticks were seen");
        return 1;
    }
    double sum = 0;
    for (const double gap : gaps) sum += gap;
    std::printf("played %.1f s: %zu server MOVEs, %zu tick gaps measured\n", wallSeconds,
                server.moveTimesUs.size(), gaps.size());
    std::printf("tick gap (us): mean %.1f  p50 %.1f  p99 %.1f  max %.1f  (exact: 6000)\n",
                sum / gaps.size(), Percentile(gaps, 0.5), Percentile(gaps, 0.99),
                *std::max_element(gaps.begin(), gaps.end()));
    std::printf("ticks per second while playing: %.1f (exact: 166.7)\n", 1e6 / (sum / gaps.size()));
    std::printf("processor time for both games: %.2f s in %.1f s, %.1f %% of one core\n",
                cpuSeconds, wallSeconds, 100 * cpuSeconds / wallSeconds);
    return 0;
}
