// SPDX-License-Identifier: MIT
// An outside world that takes every request of the game and does nothing with it, for runs that
// only watch the game's own state: the fuzz target and the benchmarks.
#pragma once

#include "game/game_ports.h"

class SilentPorts : public LinkPort, public WindowPort, public ProgramPort {
  public:
    GamePorts Ports() { return {*this, *this, *this}; }

    void SendIfConnected(std::string_view) override {}
    void SendMoveIfRoom(std::string_view) override {}
    void CloseLink() override {}
    void StartListening(std::int32_t) override {}
    void ConnectToHost(std::string_view, std::int32_t) override {}
    void SetCaption(std::string_view) override {}
    void ShowGameWindow() override {}
    void ShowMessage(std::string_view, std::string_view, std::string_view) override {}
    void EndProgram() override {}
    void EndProgramAfterGoodbye() override {}
    void ReturnToSetup() override {}
};
