// SPDX-License-Identifier: MIT
// Tests of reading the other player's byte stream as messages, however the deliveries glue
// messages together or cut them apart, and of the bound on what the reader holds.
#include "protocol/message_reader.h"
#include "tests/unit/message_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/game.h"
#include "game/handle_message.h"
#include "tests/support/recording_ports.h"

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

Messages WithoutSetups(const Messages& messages) {
    Messages kept;
    for (const Message& message : messages) {
        if (!std::holds_alternative<SetupMessage>(message)) kept.push_back(message);
    }
    return kept;
}

// A name that a SETUP cut by the end of a delivery may carry: a sent name cut short, or a sent
// name run on into the start of the kind word of the message that follows it.
bool IsSentNameAsFarAsItWent(const std::string& name, const std::vector<Sent>& sent) {
    for (const Sent& one : sent) {
        const auto* setup = std::get_if<SetupMessage>(&one.message);
        if (!setup) continue;
        const std::string& whole = setup->playerName;
        if (whole.starts_with(name)) return true;
        if (!name.starts_with(whole)) continue;
        const std::string_view runOn = std::string_view(name).substr(whole.size());
        for (const MessageForm& form : MessageForms) {
            const std::string start = std::string(form.kind) + std::string(FieldSeparator);
            if (runOn.size() < start.size() && start.starts_with(runOn)) return true;
        }
    }
    return false;
}

// What the game must see of the sent messages, which end in two ENDs, however the deliveries
// cut them: every MOVE, STATE and END in order; at most one SETUP from each delivery, each with a
// sent name as far as it went; and the last name sent as the last name read. Gives the first fault,
// or "".
std::string FaultInReading(const std::vector<Sent>& sent,
                           const std::vector<std::string_view>& deliveries) {
    MessageReader reader;
    Messages read;
    for (const std::string_view delivery : deliveries) {
        const Messages fromDelivery = ReadMessages(reader, delivery);
        if (fromDelivery.size() - WithoutSetups(fromDelivery).size() > 1) {
            return "several SETUPs from the delivery \"" + std::string(delivery) + "\"";
        }
        read.insert(read.end(), fromDelivery.begin(), fromDelivery.end());
    }
    if (std::optional<Message> last = FinishReading(reader)) read.push_back(*last);

    // The reader hands out an END that ends a delivery and forgets its text, so a second END
    // whose kind word began in that text is lost; the first has ended the game already.
    const Messages expected = WithoutSetups(ReadAs(sent));
    const Messages withoutTheSecondEnd(expected.begin(), expected.end() - 1);
    const Messages got = WithoutSetups(read);
    if (got != expected && got != withoutTheSecondEnd) return "the MOVEs, STATEs and ENDs differ";
    const SetupMessage* lastRead = nullptr;
    for (const Message& message : read) {
        const auto* setup = std::get_if<SetupMessage>(&message);
        if (!setup) continue;
        if (!IsSentNameAsFarAsItWent(setup->playerName, sent)) {
            return "the name '" + setup->playerName + "' was never sent";
        }
        lastRead = setup;
    }
    const SetupMessage* lastSent = nullptr;
    for (const Sent& one : sent) {
        if (const auto* setup = std::get_if<SetupMessage>(&one.message)) lastSent = setup;
    }
    if (!lastRead || *lastRead != *lastSent) return "the last name read is not the last one sent";
    return "";
}

// Checks that the conversation comes out as the game needs it, for every cut of the stream into
// two deliveries, including an empty first or last one.
TEST(MessageReader, EveryCutIntoTwoDeliveriesGivesTheSameMessages) {
    const std::string stream = Joined(Conversation);
    const std::string_view view = stream;
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        EXPECT_EQ(FaultInReading(Conversation, {view.substr(0, cut), view.substr(cut)}), "")
            << "cut at " << cut << ": \"" << view.substr(0, cut) << "\" | \"" << view.substr(cut)
            << "\"";
    }
}

// Checks that the conversation comes out as the game needs it, for many random cuttings into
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
        const std::string fault = FaultInReading(Conversation, deliveries);
        EXPECT_EQ(fault, "") << "round " << round;
        if (!fault.empty()) break;
    }
}

// Checks that with one message per delivery every message comes out at once, so that nothing
// waits for the close, and that the reader keeps nothing after a MOVE, a STATE or an END.
TEST(MessageReader, OneMessagePerDeliveryComesOutAtOnce) {
    MessageReader reader;
    for (const Sent& sent : Conversation) {
        EXPECT_EQ(ReadMessages(reader, sent.text), Messages{sent.message})
            << "delivery " << sent.text;
        if (!std::holds_alternative<SetupMessage>(sent.message)) {
            EXPECT_EQ(reader.unfinished, "") << "after " << sent.text;
        }
    }
    EXPECT_EQ(FinishReading(reader), std::nullopt);
}

// The client's game fed through a reader, one delivery at a time, as the link feeds it.
class DeliveriesToTheClient : public ::testing::Test {
  protected:
    GameSettings settings;
    RecordingPorts ports;
    Game game{settings, ports.Ports()};
    MessageReader reader;

    void SetUp() override {
        settings.PlayerName = "Bob";
        game.phase = GamePhase::Playing;
    }

    void Deliver(std::string_view delivery) {
        for (const Message& message : ReadMessages(reader, delivery)) {
            HandleMessage(game, message);
        }
    }
};

// Checks that a SETUP with nothing after it names the opponent at once, without waiting for a
// message or the close to follow it.
TEST_F(DeliveriesToTheClient, SetupAloneInADeliveryAppliesAtOnce) {
    Deliver("SETUP_#_Ann");

    EXPECT_EQ(settings.OpponentName, "Ann");
    EXPECT_EQ(ports.captions, std::vector<std::string>{"Ann VS Bob"});
}

// Checks that a name that the next delivery goes on with replaces the one shown, and that the
// message that ends it does not show it a third time.
TEST_F(DeliveriesToTheClient, NameContinuedInTheNextDeliveryReplacesTheShortOne) {
    Deliver("SETUP_#_An");
    Deliver("ne");
    Deliver("MOVE_#_Anne_#_72_#_102_#_152_#_True");

    EXPECT_EQ(settings.OpponentName, "Anne");
    EXPECT_EQ(ports.captions, (std::vector<std::string>{"An VS Bob", "Anne VS Bob"}));
    EXPECT_EQ(game.record.TheirPaddleTop, 72);
}

// Checks that a name cut inside the kind word of the next message is put right once that
// message has come.
TEST_F(DeliveriesToTheClient, KindWordCutAfterTheNameIsNotLeftInTheName) {
    Deliver("SETUP_#_AnnMO");
    Deliver("VE_#_Ann_#_72_#_102_#_152_#_True");

    EXPECT_EQ(settings.OpponentName, "Ann");
    EXPECT_EQ(ports.captions.back(), "Ann VS Bob");
    EXPECT_EQ(game.record.TheirPaddleTop, 72);
}

// Checks that an END followed by text that never becomes a message says goodbye at once, and
// that what follows it changes nothing.
TEST_F(DeliveriesToTheClient, EndFollowedByJunkAppliesAtOnce) {
    Deliver("END_#_Annjunk MOV");

    EXPECT_EQ(ports.messageBoxes,
              std::vector<std::string>{"Bixo for network|Spelet avslutades av din motspelare."});
    Deliver("E junk");
    EXPECT_EQ(FinishReading(reader), std::nullopt);
    EXPECT_EQ(ports.messageBoxes.size(), 1u);
}

// Checks that once a delivery ends in a whole MOVE the reader holds nothing, so that text in the
// next delivery does not go on with the name of the SETUP before it.
TEST_F(DeliveriesToTheClient, DeliveryEndingInAWholeMoveLeavesTheReaderEmpty) {
    Deliver("SETUP_#_An");
    Deliver("nMOVE_#_Ann_#_72_#_102_#_152_#_True");

    EXPECT_EQ(reader.unfinished, "");
    EXPECT_EQ(reader.setupHandedOut, 0u);
    Deliver("ne");
    EXPECT_EQ(FinishReading(reader), std::nullopt);
    EXPECT_EQ(settings.OpponentName, "Ann");
    EXPECT_EQ(ports.captions, (std::vector<std::string>{"An VS Bob", "Ann VS Bob"}));
}

struct SetupsInOneDeliveryCase {
    const char* what;
    std::string delivery;
    Messages expected;
};

// Checks that of the SETUPs that one delivery completes only the last comes out, and that the
// other messages keep their order around it.
TEST(MessageReader, OnlyTheLastSetupOfADeliveryComesOut) {
    std::string flood;
    for (int i = 0; i < 10000; ++i) flood += "SETUP_#_Ann" + std::to_string(i);
    const SetupsInOneDeliveryCase cases[] = {
        {"two", "SETUP_#_AnnSETUP_#_Cid", {SetupMessage{"Cid"}}},
        {"among others",
         "SETUP_#_AnnMOVE_#_Ann_#_1_#_2_#_3_#_TrueSETUP_#_CidSTATE_#_YOUWONSETUP_#_Dee"
         "MOVE_#_Dee_#_4_#_5_#_6_#_True",
         {MoveMessage{1, 2, 3}, StateMessage{"YOUWON"}, SetupMessage{"Dee"}, MoveMessage{4, 5, 6}}},
        {"last one whole before an END",
         "SETUP_#_AnnSETUP_#_CidEND_#_Cid",
         {SetupMessage{"Cid"}, EndMessage{}}},
        {"a flood", flood, {SetupMessage{"Ann9999"}}},
    };
    for (const SetupsInOneDeliveryCase& c : cases) {
        MessageReader reader;
        EXPECT_EQ(ReadMessages(reader, c.delivery), c.expected) << c.what;
    }
}

// Checks that a flood of SETUPs in one delivery sets the caption once, not once for each.
TEST_F(DeliveriesToTheClient, FloodOfSetupsSetsTheCaptionOnce) {
    std::string flood;
    for (int i = 0; i < 100000; ++i) flood += "SETUP_#_Ann";
    Deliver(flood + "SETUP_#_Cid");

    EXPECT_EQ(ports.captions, std::vector<std::string>{"Cid VS Bob"});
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

struct LatestCase {
    const char* what;
    std::vector<std::string> deliveries;
    Messages expected;
};

// Checks that reading for the game leaves out each MOVE that the next one in the same delivery
// replaces, and the SETUPs that the next one replaces, and keeps everything else in its order.
TEST(MessageReader, ReadingTheLatestLeavesOutOnlyWhatTheNextReplaces) {
    std::string moveFlood;
    for (int i = 0; i < 10000; ++i) {
        moveFlood += "MOVE_#_Bob_#_" + std::to_string(i) + "_#_1_#_2_#_True";
    }
    const LatestCase cases[] = {
        {"a row of MOVEs",
         {"MOVE_#_Bob_#_1_#_2_#_3_#_TrueMOVE_#_Bob_#_4_#_5_#_6_#_TrueMOVE_#_Bob_#_7_#_8_#_9_#_"
          "True"},
         {MoveMessage{7, 8, 9}}},
        {"a point between",
         {"MOVE_#_Bob_#_1_#_2_#_3_#_TrueSTATE_#_YOUWONMOVE_#_Bob_#_4_#_5_#_6_#_True"
          "MOVE_#_Bob_#_7_#_8_#_9_#_True"},
         {MoveMessage{1, 2, 3}, StateMessage{"YOUWON"}, MoveMessage{7, 8, 9}}},
        {"a name between",
         {"MOVE_#_Bob_#_1_#_2_#_3_#_TrueSETUP_#_AnnSETUP_#_CidMOVE_#_Bob_#_4_#_5_#_6_#_True"
          "MOVE_#_Bob_#_7_#_8_#_9_#_TrueEND_#_Bob"},
         {MoveMessage{1, 2, 3}, SetupMessage{"Cid"}, MoveMessage{7, 8, 9}, EndMessage{}}},
        {"a row over two deliveries",
         {"MOVE_#_Bob_#_1_#_2_#_3_#_TrueMOVE_#_Bob_#_4_#_5_#_6_#_TrueMOVE_#_Bob_#_7_#_8",
          "_#_9_#_TrueMOVE_#_Bob_#_10_#_11_#_12_#_True"},
         {MoveMessage{4, 5, 6}, MoveMessage{10, 11, 12}}},
        {"a flood", {moveFlood}, {MoveMessage{9999, 1, 2}}},
    };
    for (const LatestCase& c : cases) {
        MessageReader reader;
        Messages got;
        for (const std::string& delivery : c.deliveries) {
            for (Message& message : ReadLatestMessages(reader, delivery)) got.push_back(message);
        }
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(reader.unfinished, "") << c.what;
    }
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
    Messages expected;  // from the delivery and the close together
};

// Checks that a SETUP or an END at the end of the stream comes out once, before the close, that
// a MOVE or a STATE cut short by the close is dropped, and that the close empties the reader.
TEST(MessageReader, CloseAddsNoSecondNameAndDropsACutMessage) {
    const CloseCase cases[] = {
        {"SETUP_#_Ann", {SetupMessage{"Ann"}}},
        {"END_#_Ann", {EndMessage{}}},
        {"END_#_", {EndMessage{}}},
        {"MOVE_#_", {}},
        {"MOVE_#_Bob", {}},
        {"MOVE_#_Bob_#_72", {}},
        {"MOVE_#_Bob_#_72_#_-1", {}},
        {"MOVE_#_Bob_#_72_#_1_#_2_#_", {}},
        {"MOVE_#_Bob_#_72_#_1_#_2_#_Fal", {}},
        {"MOVE_#_Ann_#_72_#_1_#_2_#_Tru", {}},
        {"STATE_#_", {}},
        {"STATE_#_YOU", {}},
        {"STATE_#_YOULOS", {}},
        {"SETUP_#", {}},
        {"SETU", {}},
        {"SETUP_#_AnnMOVE_#_Bob_#_7", {SetupMessage{"Ann"}}},
    };
    for (const CloseCase& c : cases) {
        MessageReader reader;
        EXPECT_EQ(ReadAll({c.stream}), c.expected) << "stream \"" << c.stream << "\"";
        ReadMessages(reader, c.stream);
        FinishReading(reader);
        EXPECT_EQ(reader.unfinished, "");
        EXPECT_EQ(reader.setupHandedOut, 0u);
    }
}

// Checks that a character of a name that the end of a delivery cuts in two is left off until
// the rest of it arrives, rather than shown as Latin-1, and that the close gives the name as it
// stands.
TEST(MessageReader, NameCutInsideACharacterWaitsForTheRestOfIt) {
    const std::string_view stream = "SETUP_#_Zo\u00eb\U0001F3D3";
    const std::size_t end = stream.size();
    MessageReader reader;

    EXPECT_EQ(ReadMessages(reader, stream.substr(0, end - 5)), Messages{SetupMessage{"Zo"}});
    EXPECT_EQ(ReadMessages(reader, stream.substr(end - 5, 3)), Messages{SetupMessage{"Zo\u00eb"}});
    EXPECT_EQ(ReadMessages(reader, stream.substr(end - 2)),
              Messages{SetupMessage{"Zo\u00eb\U0001F3D3"}});
    EXPECT_EQ(ReadMessages(reader, "SETUP_#_Zo\xc3"), Messages{SetupMessage{"Zo"}});
    EXPECT_EQ(FinishReading(reader), Message{SetupMessage{"Zo\u00c3"}});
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
         {OneMoveRead, SetupMessage{"\u00c5sa"}}},
        {"SETUP_#_\xc3\x85saMOVE_#_\xe9_#_1_#_2_#_3_#_TrueSETUP_#_\xc5sa",
         {OneMoveRead, SetupMessage{"\u00c5sa"}}},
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
// never makes the reader hold more than its bound, that nothing but the endless name itself
// comes out of it, and that a message sent afterwards is read.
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
        const std::string_view name = view.substr(SetupKind.size() + FieldSeparator.size());
        for (const std::size_t pieceSize : {stream.size(), std::size_t{1000}, std::size_t{1}}) {
            SCOPED_TRACE(::testing::Message() << flood.what << " in pieces of " << pieceSize);
            MessageReader reader;
            Messages read;
            // Stops at the first delivery past the bound: an unbounded reader would also take
            // ever longer over the rest.
            for (std::size_t at = 0; at < view.size(); at += pieceSize) {
                for (Message& message : ReadMessages(reader, view.substr(at, pieceSize))) {
                    read.push_back(message);
                }
                ASSERT_LE(reader.unfinished.size(), MaxUnfinishedBytes) << "after byte " << at;
            }
            // The endless name shows as far as it has come while the reader still holds it.
            for (const Message& message : read) {
                const auto* setup = std::get_if<SetupMessage>(&message);
                ASSERT_TRUE(setup && flood.start == "SETUP_#_" &&
                            name.starts_with(setup->playerName));
            }

            EXPECT_EQ(ReadMessages(reader, OneMove), Messages{OneMoveRead});
        }
    }
}

// Checks that a SETUP whose name runs far past the bound still comes out, with the first bytes of
// the name, as many as the bound holds and cut at a whole character, and that the message after
// it is read, whether it all comes in one delivery or in pieces; the rest of the name is dropped.
TEST(MessageReader, OverlongNameIsShortenedNotDropped) {
    const std::size_t boundOfName = MaxUnfinishedBytes - std::string_view("SETUP_#_").size();
    for (const std::string_view letter : {std::string_view("n"), std::string_view("\xc3\x85")}) {
        // An odd start, so that the bound may fall inside a two-byte character.
        std::string name = "a";
        while (name.size() < 10'000) name += letter;
        const std::string stream = "SETUP_#_" + name + OneMove;
        for (const std::size_t pieceSize : {stream.size(), std::size_t{1000}, std::size_t{7}}) {
            SCOPED_TRACE(::testing::Message()
                         << letter.size() << "-byte letters in pieces of " << pieceSize);
            std::vector<std::string_view> deliveries;
            for (std::size_t at = 0; at < stream.size(); at += pieceSize) {
                deliveries.push_back(std::string_view(stream).substr(at, pieceSize));
            }
            const Messages read = ReadAll(deliveries);
            ASSERT_GE(read.size(), 2u);
            EXPECT_EQ(read.back(), OneMoveRead);
            const auto* last = std::get_if<SetupMessage>(&read[read.size() - 2]);
            ASSERT_NE(last, nullptr) << "the SETUP before the MOVE";
            EXPECT_TRUE(name.starts_with(last->playerName));
            EXPECT_GE(last->playerName.size(), boundOfName - 1);
            EXPECT_LE(last->playerName.size(), boundOfName);
            for (std::size_t i = 0; i + 1 < read.size(); ++i) {
                const auto* setup = std::get_if<SetupMessage>(&read[i]);
                ASSERT_TRUE(setup && name.starts_with(setup->playerName)) << "message " << i;
            }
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
    Game game{settings, ports.Ports()};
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
