// SPDX-License-Identifier: MIT
// The running game's record, the codes of the event that the next tick handles, and the values
// of the ball's two directions.
#pragma once

#include <cstdint>

// What the next tick of the game loop handles.
enum class GameEventCode : std::int32_t {
    EventNone = 0,           // normal play
    EventServerPoint = 1,    // the client's paddle missed the ball
    EventClientPoint = 2,    // the server's paddle missed the ball
    EventPointReported = 3,  // the client was told of a point
    EventQuit = 4,           // the player asked to close the game window
};

// DirX: toward the client's paddle on the right (increasing x), or toward the server's on the left.
enum class DirectionX : std::int32_t { TowardServer = 0, TowardClient = 1 };
// DirY: down (increasing y) or up.
enum class DirectionY : std::int32_t { Up = 0, Down = 1 };

// Every field starts at zero or false; the game loop gives the starting values when it starts.
// MyScore and TheirScore count from this side's point of view.
struct GameRecord {
    bool Connected = false;
    bool ClientArrived = false;  // server only
    GameEventCode GameEvent = GameEventCode::EventNone;
    std::int32_t MyPaddleTop = 0;
    std::int32_t TheirPaddleTop = 0;
    std::int32_t RemoteBallLeft = 0;  // client only: where the server's last MOVE put the ball
    std::int32_t RemoteBallTop = 0;
    std::int32_t MyScore = 0;
    std::int32_t TheirScore = 0;
    DirectionX DirX = DirectionX::TowardServer;
    DirectionY DirY = DirectionY::Up;
    std::int32_t BallSpeed = 0;  // pixels per tick along each axis
};
