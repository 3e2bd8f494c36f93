// SPDX-License-Identifier: MIT
// One game as the game window holds it: the settings, the record, the playfield, and where the
// game loop stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/game_record.h"
#include "core/game_settings.h"
#include "core/playfield.h"
#include "core/timing.h"
#include "game/game_ports.h"

enum class GamePhase {
    Starting,
    WaitingForClient,  // server: listening, no client yet
    Connecting,        // client: the connection attempt is under way
    Playing,
    PointPause,      // the stand-still after a point; no tick and no speed step
    ShowingMessage,  // a message box that ends the game is open; nothing moves or is sent
    Ended,
};

// What follows when the player closes the message box of GamePhase::ShowingMessage.
enum class AfterMessage { EndProgram, ReturnToSetup };

struct Game {
    GameSettings& settings;
    GamePorts ports;
    GameRecord record{};
    Playfield field{};
    GamePhase phase = GamePhase::Starting;
    Millis tickTime = 0;
    Millis speedTime = 0;
    Millis pauseStart = 0;
    Millis lastHeard = 0;  // when anything last arrived from the other player
    // Server: how much of what it sent the other side has acknowledged, as last checked, and
    // when it was last seen to have everything or to have acknowledged more.
    std::uint64_t bytesAcknowledged = 0;
    std::optional<Millis> acknowledgedAt{};
    // Server: since when the ball has waited for the link to flow both ways again, while it does.
    std::optional<Millis> waitingSince{};
    // A game that hears nothing for this long has lost its link; a test may set it shorter.
    Millis peerSilenceMs = PeerSilenceMs;
    // The player asked to close. Kept apart from GameEvent, which the end of a point pause and a
    // STATE from the server overwrite, so that no close request is ever lost.
    bool closeRequested = false;
    AfterMessage afterMessage = AfterMessage::EndProgram;
    // While a paddle key is held: the own paddle's centre as the keys moved it, between whole
    // pixels, so that the steady speed does not round away, and when the keys were last read.
    struct KeyedPaddle {
        float centre;
        Millis readAt;
    };
    std::optional<KeyedPaddle> keyed{};
    // The MOVE of the last tick; its room is kept so that no tick allocates to build one.
    std::string moveMessage{};
};
