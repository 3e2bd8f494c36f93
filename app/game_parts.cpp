// SPDX-License-Identifier: MIT
// One game's parts made and joined.
#include "app/game_parts.h"

#include "app/pointer_choice.h"

#include <utility>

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
      reach_(reach, beacon_, router_.get(), relay_.get(), window_),
      view_(window_, reach_),
      linkPort_(link_, reach_, settings),
      windowPort_(window_),
      programPort_(link_, timer_, window_, reach_),
      session_(settings, Watched(watch, {linkPort_, windowPort_, programPort_}),
               timeouts.peerSilenceMs,
               {.link = link_,
                .timer = timer_,
                .pointer = *pointer_,
                .window = window_,
                .reach = reach_,
                .view = view_,
                .messages = windowPort_,
                .program = programPort_}) {
    // A joiner through the relay is on the same trial as one that the listener accepts.
    if (relay_) connect(relay_.get(), &TurnRelay::visitorBound, &link_, &SocketControl::TakeVisitor);
    connect(&programPort_, &ProgramAdapter::ended, this, &GameParts::ended);
    connect(&programPort_, &ProgramAdapter::setupWanted, this, &GameParts::setupWanted);
}

void GameParts::Start() { session_.Start(); }
