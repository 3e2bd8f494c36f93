// SPDX-License-Identifier: MIT
// One game's parts made and joined.
#include "app/game_parts.h"

#include "app/pointer_choice.h"

#include <utility>

#include "protocol/readable_name.h"
#include "reach/offered_addresses.h"
#include "reach/relay/relay_way_in.h"

namespace {

GamePorts Watched(const PortsWatch& watch, GamePorts served) {
    return watch ? watch(served) : served;
}

}  // namespace

GameParts::GameParts(GameSettings& settings, const SessionTimeouts& timeouts, ReachChoices reach,
                     const PortsWatch& watch, std::shared_ptr<const RelayAccount> relay)
    : link_(timeouts.link),
      router_(reach.openRouterPort ? std::make_unique<RouterPort>() : nullptr),
      relay_(reach.joinThroughRelay && relay ? std::make_unique<TurnRelay>(std::move(relay))
                                             : nullptr),
      pointer_(MakePointerSource(window_)),
      keys_(window_),
      places_(window_),
      reach_(beacon_, router_.get(), relay_.get()),
      view_(window_, ways_),
      linkPort_(link_),
      windowPort_(window_),
      programPort_(link_, timer_, window_, reach_),
      session_(settings, Watched(watch, {linkPort_, windowPort_, programPort_}),
               timeouts.peerSilenceMs,
               {.link = link_,
                .timer = timer_,
                .pointer = *pointer_,
                .keys = keys_,
                .window = window_,
                .reach = reach_,
                .ways = ways_,
                .view = view_,
                .messages = windowPort_,
                .program = programPort_}),
      settings_(settings),
      choices_(reach) {
    // A joiner through the relay is on the same trial as one that the listener accepts.
    if (relay_) connect(relay_.get(), &TurnRelay::visitorBound, &link_, &SocketControl::TakeVisitor);
    connect(&linkPort_, &LinkAdapter::listenAsked, this, &GameParts::WaitOn);
    connect(&linkPort_, &LinkAdapter::listening, this, &GameParts::StartWaysIn);
    // The waiting field tells of the beacon only while it really goes out on some interface.
    connect(&beacon_, &LanBeaconSender::heardChanged, this,
            [this] { ways_.Found(beacon_.WayInFound()); });
    if (router_) {
        connect(router_.get(), &RouterPort::answered, this, [this](const RouterAnswer& answer) {
            ways_.Found(WayInOf(answer, router_->LanAddressUsed()));
        });
    }
    if (relay_) {
        connect(relay_.get(), &TurnRelay::allocated, this,
                [this](const QString& address, std::uint16_t port) {
                    ways_.Found(RelayWayIn(address, port));
                });
        connect(relay_.get(), &TurnRelay::failed, this,
                [this](RelayFailure failure) { ways_.Found(RelayWayIn(failure)); });
    }
    connect(&programPort_, &ProgramAdapter::ended, this, &GameParts::ended);
    connect(&programPort_, &ProgramAdapter::setupWanted, this, &GameParts::setupWanted);
}

void GameParts::Start() {
    places_.PlaceBesideOtherCopies();
    session_.Start();
}

void GameParts::WaitOn(std::uint16_t port) {
    const OfferedAddresses offered = AddressesForOthers(MachineAddresses());
    ways_.WaitOn(port, WaysInOf(offered, port));
    addressToLetIn_ = AddressToLetIn(offered);
}

void GameParts::StartWaysIn(std::uint16_t port) {
    if (router_) {
        ways_.Found({.kind = WayIn::Kind::RouterIpv4, .reason = WayIn::Reason::Asking});
        router_->Open(port, addressToLetIn_.isNull() ? QString() : addressToLetIn_.toString());
    }
    if (relay_) {
        ways_.Found({.kind = WayIn::Kind::Relay, .reason = WayIn::Reason::Asking});
        relay_->Allocate();
    }
    if (choices_.announceOnNetwork) beacon_.Start(port, ReadableName(settings_.PlayerName));
}
