// SPDX-License-Identifier: MIT
// What one pass of the game loop and the reading of the other player's messages cost, on the
// pure code.
#include <benchmark/benchmark.h>

#include <string>

#include "game/game.h"
#include "game/game_loop.h"
#include "game/handle_message.h"
#include "protocol/message_reader.h"
#include "protocol/messages.h"
#include "tests/support/silent_ports.h"

namespace {

// One play tick on the server: the MOVE message, the ball's step and the paddles.
void ServerTick(benchmark::State& state) {
    GameSettings settings;
    settings.IsServer = true;
    settings.PlayerName = "Ann";
    SilentPorts ports;
    Game game{settings, ports.Ports()};
    RunGame(game);
    OnConnectionOnTrial(game);
    OnClientArrived(game, 0);
    // Paddles that cover the whole field keep the ball in play, so every pass is a play tick.
    for (Shape& paddle : game.field.paddle) paddle.Height = 10'000, paddle.Top = -5'000;
    game.record.MyPaddleTop = game.record.TheirPaddleTop = -5'000;
    Millis now = 0;
    for (auto _ : state) {
        now += TickMs + 1;
        OnDataArrived(game, now);
        benchmark::DoNotOptimize(RunPass(game, now));
    }
}
BENCHMARK(ServerTick);

// Reading a MOVE from the byte stream and applying it on the client.
void ReceiveMove(benchmark::State& state) {
    GameSettings settings;
    SilentPorts ports;
    Game game{settings, ports.Ports()};
    RunGame(game);
    OnConnected(game, 0);
    MessageReader reader;
    const std::string move = MakeMoveMessage("Ann", 72, 102, 152, true);
    for (auto _ : state) {
        for (const Message& message : ReadMessages(reader, move)) HandleMessage(game, message);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * move.size()));
}
BENCHMARK(ReceiveMove);

}  // namespace

BENCHMARK_MAIN();
