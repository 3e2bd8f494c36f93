// SPDX-License-Identifier: MIT
// The words of the windows that the players read: the setup window's controls and its error
// box, the game window's first caption, the host's waiting note and the clock's failure.
#pragma once

// The setup window.
constexpr char SetupTitle[] = "Setup";
constexpr char SetupErrorTitle[] = "Bixo setup error";
constexpr char CancelText[] = "Cancel";
constexpr char OkText[] = "Ok";
constexpr char SettingsText[] = "Settings";
constexpr char NameLabelText[] = "Name:";
constexpr char PortLabelText[] = "Port:";
constexpr char ServerLabelText[] = "Server:";
constexpr char ServerRoleText[] = "Server";
constexpr char ClientRoleText[] = "Client";
constexpr char AnnounceText[] = "Let players on this network find this game";
constexpr char OpenPortText[] = "Open the port on my router";
// Shown only when the command line names a relay.
constexpr char RelayText[] = "Let players on the internet join through the relay";

// The game window's caption until the link says how it stands.
constexpr char GameWindowFirstCaption[] = "Form1";

// The host's waiting note; %1: the port the game listens on.
constexpr char WaitingOnPortText[] = "Waiting on port %1";
constexpr char OthersCanConnectText[] = "Others can connect to:";
constexpr char OnlyThisNetworkText[] = "only this network's machines";
constexpr char OnlyThisMachineText[] = "only this machine: 127.0.0.1";
// One of this machine's addresses as Ctrl+C copies it; %1: the address, %2: the port.
constexpr char AddressAndPortText[] = "%1 port %2";
// What the field says for a few seconds after Ctrl+C, as the first line of its note.
constexpr char WaysInCopiedText[] = "The ways in are copied: paste them to the other player.";
constexpr char NoWayInToCopyText[] = "There is no address to copy yet.";

// What a screen reader reads of the field during a game: %1 and %3 the server's and the client's
// names, %2 and %4 their points.
constexpr char ScoresDescriptionText[] = "%1 %2, %3 %4";
// What a screen reader says as it happens, the scores after it: the other player has come to
// the host's game (%1 the client's name), the client is in the host's game (%1 the host's
// name), a player won a point (%1 that player's name).
constexpr char ClientArrivedText[] = "%1 has joined.";
constexpr char JoinedHostText[] = "You joined %1's game.";
constexpr char PointWonText[] = "Point to %1.";

// The game's clock could not be set; the system's reason and a full stop follow.
constexpr char ClockFailedText[] = "The game's clock could not be set: ";
