// The four messages that the two copies exchange, as text with fields joined by "_#_" and no
// terminator; every send carries exactly one message:
//
//   SETUP_#_<name>                                   each side, once the link is up
//   MOVE_#_<name>_#_<paddle top>_#_<ball top>_#_<ball left>_#_<True|False>
//                                                    each side, every play tick; the last field
//                                                    says whether the sender is the server
//   STATE_#_YOULOST | STATE_#_YOUWON                 server, after a point, seen from the client
//   END_#_<name>                                     the side whose player closes, twice
//
// Numbers are decimal whole numbers with a leading "-" when negative.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::string_view FieldSeparator = "_#_";

constexpr std::string_view SetupKind = "SETUP";
constexpr std::string_view MoveKind = "MOVE";
constexpr std::string_view StateKind = "STATE";
constexpr std::string_view EndKind = "END";

constexpr std::string_view ClientWonWord = "YOUWON";
constexpr std::string_view ClientLostWord = "YOULOST";
constexpr std::string_view ServerSenderWord = "True";
constexpr std::string_view ClientSenderWord = "False";

// What the server sends after a point, as seen from the client.
constexpr std::string_view ServerWonPointMessage = "STATE_#_YOULOST";
constexpr std::string_view ClientWonPointMessage = "STATE_#_YOUWON";

std::string MakeSetupMessage(std::string_view playerName);
std::string MakeMoveMessage(std::string_view playerName, std::int32_t paddleTop,
                            std::int32_t ballTop, std::int32_t ballLeft, bool isServer);
std::string MakeEndMessage(std::string_view playerName);
