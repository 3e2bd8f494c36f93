// SPDX-License-Identifier: MIT
// The ways in that a waiting host started, as the game lets go of them: the beacon on this
// network, the port on the router and the address on the relay, owned beside the game.
#pragma once

class LanBeaconSender;
class RouterPort;
class TurnRelay;

class HostReach {
  public:
    // The router is there only when the player asked for the port to be opened, the relay only
    // when one is named and chosen.
    HostReach(LanBeaconSender& beacon, RouterPort* router, TurnRelay* relay);

    void StopAnnouncing();
    // The router's mapping lasts only as long as the game.
    void LetGoOfRouterPort();
    // The relay's address is given back once the link is closed.
    void LetGoOfRelay();

  private:
    LanBeaconSender& beacon_;
    RouterPort* const router_;
    TurnRelay* const relay_;
};
