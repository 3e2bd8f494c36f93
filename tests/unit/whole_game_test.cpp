// SPDX-License-Identifier: MIT
// A whole game on the pure code: a server and a client wired back to back through the stream
// reader and HandleMessage, with time handed in millisecond by millisecond and the byte stream
// delivered in pieces glued together and cut apart at random.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "game/game_end.h"
#include "game/game_loop.h"
#include "game/handle_message.h"
#include "play/paddles.h"
#include "protocol/message_reader.h"
#include "tests/support/recording_ports.h"
#include "tests/unit/message_printers.h"

namespace {

constexpr Millis StartTime = 7'000;
constexpr int WinningScore = 5;
constexpr Millis TimeLimit = 10 * 60'000;

// One side of the game, with the bytes it has sent that the other side has not yet received.
struct Side {
    GameSettings settings;
    RecordingPorts ports;
    Game game{settings, ports.Ports()};
    MessageReader reader;
    std::size_t sentTaken = 0;
    std::string inFlight;
    std::optional<Millis> due;

    void CollectSent() {
        for (; sentTaken < ports.sent.size(); ++sentTaken) inFlight += ports.sent[sentTaken];
    }
};

// Hands the receiver a random piece of what is in flight toward it, or all of it, at time now.
void Deliver(Side& from, Side& to, std::mt19937& random, bool everything, Millis now) {
    if (from.inFlight.empty()) return;
    std::size_t length = from.inFlight.size();
    if (!everything) {
        length = std::uniform_int_distribution<std::size_t>(1, from.inFlight.size())(random);
    }
    const std::string delivery = from.inFlight.substr(0, length);
    from.inFlight.erase(0, length);
    OnDataArrived(to.game, now);
    for (const Message& message : ReadMessages(to.reader, delivery)) {
        HandleMessage(to.game, message);
    }
}

class WholeGame : public ::testing::Test {
  protected:
    Side server;
    Side client;
    std::mt19937 random{20261222};

    void SetUp() override {
        server.settings.IsServer = true;
        server.settings.PlayerName = "Ann";
        client.settings.PlayerName = "Bob";
        client.settings.ServerHost = "localhost";
        RunGame(server.game);
        RunGame(client.game);
        OnConnected(client.game, StartTime);
        OnConnectionOnTrial(server.game);
        OnClientArrived(server.game, StartTime + 3);
        server.due = StartTime + 3;
        client.due = StartTime;
    }

    // Each player moves the pointer now and then, to a random height, so both sides miss.
    void MovePointers(Millis now) {
        if (now % 97 == 0) {
            const float y = std::uniform_real_distribution<float>(0, 213)(random);
            OnPointerMoved(server.game, y);
        }
        if (now % 89 == 0) {
            const float y = std::uniform_real_distribution<float>(0, 213)(random);
            OnPointerMoved(client.game, y);
        }
    }

    static void RunDuePass(Side& side, Millis now) {
        if (!side.due || *side.due > now) return;
        side.ports.now = now;
        side.due = RunPass(side.game, now);
        side.CollectSent();
    }

    // Delivers in random pieces, now in one direction and now in the other.
    void DeliverSomething(Millis now) {
        const int roll = std::uniform_int_distribution<int>(0, 9)(random);
        if (roll < 3) Deliver(server, client, random, false, now);
        if (roll >= 3 && roll < 6) Deliver(client, server, random, false, now);
        if (roll == 9) {
            Deliver(server, client, random, true, now);
            Deliver(client, server, random, true, now);
        }
    }
};

// Both scoreboards agree after every point, the client's ball follows the server's, and the
// game goes on until one player has five points.
TEST_F(WholeGame, ScoreboardsAgreeAfterEveryPoint) {
    int pointsSeenByClient = 0;
    Millis now = StartTime;
    for (; now < StartTime + TimeLimit; ++now) {
        MovePointers(now);
        RunDuePass(server, now);
        RunDuePass(client, now);
        const std::string clientBoardBefore =
            client.game.field.lblServerScore + ":" + client.game.field.lblConScore;
        DeliverSomething(now);
        const std::string clientBoard =
            client.game.field.lblServerScore + ":" + client.game.field.lblConScore;
        if (clientBoard != clientBoardBefore) {
            ++pointsSeenByClient;
            EXPECT_EQ(clientBoard,
                      server.game.field.lblServerScore + ":" + server.game.field.lblConScore)
                << "at " << now - StartTime << " ms";
        }
        const GameRecord& record = server.game.record;
        if (std::max(record.MyScore, record.TheirScore) >= WinningScore &&
            server.game.phase == GamePhase::Playing) {
            break;
        }
    }
    ASSERT_LT(now, StartTime + TimeLimit) << "nobody reached five points";

    Deliver(server, client, random, true, now);
    Deliver(client, server, random, true, now);
    EXPECT_EQ(client.game.record.MyScore, server.game.record.TheirScore);
    EXPECT_EQ(client.game.record.TheirScore, server.game.record.MyScore);
    EXPECT_EQ(pointsSeenByClient, server.game.record.MyScore + server.game.record.TheirScore);
    EXPECT_GT(server.game.record.MyScore, 0);
    EXPECT_GT(server.game.record.TheirScore, 0);
    EXPECT_EQ(client.ports.captions.back(), "Ann VS Bob");
    EXPECT_EQ(server.ports.captions.back(), "Ann VS Bob");

    // After the last delivery the client's ball and the server's view of the client's paddle
    // are what the last MOVE of each side said.
    auto lastMove = [](const RecordingPorts& ports) {
        for (auto it = ports.sent.rbegin(); it != ports.sent.rend(); ++it) {
            if (it->rfind("MOVE_#_", 0) == 0) return *it;
        }
        return std::string();
    };
    const GameRecord& mirrored = client.game.record;
    EXPECT_TRUE(lastMove(server.ports)
                    .ends_with("_#_" + std::to_string(mirrored.RemoteBallTop) + "_#_" +
                               std::to_string(mirrored.RemoteBallLeft) + "_#_True"));
    EXPECT_TRUE(lastMove(client.ports)
                    .starts_with("MOVE_#_Bob_#_" +
                                 std::to_string(server.game.record.TheirPaddleTop) + "_#_"));
}

// The server's player closes the window: its goodbye reaches the client, which tells its player
// and ends once the box is closed; the server ends on its own.
TEST_F(WholeGame, ClosingOneWindowEndsBothPrograms) {
    Millis now = StartTime;
    for (; now < StartTime + 2'000; ++now) {
        RunDuePass(server, now);
        RunDuePass(client, now);
        DeliverSomething(now);
    }
    RequestClose(server.game);
    EXPECT_NE(server.game.phase, GamePhase::Ended) << "the window stays open";
    for (; server.due && now < StartTime + 3'000; ++now) {
        RunDuePass(server, now);
        RunDuePass(client, now);
        DeliverSomething(now);
    }
    EXPECT_EQ(server.ports.endProgramCalls, 1);
    Deliver(server, client, random, true, now);

    EXPECT_EQ(client.ports.messageBoxes,
              std::vector<std::string>{"Bixo for network|Spelet avslutades av din motspelare."});
    // A goodbye said twice is still the last thing the client hears: the link's close finishes
    // the second one, which opens no second box.
    if (const std::optional<Message> last = FinishReading(client.reader)) {
        EXPECT_EQ(*last, Message{EndMessage{}});
        HandleMessage(client.game, *last);
    }
    EXPECT_EQ(client.ports.messageBoxes.size(), 1u);
    const std::size_t clientSent = client.ports.sent.size();
    EXPECT_EQ(RunPass(client.game, now + 100), std::nullopt);
    EXPECT_EQ(client.ports.sent.size(), clientSent) << "nothing is sent while the box is open";
    OnMessageClosed(client.game);
    EXPECT_EQ(client.ports.endProgramCalls, 1);
}

}  // namespace
