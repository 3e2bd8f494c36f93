// Tests of reading the other player's byte stream as messages, however the deliveries glue
// messages together or cut them apart, and of the bound on what the reader holds.
#include "message_reader.h"
#include "message_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "game.h"
#include "handle_message.h"
#include "recording_ports.h"

namespace {

using Messages = std::vector<Message>;

struct Sent {
    std::string text;
    Message message;  // as the receiver reads it
};

// What a game sends in its life, from both roles: names that end in a kind word, a name outside
// ASCII, negative numbers, both outcomes of a point, and the farewell twice.
const std::vector<Sent> Conversation = {
    {"SETUP_#_LEGEND", SetupMessage{"LEGEND"}},
    {"SETUP_#_Zo\u00eb \u00c5str\u00f6m \u6771\u4eac \U0001F3D3",
     SetupMessage{"Zo\u00eb \u00c5str\u00f6m \u6771\u4eac \U0001F3D3"}},
    {"MOVE_#_LEGEND_#_72_#_102_#_152_#_True", MoveMessage{72, 102, 152}},
    {"STATE_#_YOUWON", StateMessage{"YOUWON"}},
    {"MOVE_#_REMOVE_#_-5_#_-13_#_-2_#_False", MoveMessage{-5, -13, -2}},
    {"MOVE_#_LEGEND_#_0_#_100_#_150_#_True", MoveMessage{0, 100, 150}},
    {"STATE_#_YOULOST", StateMessage{"YOULOST"}},
    {"STATE_#_YOUWON", StateMessage{"YOUWON"}},
    {"MOVE_#_Zo\u00eb \u00c5str\u00f6m \u6771\u4eac \U0001F3D3_#_156_#_7_#_296_#_False",
     MoveMessage{156, 7, 296}},
    {"SETUP_#_REMOVE", SetupMessage{"REMOVE"}},
    {"MOVE_#_LEGEND_#_-2147483648_#_2147483647_#_-1_#_True",
     MoveMessage{-2147483647 - 1, 2147483647, -1}},
    {"SETUP_#_LEGEND", SetupMessage{"LEGEND"}},
    {"END_#_REMOVE", EndMessage{}},
    {"END_#_REMOVE", EndMessage{}},
};

std::string Joined(const std::vector<Sent>& sent) {
    std::string stream;
    for (const Sent& one : sent) stream += one.text;
    return stream;
}

Messages ReadAs(const std::vector<Sent>& sent) {
    Messages messages;
    for (const Sent& one : sent) messages.push_back(one.message);
    return messages;
}

const Messages ConversationRead = ReadAs(Conversation);

const std::string OneMove = "MOVE_#_Bob_#_1_#_2_#_3_#_False";
const Message OneMoveRead = MoveMessage{1, 2, 3};

// Reads the deliveries one after another and then the close of the link.
Messages ReadAll(const std::vector<std::string_view>& deliveries) {
    MessageReader reader;
    Messages read;
    for (const std::string_view delivery : deliveries) {
        for (Message& message : ReadMessages(reader, delivery)) read.push_back(message);
    }
    if (std::optional<Message> last = FinishReading(reader)) read.push_back(*last);
    return read;
}

bool IsWholeOnItsOwn(std::string_view message) {
    return message.starts_with("MOVE_#_") || message.starts_with("STATE_#_");
}

// Checks that the conversation comes out the same, in order, for every cut of the stream into
// two deliveries, including an empty first or last one.
TEST(MessageReader, EveryCutIntoTwoDeliveriesGivesTheSameMessages) {
    const std::string stream = Joined(Conversation);
    const std::string_view view = stream;
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        EXPECT_EQ(ReadAll({view.substr(0, cut), view.substr(cut)}), ConversationRead)
            << "cut at " << cut << ": \"" << view.substr(0, cut) << "\" | \"" << view.substr(cut)
            << "\"";
    }
}

// Checks that the conversation comes out the same, in order, for many random cuttings into
// deliveries of every size from one byte up.
TEST(MessageReader, RandomCuttingsGiveTheSameMessages) {
    const std::string stream = Joined(Conversation);
    const std::string_view view = stream;
    std::mt19937 random(20240611);
    for (int round = 0; round < 2000; ++round) {
        // Short pieces cut inside kind words and separators; long ones glue messages together.
        std::uniform_int_distribution<std::size_t> pieceSize(0, round % 2 == 0 ? 6 : 80);
        std::vector<std::string_view> deliveries;
        for (std::size_t at = 0; at < view.size();) {
            const std::size_t size = std::min(pieceSize(random), view.size() - at);
            deliveries.push_back(view.substr(at, size));
            at += size;
        }
        const Messages read = ReadAll(deliveries);
        EXPECT_EQ(read, ConversationRead) << "round " << round;
        if (read != ConversationRead) break;
    }
}

// Checks that with one message per delivery a MOVE or a STATE comes out at once with nothing
// left waiting, while a SETUP or an END comes out when the next message begins or at the close.
TEST(MessageReader, OneMessagePerDeliveryComesOutAsSoonAsItIsWhole) {
    MessageReader reader;
    std::optional<Message> waiting;
    for (const Sent& sent : Conversation) {
        Messages expected;
        if (waiting) expected.push_back(*waiting);
        waiting.reset();
        if (IsWholeOnItsOwn(sent.text)) {
            expected.push_back(sent.message);
        } else {
            waiting = sent.message;
        }

        EXPECT_EQ(ReadMessages(reader, sent.text), expected) << "delivery " << sent.text;
        if (IsWholeOnItsOwn(sent.text)) {
            EXPECT_EQ(reader.unfinished, "") << "after " << sent.text;
        }
    }
    EXPECT_EQ(FinishReading(reader), waiting);
}

// Checks that 100 MOVEs glued into one delivery give 100 messages in the order they were sent.
TEST(MessageReader, HundredMovesInOneDeliveryComeOutInOrder) {
    std::vector<Sent> sent;
    for (int i = 0; i < 100; ++i) {
        sent.push_back({"MOVE_#_Bob_#_" + std::to_string(i) + "_#_" + std::to_string(-i) + "_#_" +
                            std::to_string(2 * i) + "_#_False",
                        MoveMessage{i, -i, 2 * i}});
    }
    MessageReader reader;

    EXPECT_EQ(ReadMessages(reader, Joined(sent)), ReadAs(sent));
    EXPECT_EQ(reader.unfinished, "");
}

struct JunkCase {
    std::string_view stream;
    Messages expected;
};

// Checks that text before a kind word, at the start or between messages, is dropped, also when
// it looks like part of a kind word or a separator.
TEST(MessageReader, TextBeforeAKindWordIsDropped) {
    const JunkCase cases[] = {
        {"garbage MOVE_#_Bob_#_1_#_2_#_3_#_False", {OneMoveRead}},
        {"xx_#_yy_#_STATE_#_YOUWON", {StateMessage{"YOUWON"}}},
        {"MOVSETUENDSTATMOVE_#_Bob_#_1_#_2_#_3_#_False", {OneMoveRead}},
        {"SETUP_#STATE_#_YOULOST", {StateMessage{"YOULOST"}}},
        {"END_MOVE_#_Bob_#_1_#_2_#_3_#_False", {OneMoveRead}},
        {"ENDS_#_SETUP_#_Ann", {SetupMessage{"Ann"}}},
        {"_#_#_END_#_Ann", {EndMessage{}}},
        {"MOVE_#_Bob_#_1_#_2_#_3_#_False!!STATE_#_YOUWON??MOVE_#_Bob_#_4_#_5_#_6_#_False",
         {OneMoveRead, StateMessage{"YOUWON"}, MoveMessage{4, 5, 6}}},
        {"STATE_#_YOULOSTjunkSETUP_#_Ann", {StateMessage{"YOULOST"}, SetupMessage{"Ann"}}},
        {"nothing here at all", {}},
        {"", {}},
    };
    for (const JunkCase& c : cases) {
        EXPECT_EQ(ReadAll({c.stream}), c.expected) << "stream \"" << c.stream << "\"";
    }
}

struct CloseCase {
    std::string_view stream;
    std::optional<Message> expected;
};

// Checks that at the close a SETUP or an END still waiting comes out, while a MOVE or a STATE
// cut short by the close is dropped.
TEST(MessageReader, CloseGivesAWaitingNameButDropsACutMessage) {
    const CloseCase cases[] = {
        {"SETUP_#_Ann", SetupMessage{"Ann"}},
        {"END_#_Ann", EndMessage{}},
        {"END_#_", EndMessage{}},
        {"MOVE_#_", std::nullopt},
        {"MOVE_#_Bob", std::nullopt},
        {"MOVE_#_Bob_#_72", std::nullopt},
        {"MOVE_#_Bob_#_72_#_-1", std::nullopt},
        {"MOVE_#_Bob_#_72_#_1_#_2_#_", std::nullopt},
        {"MOVE_#_Bob_#_72_#_1_#_2_#_Fal", std::nullopt},
        {"MOVE_#_Ann_#_72_#_1_#_2_#_Tru", std::nullopt},
        {"STATE_#_", std::nullopt},
        {"STATE_#_YOU", std::nullopt},
        {"STATE_#_YOULOS", std::nullopt},
        {"SETUP_#", std::nullopt},
        {"SETU", std::nullopt},
        {"SETUP_#_AnnMOVE_#_Bob_#_7", std::nullopt},
    };
    for (const CloseCase& c : cases) {
        MessageReader reader;
        ReadMessages(reader, c.stream);
        EXPECT_EQ(FinishReading(reader), c.expected) << "stream \"" << c.stream << "\"";
        EXPECT_EQ(reader.unfinished, "");
    }
}

struct WireTextCase {
    std::string_view stream;
    Messages expected;
};

// Checks that names and the outcome reach the game as UTF-8: a UTF-8 text passes unchanged, and
// the bytes of a peer that sends Latin-1 are read as Latin-1, each message on its own.
TEST(MessageReader, TextsReachTheGameAsUtf8) {
    const WireTextCase cases[] = {
        {"SETUP_#_\xc3\x85str\xc3\xb6m", {SetupMessage{"\u00c5str\u00f6m"}}},
        {"SETUP_#_\xc5str\xf6m", {SetupMessage{"\u00c5str\u00f6m"}}},
        {"SETUP_#_\xc5saMOVE_#_\xe9_#_1_#_2_#_3_#_TrueSETUP_#_\xc3\x85sa",
         {SetupMessage{"\u00c5sa"}, OneMoveRead, SetupMessage{"\u00c5sa"}}},
        {"STATE_#_YOU\xc5WON", {StateMessage{"YOU\u00c5WON"}}},
    };
    for (const WireTextCase& c : cases) {
        EXPECT_EQ(ReadAll({c.stream}), c.expected) << "stream \"" << c.stream << "\"";
    }
}

struct FloodCase {
    const char* what;
    std::string start;
    std::string_view repeated;  // sent again and again after the start
};

// Checks that text that never finishes a message, in one delivery, in pieces or byte by byte,
// never makes the reader hold more than its bound, and that a message sent afterwards is read.
TEST(MessageReader, EndlessUnfinishedTextStaysWithinTheBound) {
    const FloodCase floods[] = {
        // Kind words without separators and separators after words that are no kind.
        {"junk", "", "SETU_#_MOV_#_ENDS_#_STATEx_#_#_SETUP#_ MOVE END STATE "},
        {"endless name in SETUP", "SETUP_#_", "LEGEND Ann "},
        {"endless name in MOVE", "MOVE_#_", "REMOVE Bob "},
        {"endless number in MOVE", "MOVE_#_Bob_#_", "1234567890"},
    };
    for (const FloodCase& flood : floods) {
        std::string stream = flood.start;
        while (stream.size() < 3 * 1024 * 1024) stream += flood.repeated;
        const std::string_view view = stream;
        for (const std::size_t pieceSize : {stream.size(), std::size_t{1000}, std::size_t{1}}) {
            SCOPED_TRACE(::testing::Message() << flood.what << " in pieces of " << pieceSize);
            MessageReader reader;
            Messages read;
            std::size_t largest = 0;
            for (std::size_t at = 0; at < view.size(); at += pieceSize) {
                for (Message& message : ReadMessages(reader, view.substr(at, pieceSize))) {
                    read.push_back(message);
                }
                largest = std::max(largest, reader.unfinished.size());
            }
            EXPECT_LE(largest, MaxUnfinishedBytes);
            EXPECT_EQ(read, Messages{});

            EXPECT_EQ(ReadMessages(reader, OneMove), Messages{OneMoveRead});
        }
    }
}

// Checks that the two losses that came from reading each delivery as one message are gone: a
// STATE glued behind a MOVE still counts, and a MOVE glued behind a STATE gives the point to the
// right player and still places the paddle.
TEST(MessageReader, GluedPointsCountForTheRightPlayer) {
    GameSettings settings;
    settings.PlayerName = "Bob";
    RecordingPorts ports;
    Game game{settings, ports};
    game.phase = GamePhase::Playing;
    MessageReader reader;

    for (const Message& message :
         ReadMessages(reader, "MOVE_#_Ann_#_72_#_102_#_152_#_TrueSTATE_#_YOUWON")) {
        HandleMessage(game, message);
    }
    EXPECT_EQ(game.record.MyScore, 1);
    EXPECT_EQ(game.record.TheirScore, 0);

    for (const Message& message :
         ReadMessages(reader, "STATE_#_YOUWONMOVE_#_Ann_#_80_#_100_#_150_#_True")) {
        HandleMessage(game, message);
    }
    EXPECT_EQ(game.record.MyScore, 2);
    EXPECT_EQ(game.record.TheirScore, 0);
    EXPECT_EQ(game.record.TheirPaddleTop, 80);
    EXPECT_EQ(game.record.RemoteBallTop, 100);
    EXPECT_EQ(game.record.RemoteBallLeft, 150);
    EXPECT_EQ(game.field.lblConScore, "2");
    EXPECT_EQ(game.field.lblServerScore, "0");
}

}  // namespace
