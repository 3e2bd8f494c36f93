// SPDX-License-Identifier: MIT
// The host's beacon, router port and relay stopped.
#include "ui/host_reach.h"

#include "reach/lan/lan_beacon_sender.h"
#include "reach/router/router_port.h"
#include "reach/relay/turn_relay.h"

HostReach::HostReach(LanBeaconSender& beacon, RouterPort* router, TurnRelay* relay)
    : beacon_(beacon), router_(router), relay_(relay) {}

void HostReach::StopAnnouncing() { beacon_.Stop(); }

void HostReach::LetGoOfRouterPort() {
    if (router_) router_->LetGo();
}

void HostReach::LetGoOfRelay() {
    if (relay_) relay_->Release();
}
