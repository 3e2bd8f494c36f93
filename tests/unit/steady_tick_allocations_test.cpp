// SPDX-License-Identifier: MIT
// A game in play allocates nothing at its ticks: a server and a client wired back to back through
// the stream reader, each tick's MOVE built, sent, read and applied, with the pointers moving.
// This executable replaces operator new to count every allocation that the game's code makes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/timing.h"
#include "game/game_loop.h"
#include "game/handle_message.h"
#include "protocol/message_reader.h"
#include "tests/support/silent_ports.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* Allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

constexpr Millis StartTime = 7'000;
// Long enough for the ball to cross the field many times and for points to be scored.
constexpr Millis CountedMs = 20'000;
// The first ticks fill the buffers that play keeps; they are not counted.
constexpr Millis WarmUpMs = 1'000;

// Keeps what the game sends in one text whose room lasts from tick to tick, as the link does.
class WiredPorts : public SilentPorts {
  public:
    std::string outbox;
    void SendIfConnected(std::string_view text) override { outbox += text; }
    void SendMoveIfRoom(std::string_view text) override { outbox += text; }
};

struct Side {
    GameSettings settings;
    WiredPorts ports;
    Game game{settings, ports.Ports()};
    MessageReader reader;
    std::vector<Message> messages;
    std::optional<Millis> due;
};

void Deliver(Side& from, Side& to, Millis now) {
    if (from.ports.outbox.empty()) return;
    OnDataArrived(to.game, now);
    ReadLatestMessages(to.reader, from.ports.outbox, to.messages);
    from.ports.outbox.clear();
    for (const Message& message : to.messages) HandleMessage(to.game, message);
}

struct Counted {
    long allocations = 0;
    long ticks = 0;
};

// Plays from the start for `until` milliseconds, one pass a millisecond on each side, and counts
// the allocations of the passes from `from` on; the pointers move at every other millisecond, or
// stay put.
Counted Play(Side& server, Side& client, Millis from, Millis until, bool pointersMove) {
    Counted counted;
    for (Millis now = StartTime; now < StartTime + until; ++now) {
        const bool counts = now >= StartTime + from;
        if (pointersMove && now % 2 == 0) {
            OnPointerMoved(server.game, static_cast<float>((now / 2) % 200));
            OnPointerMoved(client.game, static_cast<float>((now / 3) % 200));
        }
        counting = counts;
        for (Side* side : {&server, &client}) {
            if (side->due && *side->due <= now) {
                if (counts && side == &server) ++counted.ticks;
                side->due = RunPass(side->game, now);
            }
        }
        Deliver(server, client, now);
        Deliver(client, server, now);
        counting = false;
    }
    counted.allocations = allocations.exchange(0);
    return counted;
}

class SteadyTick : public ::testing::TestWithParam<bool> {
  protected:
    Side server;
    Side client;

    void SetUp() override {
        server.settings.IsServer = true;
        server.settings.PlayerName = "Ann";
        client.settings.PlayerName = "Bob";
        client.settings.ServerHost = "localhost";
        RunGame(server.game);
        RunGame(client.game);
        OnConnected(client.game, StartTime);
        OnConnectionOnTrial(server.game);
        OnClientArrived(server.game, StartTime);
        server.due = StartTime;
        client.due = StartTime;
    }
};

TEST_P(SteadyTick, AllocatesNothingOnEitherSide) {
    const Counted counted = Play(server, client, WarmUpMs, WarmUpMs + CountedMs, GetParam());
    // A tick every 6 ms, less the half-second pauses after the points, which are many.
    ASSERT_GT(counted.ticks, CountedMs / 4 / (TickMs + 1)) << "the game did not play";
    EXPECT_EQ(counted.allocations, 0) << "over " << counted.ticks << " ticks";
}

INSTANTIATE_TEST_SUITE_P(Pointers, SteadyTick, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Moving" : "Parked"; });

}  // namespace
