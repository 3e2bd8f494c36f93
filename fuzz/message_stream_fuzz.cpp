// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes from the other player, cut into arbitrary deliveries, through the stream
// reader and HandleMessage on either side, and checks that the reader stays within its bound and
// that every message reaches the game as valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <variant>

#include "game/game.h"
#include "game/game_end.h"
#include "game/game_loop.h"
#include "game/handle_message.h"
#include "protocol/message_reader.h"
#include "protocol/wire_text.h"
#include "tests/support/silent_ports.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// The names and the outcome are the only texts that a message hands the game.
bool TextsAreUtf8(const Message& message) {
    if (const auto* setup = std::get_if<SetupMessage>(&message)) {
        return IsValidUtf8(setup->playerName);
    }
    if (const auto* state = std::get_if<StateMessage>(&message)) {
        return IsValidUtf8(state->outcome);
    }
    return true;
}

}  // namespace

// The first byte picks the side; after it, each delivery is a length byte and that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    GameSettings settings;
    settings.IsServer = (data[0] & 1) != 0;
    settings.PlayerName = "Ann";
    SilentPorts ports;
    Game game{settings, ports.Ports()};
    RunGame(game);
    if (settings.IsServer) {
        OnConnectionOnTrial(game);
        OnClientArrived(game, 0);
    } else {
        OnConnected(game, 0);
    }
    MessageReader reader;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    Millis now = 0;
    while (!rest.empty()) {
        const auto length =
            std::min<std::size_t>(static_cast<unsigned char>(rest[0]), rest.size() - 1);
        const std::string_view delivery = rest.substr(1, length);
        rest.remove_prefix(1 + length);
        for (const Message& message : ReadMessages(reader, delivery)) {
            Check(TextsAreUtf8(message));
            HandleMessage(game, message);
        }
        Check(reader.unfinished.size() <= MaxUnfinishedBytes);
        now += 6;
        RunPass(game, now);
    }
    if (const std::optional<Message> last = FinishReading(reader)) {
        Check(TextsAreUtf8(*last));
        HandleMessage(game, *last);
    }
    OnMessageClosed(game);
    return 0;
}
