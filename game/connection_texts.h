// SPDX-License-Identifier: MIT
// The captions and message boxes with which the game tells the player how the link stands.
#pragma once

#include <string_view>

constexpr std::string_view ListeningCaption = "Listening for client";
// Under the box that says why the server could not listen: no game waits for a client then.
constexpr std::string_view NotListeningCaption = "Bixo for network";
constexpr std::string_view ConnectingCaption = "Connecting to host...";
constexpr std::string_view ConnectedCaptionPrefix = "Connected to ";

constexpr std::string_view ConnectionTitle = "Bixo Network Connection";
constexpr std::string_view ConnectFailedText = "Failed to connect to host.";

// The title of the message boxes that tell the player why the game has ended.
constexpr std::string_view GameEndTitle = "Bixo for network";
constexpr std::string_view LinkLostText = "The connection to the other player was lost.";
constexpr std::string_view FarewellText = "Spelet avslutades av din motspelare.";

// Both captions read the server player's name, this, the client player's name.
constexpr std::string_view VersusText = " VS ";

// Why the server could not listen: the port and ": " follow the first words, then one reason.
constexpr std::string_view ListenFailedText = "The game could not listen on port ";
constexpr std::string_view PortInUseText =
    "another program is already using it. Choose another port.";
constexpr std::string_view LowPortText =
    "a port below 1024 needs administrator rights. A port from 1024 up works without them.";
constexpr std::string_view ListenRefusedText = "the system does not allow it. Choose another port.";
