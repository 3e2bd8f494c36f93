// SPDX-License-Identifier: MIT
// The host's line "Announced on this network as …" in its waiting field: there only when its
// beacon went out on some interface. Each test runs only in the network namespace that ctest
// makes for it and skips itself anywhere else.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMessageBox>
#include <QNetworkInterface>
#include <optional>

#include "app/game_parts.h"
#include "core/game_settings.h"
#include "core/reach_choices.h"
#include "tests/integration/free_port.h"
#include "ui/frm_game.h"

namespace {

constexpr int PortAttempts = 5;

bool HasInterfaceBesidesLoopback() {
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        if (!face.flags().testFlag(QNetworkInterface::IsLoopBack)) return true;
    }
    return false;
}

bool InLanTestNamespace() {
    return QNetworkInterface::interfaceFromName("bixolan0").isValid() &&
           QNetworkInterface::interfaceFromName("bixolan1").isValid();
}

// The waiting server's window as painted, on the given port, with its player's announce box
// ticked or not; nothing if it could not listen there.
std::optional<QImage> WaitingWindow(int port, bool announce) {
    GameSettings settings;
    settings.IsServer = true;
    settings.PlayerName = "Ann";
    settings.ServerPort = port;
    GameParts game(settings, {}, ReachChoices{.announceOnNetwork = announce});
    frmGame& window = game.Window();
    game.Start();
    // A failure to listen is told on the event loop's next turn.
    QCoreApplication::processEvents();
    if (!window.findChildren<QMessageBox*>().empty() ||
        window.windowTitle() != "Listening for client") {
        return std::nullopt;
    }
    return window.grab().toImage();
}

// The waiting window of a host that announces and of one that does not, on the same port, so that
// only the announce line can tell them apart.
std::optional<std::pair<QImage, QImage>> AnnouncingAndQuiet() {
    for (int attempt = 0; attempt < PortAttempts; ++attempt) {
        const int port = FreePort();
        const std::optional<QImage> announcing = WaitingWindow(port, true);
        if (!announcing) continue;
        const std::optional<QImage> quiet = WaitingWindow(port, false);
        if (quiet) return std::pair{*announcing, *quiet};
    }
    return std::nullopt;
}

// Checks that a host with no network but its loopback, where no beacon can go out, shows no
// announce line: its waiting window looks as that of a host whose player left the box off.
TEST(AnnounceNote, NoLineWhereNoBeaconCouldGoOut) {
    if (HasInterfaceBesidesLoopback()) {
        GTEST_SKIP() << "runs only in a network namespace without a route (unshare -n)";
    }
    const auto windows = AnnouncingAndQuiet();
    ASSERT_TRUE(windows.has_value());
    EXPECT_EQ(windows->first, windows->second) << "the announce line showed";
}

// Checks that a host whose beacon goes out shows the announce line.
TEST(AnnounceNote, LineWhereTheBeaconWentOut) {
    if (!InLanTestNamespace()) {
        GTEST_SKIP() << "runs only in the network namespace that in_lan_netns.sh makes";
    }
    const auto windows = AnnouncingAndQuiet();
    ASSERT_TRUE(windows.has_value());
    EXPECT_NE(windows->first, windows->second) << "no announce line";
}

}  // namespace
