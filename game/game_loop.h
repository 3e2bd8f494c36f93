// SPDX-License-Identifier: MIT
// The game loop, run by events: the game window calls these as things happen, and after each it
// waits until the time that RunPass gave before it calls RunPass again. Between those times
// nothing in the game is due, so no pass is missed by waiting.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/listen_error.h"
#include "game/game.h"
#include "play/paddles.h"

constexpr std::int32_t InitialBallSpeed = 2;

// The paddle keys count at most this long between two reads: a few ticks, so that a late tick
// keeps the steady speed, while a key held through the pause after a point, when no tick reads
// it, does not jump the paddle by the whole pause once play goes on.
constexpr Millis LongestKeyStepMs = 25;

// Starts the game when its window opens: the scores and directions, the window, then the link in
// the chosen role.
void RunGame(Game& game);

// Server: a connection came in and is on trial; the server introduces itself at once, without
// waiting, but goes on waiting for a client.
void OnConnectionOnTrial(Game& game);

// Server: the connection on trial has sent its first message, so it is the one client, and the
// game starts. That message is applied next.
void OnClientArrived(Game& game, Millis now);

// Server: the connection on trial left or stayed silent; the server waits for the next.
void OnTrialEnded(Game& game);

// Client: the connection is up and the game starts.
void OnConnected(Game& game, Millis now);

// Client: the connection attempt failed for the reason given; the player is told, then the
// program ends.
void OnConnectFailed(Game& game, std::string_view reason);

// Server: listening failed; the player is told why, then the setup window comes back so that
// another port can be tried.
void OnListenFailed(Game& game, ListenError error, std::string_view detail);

// The other side closed or broke the link without saying goodbye: the player is told, then
// the program ends.
void OnLinkLost(Game& game);

// The player's pointer is at height y over the field: the own paddle follows it, until the game
// has ended.
void OnPointerMoved(Game& game, float y);

// The player's paddle keys, read at time now, are held this way, or no longer held: the own
// paddle moves at the steady speed for the time since they were last read, through the same
// update as the pointer's, until the game has ended. A pointer's move in between is where the
// keys go on from.
void OnPaddleKeys(Game& game, KeyDirection held, Millis now);

// Something arrived from the other player at time now, which shows that it is still there.
void OnDataArrived(Game& game, Millis now);

// Server: the link was looked at, at time now: the other side has acknowledged this many bytes
// of what was sent, and some of what was sent waits for its acknowledgement, or not. While the
// acknowledgements have not moved on for longer than FlowStallMs, as while nothing has arrived
// for that long, the ball waits where it is; the paddles and the MOVEs go on.
void OnSendingChecked(Game& game, Millis now, std::uint64_t bytesAcknowledged,
                      bool awaitingAcknowledgement);

// One pass of the loop at time now: a tick if one is due (on the server the ball moves in it
// only while the link flows both ways), the end of a point pause if it is due, the speed step
// if it is due and the ball is not waiting, and the end of the game if the other player has
// been silent for too long. Gives the time at which the next pass falls due, or nothing while
// the game is not running.
std::optional<Millis> RunPass(Game& game, Millis now);

// The game window's close request: before the link is up it ends the program at once; during a
// game the first tick that can says goodbye, also after a point pause or a STATE.
void RequestClose(Game& game);

// The ball's speed after one more step up: SpeedFactor times faster, rounded; it stays at the
// largest 32-bit value once the next step would leave that range.
std::int32_t NextBallSpeed(std::int32_t speed);
