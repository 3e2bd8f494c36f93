// SPDX-License-Identifier: MIT
// One game's parts made and joined.
#include "app/game_parts.h"

#include "app/pointer_choice.h"

namespace {

GamePorts Watched(const PortsWatch& watch, GamePorts served) {
    return watch ? watch(served) : served;
}

}  // namespace

GameParts::GameParts(GameSettings& settings, const SessionTimeouts& timeouts, ReachChoices reach,
                     const PortsWatch& watch)
    : link_(timeouts.link),
      router_(reach.openRouterPort ? std::make_unique<RouterPort>() : nullptr),
      pointer_(MakePointerSource(window_)),
      reach_(reach, beacon_, router_.get(), window_),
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
    connect(&programPort_, &ProgramAdapter::ended, this, &GameParts::ended);
    connect(&programPort_, &ProgramAdapter::setupWanted, this, &GameParts::setupWanted);
}

void GameParts::Start() { session_.Start(); }
