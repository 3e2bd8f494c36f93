// SPDX-License-Identifier: MIT
// Tests of what each received message, once parsed, does on the server and on the client: the
// opponent's name and the caption, the other paddle and the ball, the points, and the farewell
// box.
#include "game/handle_message.h"
#include "tests/unit/record_printers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "game/game_end.h"
#include "game/game_loop.h"
#include "tests/support/recording_ports.h"

namespace {

constexpr std::string_view FarewellBox = "Bixo for network|Spelet avslutades av din motspelare.";

// Everything that a message could change, written out so that a difference reads plainly.
std::string Describe(const Game& game, const RecordingPorts& ports) {
    const GameRecord& r = game.record;
    std::ostringstream out;
    out << "Connected " << r.Connected << " ClientArrived " << r.ClientArrived << " GameEvent "
        << r.GameEvent << " MyPaddleTop " << r.MyPaddleTop << " TheirPaddleTop " << r.TheirPaddleTop
        << " RemoteBallLeft " << r.RemoteBallLeft << " RemoteBallTop " << r.RemoteBallTop
        << " MyScore " << r.MyScore << " TheirScore " << r.TheirScore << " DirX " << r.DirX
        << " DirY " << r.DirY << " BallSpeed " << r.BallSpeed << "\n";
    out << "OpponentName '" << game.settings.OpponentName << "' phase "
        << static_cast<int>(game.phase) << "\n";
    out << "ball " << game.field.ball.Left << "," << game.field.ball.Top << " paddles "
        << game.field.paddle[0].Top << "," << game.field.paddle[1].Top << " labels '"
        << game.field.lblServerScore << "' '" << game.field.lblConScore << "'\n";
    for (const std::string& caption : ports.captions) out << "caption '" << caption << "'\n";
    for (const std::string& box : ports.messageBoxes) out << "box '" << box << "'\n";
    for (const std::string& text : ports.sent) out << "sent '" << text << "'\n";
    out << "closeLink " << ports.closeLinkCalls << " endProgram " << ports.endProgramCalls
        << " returnToSetup " << ports.returnToSetupCalls << "\n";
    return out.str();
}

// A game in play on either side, with record values that no message would produce by chance.
struct GameInPlay {
    GameSettings settings;
    RecordingPorts ports;
    Game game{settings, ports.Ports()};

    explicit GameInPlay(bool isServer) {
        settings.IsServer = isServer;
        settings.PlayerName = isServer ? "Ann" : "Bob";
        game.phase = GamePhase::Playing;
        GameRecord& r = game.record;
        r.Connected = true;
        r.ClientArrived = isServer;
        r.GameEvent = GameEventCode::EventNone;
        r.MyPaddleTop = 33;
        r.TheirPaddleTop = 64;
        r.RemoteBallLeft = 150;
        r.RemoteBallTop = 100;
        // On the client these are the client's 4 and the server's 1; on the server the reverse.
        r.MyScore = 4;
        r.TheirScore = 1;
        r.DirX = DirectionX::TowardClient;
        r.DirY = DirectionY::Down;
        r.BallSpeed = 2;
        game.field.lblServerScore = isServer ? "4" : "1";
        game.field.lblConScore = isServer ? "1" : "4";
    }

    std::string Describe() const { return ::Describe(game, ports); }
};

// Hands the game a text as the stream reader does: parsed, and not at all if it does not parse.
void Receive(Game& game, std::string_view text) {
    if (const std::optional<Message> message = ParseMessage(text)) HandleMessage(game, *message);
}

const char* SideName(bool isServer) { return isServer ? "server" : "client"; }

struct SetupCase {
    bool isServer;
    std::string_view playerName;
    std::string_view text;
    std::string_view expectedOpponent;
    std::string_view expectedCaption;
};

// Checks that SETUP names the opponent and that the caption reads the server player's name,
// " VS ", the client player's name on both sides, leaving the game record alone.
TEST(HandleMessage, SetupNamesTheOpponentAndCaptionsServerVersusClient) {
    const SetupCase cases[] = {
        {true, "Ann", "SETUP_#_Bob", "Bob", "Ann VS Bob"},
        {false, "Bob", "SETUP_#_Ann", "Ann", "Ann VS Bob"},
        {true, "Zo\u00eb", "SETUP_#_\u6771\u4eac", "\u6771\u4eac", "Zo\u00eb VS \u6771\u4eac"},
        {false, "Zo\u00eb", "SETUP_#_\u6771\u4eac", "\u6771\u4eac", "\u6771\u4eac VS Zo\u00eb"},
        {true, "Ann", "SETUP_#_Bob_#_x", "Bob", "Ann VS Bob"},
        {false, "Bob", "SETUP_#_LEGEND", "LEGEND", "LEGEND VS Bob"},
        {true, "Ann", "SETUP_#_", "", "Ann VS "},
    };
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(std::string(SideName(c.isServer)) + " " + std::string(c.text));
        GameInPlay side(c.isServer);
        side.settings.PlayerName = c.playerName;
        const GameRecord before = side.game.record;

        Receive(side.game, c.text);

        EXPECT_EQ(side.settings.OpponentName, c.expectedOpponent);
        EXPECT_EQ(side.ports.captions, std::vector<std::string>{std::string(c.expectedCaption)});
        EXPECT_EQ(side.game.record.TheirPaddleTop, before.TheirPaddleTop);
        EXPECT_EQ(side.game.record.MyScore, before.MyScore);
        EXPECT_EQ(side.game.record.TheirScore, before.TheirScore);
        EXPECT_EQ(side.game.record.GameEvent, before.GameEvent);
        EXPECT_TRUE(side.ports.messageBoxes.empty());
    }
}

// Checks that the name from a SETUP reaches OpponentName and the caption as one readable line
// of at most 32 characters, on both sides.
TEST(HandleMessage, SetupShowsTheNameAsOneReadableLine) {
    struct ReadableCase {
        bool isServer;
        std::string_view playerName;
        std::string text;
        std::string expectedOpponent;
        std::string expectedCaption;
    };
    const std::string longName(40, 'z');
    const ReadableCase cases[] = {
        {true, "Ann", "SETUP_#_B\nob\r\n", "Bob", "Ann VS Bob"},
        {false, "Bob", "SETUP_#_\u202enA\u202c\u2066\u200f", "nA", "nA VS Bob"},
        {true, "Ann", "SETUP_#_" + longName, longName.substr(0, 32),
         "Ann VS " + longName.substr(0, 32)},
        {false, "Bob", "SETUP_#_\u00c5" + longName, "\u00c5" + longName.substr(0, 31),
         "\u00c5" + longName.substr(0, 31) + " VS Bob"},
    };
    for (const ReadableCase& c : cases) {
        SCOPED_TRACE(std::string(SideName(c.isServer)) + " " + c.text);
        GameInPlay side(c.isServer);
        side.settings.PlayerName = c.playerName;

        Receive(side.game, c.text);

        EXPECT_EQ(side.settings.OpponentName, c.expectedOpponent);
        EXPECT_EQ(side.ports.captions, std::vector<std::string>{c.expectedCaption});
    }
}

// Checks that a later SETUP replaces the opponent's name and writes the caption again.
TEST(HandleMessage, LaterSetupReplacesTheOpponent) {
    GameInPlay side(false);

    Receive(side.game, "SETUP_#_Ann");
    Receive(side.game, "SETUP_#_Cid");

    EXPECT_EQ(side.settings.OpponentName, "Cid");
    EXPECT_EQ(side.ports.captions, (std::vector<std::string>{"Ann VS Bob", "Cid VS Bob"}));
}

struct MoveCase {
    bool isServer;
    std::string_view text;
    std::int32_t expectedPaddleTop;
    std::int32_t expectedBallTop;  // client only; the server keeps its own
    std::int32_t expectedBallLeft;
};

// Checks that MOVE places the other paddle on both sides and, on the client only, the ball with
// field 3 as its top and field 4 as its left; numbers round to the nearest, halves to even.
TEST(HandleMessage, MovePlacesTheOtherPaddleAndOnTheClientTheBall) {
    const MoveCase cases[] = {
        // The server takes only the paddle; the ball is its own.
        {true, "MOVE_#_Bob_#_80_#_5_#_7_#_False", 80, 100, 150},
        {true, "MOVE_#_Bob_#_-12_#_-5_#_-7_#_False", -12, 100, 150},
        {true, "MOVE_#_Bob_#_12.5_#_0_#_0_#_False", 12, 100, 150},
        {true, "MOVE_#_Bob_#_13.5_#_0_#_0_#_False", 14, 100, 150},
        {true, "MOVE_#_Bob_#_-12.5_#_0_#_0_#_False", -12, 100, 150},
        {true, "MOVE_#_Bob_#_-13.5_#_0_#_0_#_False", -14, 100, 150},
        {true, "MOVE_#_Bob_#_12.51_#_0_#_0_#_False", 13, 100, 150},
        {true, "MOVE_#_Bob_#_12.49_#_0_#_0_#_False", 12, 100, 150},
        {true, "MOVE_#_Bob_#_0_#_0_#_0_#_False", 0, 100, 150},
        {true, "MOVE_#_Bob_#_2147483647_#_0_#_0_#_False", 2147483647, 100, 150},
        {true, "MOVE_#_Bob_#_-2147483648_#_0_#_0_#_False", -2147483648, 100, 150},
        {true, "MOVE_#_Bob_#_2147483647.4_#_0_#_0_#_False", 2147483647, 100, 150},
        {true, "MOVE_#_Bob_#_-2147483648.5_#_0_#_0_#_False", -2147483648, 100, 150},
        // The client takes the paddle and the ball; the ball's top comes before its left.
        {false, "MOVE_#_Ann_#_72_#_102_#_152_#_True", 72, 102, 152},
        {false, "MOVE_#_Ann_#_-3_#_-40_#_-7_#_True", -3, -40, -7},
        {false, "MOVE_#_Ann_#_12.5_#_13.5_#_-0.5_#_True", 12, 14, 0},
        {false, "MOVE_#_Ann_#_0.5_#_1.5_#_2.5_#_True", 0, 2, 2},
        {false, "MOVE_#_Ann_#_1_#_2_#_3_#_False", 1, 2, 3},
        {false, "MOVE_#_Ann_#_1_#_2_#_3", 1, 2, 3},
        {false, "MOVE_#_REMOVE_#_156_#_200_#_296_#_True", 156, 200, 296},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(std::string(SideName(c.isServer)) + " " + std::string(c.text));
        GameInPlay side(c.isServer);
        GameRecord expected = side.game.record;
        expected.TheirPaddleTop = c.expectedPaddleTop;
        expected.RemoteBallTop = c.expectedBallTop;
        expected.RemoteBallLeft = c.expectedBallLeft;
        const std::string labelsBefore =
            side.game.field.lblServerScore + "/" + side.game.field.lblConScore;

        Receive(side.game, c.text);

        EXPECT_EQ(side.game.record.TheirPaddleTop, expected.TheirPaddleTop);
        EXPECT_EQ(side.game.record.RemoteBallTop, expected.RemoteBallTop);
        EXPECT_EQ(side.game.record.RemoteBallLeft, expected.RemoteBallLeft);
        EXPECT_EQ(side.game.record.MyPaddleTop, expected.MyPaddleTop);
        EXPECT_EQ(side.game.record.MyScore, expected.MyScore);
        EXPECT_EQ(side.game.record.TheirScore, expected.TheirScore);
        EXPECT_EQ(side.game.record.GameEvent, expected.GameEvent);
        EXPECT_EQ(side.game.field.lblServerScore + "/" + side.game.field.lblConScore, labelsBefore);
        EXPECT_TRUE(side.ports.captions.empty());
    }
}

// Checks that the server still takes the other paddle during the stand-still after a point,
// since messages are handled while the game waits.
TEST(HandleMessage, ServerTakesThePaddleDuringThePointPause) {
    GameInPlay side(true);
    side.game.phase = GamePhase::PointPause;

    Receive(side.game, "MOVE_#_Bob_#_90_#_0_#_0_#_False");

    EXPECT_EQ(side.game.record.TheirPaddleTop, 90);
}

struct UnreadableCase {
    bool isServer;
    std::string_view text;
};

// Checks that a MOVE with a field that this side reads and that is no number, or lies outside
// the 32-bit range once rounded, or with too few fields, changes nothing at all.
TEST(HandleMessage, UnreadableMoveChangesNothing) {
    const UnreadableCase cases[] = {
        {true, "MOVE_#_Bob_#_abc_#_1_#_2_#_False"},
        {true, "MOVE_#_Bob_#__#_1_#_2_#_False"},
        {true, "MOVE_#_Bob_#_72px_#_1_#_2_#_False"},
        {true, "MOVE_#_Bob_#_-_#_1_#_2_#_False"},
        {true, "MOVE_#_Bob_#_._#_1_#_2_#_False"},
        {true, "MOVE_#_Bob_#_1.2.3_#_1_#_2_#_False"},
        {true, "MOVE_#_Bob_#_--5_#_1_#_2_#_False"},
        {true, "MOVE_#_Bob_#_2147483648_#_1_#_2_#_False"},
        {true, "MOVE_#_Bob_#_-2147483649_#_1_#_2_#_False"},
        {true, "MOVE_#_Bob_#_2147483647.5_#_1_#_2_#_False"},
        {true, "MOVE_#_Bob_#_99999999999_#_1_#_2_#_False"},
        {true, "MOVE_#_Bob"},
        {true, "MOVE_#_"},
        {false, "MOVE_#_Ann_#_abc_#_1_#_2_#_True"},
        {false, "MOVE_#_Ann_#_2147483648_#_1_#_2_#_True"},
        {false, "MOVE_#_Ann_#_72_#_x_#_152_#_True"},
        {false, "MOVE_#_Ann_#_72_#_102_#__#_True"},
        {false, "MOVE_#_Ann_#_72_#_-2147483649_#_152_#_True"},
        {false, "MOVE_#_Ann_#_72_#_102_#_2147483647.5_#_True"},
        {false, "MOVE_#_Ann_#_72_#_102"},
        {false, "MOVE_#_Ann_#_72"},
        {false, "MOVE_#_Ann"},
    };
    for (const UnreadableCase& c : cases) {
        SCOPED_TRACE(std::string(SideName(c.isServer)) + " " + std::string(c.text));
        GameInPlay side(c.isServer);
        const std::string before = side.Describe();

        Receive(side.game, c.text);

        EXPECT_EQ(side.Describe(), before);
    }
}

struct StateCase {
    std::string_view text;
    bool clientWon;
};

// Checks that on the client a STATE of exactly "YOUWON" is a point for this player and any other
// a point for the server, that the next tick is told of it and that both labels show the board.
TEST(HandleMessage, StateOnTheClientCountsThePointAndShowsTheScores) {
    const StateCase cases[] = {
        {"STATE_#_YOUWON", true},   {"STATE_#_YOULOST", false},    {"STATE_#_YOUWON_#_x", true},
        {"STATE_#_youwon", false},  {"STATE_#_YOUWONMOVE", false}, {"STATE_#_YOUWO", false},
        {"STATE_#_ YOUWON", false}, {"STATE_#_", false},           {"STATE_#_YOUDRAW", false},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.text);
        GameInPlay side(false);  // the client has 4 points, the server 1

        Receive(side.game, c.text);

        EXPECT_EQ(side.game.record.MyScore, c.clientWon ? 5 : 4);
        EXPECT_EQ(side.game.record.TheirScore, c.clientWon ? 1 : 2);
        EXPECT_EQ(side.game.record.GameEvent, GameEventCode::EventPointReported);
        EXPECT_EQ(side.game.field.lblConScore, c.clientWon ? "5" : "4");
        EXPECT_EQ(side.game.field.lblServerScore, c.clientWon ? "1" : "2");
        EXPECT_TRUE(side.ports.sent.empty());
        EXPECT_TRUE(side.ports.messageBoxes.empty());
    }
}

// Checks that a STATE arriving after the player asked to close still counts its point and sets
// the event that the next tick handles; the close itself is kept by the loop.
TEST(HandleMessage, StateOverwritesAPendingCloseRequest) {
    GameInPlay side(false);
    side.game.record.GameEvent = GameEventCode::EventQuit;

    Receive(side.game, "STATE_#_YOULOST");

    EXPECT_EQ(side.game.record.GameEvent, GameEventCode::EventPointReported);
    EXPECT_EQ(side.game.record.TheirScore, 2);
}

// Checks that the server ignores a STATE entirely, because only the server decides points,
// whatever event its next tick was about to handle.
TEST(HandleMessage, StateOnTheServerIsIgnored) {
    for (const GameEventCode pending :
         {GameEventCode::EventNone, GameEventCode::EventServerPoint,
          GameEventCode::EventClientPoint, GameEventCode::EventQuit}) {
        for (const std::string_view text : {"STATE_#_YOUWON", "STATE_#_YOULOST"}) {
            SCOPED_TRACE(::testing::Message() << text << " with event " << pending);
            GameInPlay side(true);
            side.game.record.GameEvent = pending;
            const std::string before = side.Describe();

            Receive(side.game, text);

            EXPECT_EQ(side.Describe(), before);
        }
    }
}

// Checks that END on either side opens exactly the farewell box, stops the game and closes the
// link at once, but that the program runs until the player closes the box.
TEST(HandleMessage, EndShowsTheFarewellBox) {
    for (const bool isServer : {true, false}) {
        for (const std::string_view text : {"END_#_Bob", "END_#_", "END_#_BobEND_#_Bob"}) {
            SCOPED_TRACE(std::string(SideName(isServer)) + " " + std::string(text));
            GameInPlay side(isServer);

            Receive(side.game, text);

            EXPECT_EQ(side.ports.messageBoxes, std::vector<std::string>{std::string(FarewellBox)});
            EXPECT_EQ(side.game.phase, GamePhase::ShowingMessage);
            EXPECT_EQ(side.ports.closeLinkCalls, 1);
            EXPECT_EQ(side.ports.endProgramCalls, 0);
            EXPECT_TRUE(side.ports.sent.empty());
        }
    }
}

// Checks that when both players close at once, the side whose player asked to close takes the
// other's END without a box: it says its own goodbye twice, as a close always does, and ends
// after it, during play and during the pause after a point alike.
TEST(HandleMessage, EndAfterOwnCloseRequestEndsWithoutABox) {
    for (const bool isServer : {true, false}) {
        for (const GamePhase phase : {GamePhase::Playing, GamePhase::PointPause}) {
            SCOPED_TRACE(std::string(SideName(isServer)) +
                         (phase == GamePhase::Playing ? " in play" : " in the pause"));
            GameInPlay side(isServer);
            side.game.phase = phase;
            RequestClose(side.game);

            Receive(side.game, "END_#_Other");

            EXPECT_TRUE(side.ports.messageBoxes.empty());
            const std::string goodbye = isServer ? "END_#_Ann" : "END_#_Bob";
            EXPECT_EQ(side.ports.sent, (std::vector<std::string>{goodbye, goodbye}));
            EXPECT_EQ(side.ports.goodbyeCalls, 1);
            EXPECT_EQ(side.game.phase, GamePhase::Ended);
            EXPECT_EQ(RunPass(side.game, 1'000), std::nullopt) << "no tick says goodbye again";
            EXPECT_EQ(side.ports.sent.size(), 2u);
        }
    }
}

// Checks that an END arriving during the server's stand-still after a point still says goodbye.
TEST(HandleMessage, EndDuringThePointPauseShowsTheFarewellBox) {
    GameInPlay side(true);
    side.game.phase = GamePhase::PointPause;

    Receive(side.game, "END_#_Bob");

    EXPECT_EQ(side.ports.messageBoxes, std::vector<std::string>{std::string(FarewellBox)});
    EXPECT_EQ(side.game.phase, GamePhase::ShowingMessage);
}

// Checks that while the farewell box is open a second END opens no second box and no other
// message has any effect, and that closing the box ends the program once.
TEST(HandleMessage, NothingCountsWhileTheFarewellBoxIsOpen) {
    for (const bool isServer : {true, false}) {
        SCOPED_TRACE(SideName(isServer));
        GameInPlay side(isServer);
        Receive(side.game, "END_#_Bob");
        const std::string whileOpen = side.Describe();

        for (const std::string_view text :
             {"END_#_Bob", "SETUP_#_Cid", "MOVE_#_Cid_#_90_#_91_#_92_#_True",
              "MOVE_#_Cid_#_90_#_91_#_92_#_False", "STATE_#_YOUWON", "STATE_#_YOULOST"}) {
            Receive(side.game, text);
            EXPECT_EQ(side.Describe(), whileOpen) << "after " << text;
        }

        OnMessageClosed(side.game);

        EXPECT_EQ(side.ports.closeLinkCalls, 1);
        EXPECT_EQ(side.ports.endProgramCalls, 1);
        EXPECT_EQ(side.ports.returnToSetupCalls, 0);
        EXPECT_EQ(side.ports.messageBoxes.size(), 1u);

        // The game is over: nothing that still arrives opens a box or ends the program again.
        Receive(side.game, "END_#_Bob");
        Receive(side.game, "STATE_#_YOUWON");
        OnMessageClosed(side.game);
        EXPECT_EQ(side.ports.messageBoxes.size(), 1u);
        EXPECT_EQ(side.ports.closeLinkCalls, 1);
        EXPECT_EQ(side.ports.endProgramCalls, 1);
        EXPECT_EQ(side.game.record.MyScore, 4);
    }
}

// Checks that texts of an unknown kind, with a kind word in the wrong case or place, or without
// any separator, are ignored on both sides.
TEST(HandleMessage, UnknownKindsAndTextsWithoutSeparatorAreIgnored) {
    const std::string_view texts[] = {
        "",          "HELLO_#_Bob",  "setup_#_Bob",  "Move_#_Bob_#_1_#_2_#_3_#_True",
        "end_#_Bob", " SETUP_#_Bob", "SETUPX_#_Bob", "ENDX_#_Bob",
        "_#_Bob",    "SETUP",        "END",          "MOVE",
        "STATE",     "STATE_YOUWON", "SETUP_#",      "END#_Bob",
        "SETUP Bob",
    };
    for (const bool isServer : {true, false}) {
        for (const std::string_view text : texts) {
            SCOPED_TRACE(std::string(SideName(isServer)) + " \"" + std::string(text) + "\"");
            GameInPlay side(isServer);
            const std::string before = side.Describe();

            Receive(side.game, text);

            EXPECT_EQ(side.Describe(), before);
        }
    }
}

}  // namespace
