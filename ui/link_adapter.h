// SPDX-License-Identifier: MIT
// The game's link to the other player over the socket control; a host that starts listening
// also starts being found, as its player chose.
#pragma once

#include "game/game_ports.h"

class HostReach;
class SocketControl;
struct GameSettings;

class LinkAdapter : public LinkPort {
  public:
    LinkAdapter(SocketControl& link, HostReach& reach, const GameSettings& settings);

    void SendIfConnected(std::string_view text) override;
    void SendMoveIfRoom(std::string_view text) override;
    void CloseLink() override;
    void StartListening(std::int32_t port) override;
    void ConnectToHost(std::string_view host, std::int32_t port) override;

  private:
    SocketControl& link_;
    HostReach& reach_;
    const GameSettings& settings_;
};
