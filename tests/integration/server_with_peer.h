// SPDX-License-Identifier: MIT
// A real server game whose client is a scripted peer, for tests that play the other side by hand.
#pragma once

#include <QtTest/QTest>
#include <memory>
#include <string>

#include "protocol/messages.h"
#include "tests/integration/linked_game.h"
#include "tests/integration/raw_peer.h"

// The peer's own introduction: a SETUP is whole once the next message begins.
inline std::string PeerHello() {
    return "SETUP_#_Eve" + MakeMoveMessage("Eve", 80, 100, 150, false);
}

struct ServerWithPeer {
    static constexpr int WaitMs = 5'000;

    // Starts the server; the peer connects and sends its first bytes. Succeeds once the server
    // has taken the peer's connection on trial.
    bool Connect(const std::string& firstBytes, int peerReceiveBuffer = 0) {
        server = StartListeningServer("Ann", timeouts);
        if (!server) return false;
        peer = std::make_unique<RawPeer>(server->Port(), peerReceiveBuffer);
        if (!peer->IsConnected() || !peer->Send(firstBytes)) return false;
        return QTest::qWaitFor([&] { return !server->sent.empty(); }, WaitMs);
    }

    // As Connect, and succeeds once the peer is the client and the game plays.
    bool Start(const std::string& firstBytes = PeerHello(), int peerReceiveBuffer = 0) {
        return Connect(firstBytes, peerReceiveBuffer) &&
               QTest::qWaitFor([&] { return server->HasPlayed(); }, WaitMs);
    }

    // The server's time-outs, which a test may shorten before it connects.
    SessionTimeouts timeouts;
    std::unique_ptr<LinkedGame> server;
    std::unique_ptr<RawPeer> peer;
};
