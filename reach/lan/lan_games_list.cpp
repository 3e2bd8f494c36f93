// SPDX-License-Identifier: MIT
// Keeping the games list to its rules: each entry under its own address, a few per address, the
// entry heard least lately making room in a full list, one goodbye per instance and address, and
// the marks of alike entries.
#include "reach/lan/lan_games_list.h"

#include <algorithm>

#include "reach/reach_log.h"

namespace {

std::size_t EntriesOf(const LanGamesList& list, const QHostAddress& sender) {
    return static_cast<std::size_t>(
        std::count_if(list.heard.begin(), list.heard.end(),
                      [&](const HeardLanGame& h) { return h.game.address == sender; }));
}

// Of entries heard as lately, the one first heard goes.
void ForgetLeastLatelyHeard(LanGamesList& list) {
    const auto least = std::min_element(
        list.heard.begin(), list.heard.end(),
        [](const HeardLanGame& a, const HeardLanGame& b) { return a.lastHeardMs < b.lastHeardMs; });
    qCDebug(lcReach) << "games list: full; the game from" << least->game.address.toString()
                     << "heard least lately makes room";
    list.heard.erase(least);
}

bool TakeAnnouncement(LanGamesList& list, const LanBeacon& beacon, const QHostAddress& sender,
                      std::int64_t nowMs) {
    const QString name = QString::fromStdString(beacon.name);
    const auto same =
        std::find_if(list.heard.begin(), list.heard.end(), [&](const HeardLanGame& h) {
            return h.game.instance == beacon.instance && h.game.port == beacon.port &&
                   h.game.name == name && h.game.address == sender;
        });
    if (same != list.heard.end()) {
        same->lastHeardMs = nowMs;
        return false;
    }
    if (EntriesOf(list, sender) >= MostLanGamesPerAddress) {
        qCDebug(lcReach) << "games list: refused one more game from" << sender.toString()
                         << "which already has" << MostLanGamesPerAddress;
        return false;
    }
    if (list.heard.size() >= MostHeldLanGames) ForgetLeastLatelyHeard(list);
    list.heard.push_back({.game = {.entry = ++list.lastEntry,
                                   .instance = beacon.instance,
                                   .name = name,
                                   .address = sender,
                                   .port = beacon.port},
                          .lastHeardMs = nowMs});
    return true;
}

bool TakeGoodbye(LanGamesList& list, const LanBeacon& beacon, const QHostAddress& sender) {
    if (std::any_of(list.farewells.begin(), list.farewells.end(), [&](const LanFarewell& f) {
            return f.instance == beacon.instance && f.sender == sender;
        })) {
        return false;
    }
    // Kept even when it takes nothing away, as one heard before the game's first announcement
    // (a stranger's, sent before the window opened) would otherwise still have its turn after it.
    list.farewells.push_back({.instance = beacon.instance, .sender = sender});
    if (list.farewells.size() > MostLanFarewellsKept) list.farewells.pop_front();
    return std::erase_if(list.heard, [&](const HeardLanGame& h) {
               return h.game.instance == beacon.instance && h.game.address == sender;
           }) > 0;
}

}  // namespace

bool TakeLanBeacon(LanGamesList& list, const LanBeacon& beacon, const QHostAddress& sender,
                   std::int64_t nowMs, std::int64_t forgetAfterMs) {
    if (sender.isNull()) return false;
    // A game that went quiet goes first, so that it makes room before any other has to.
    const bool forgot = ForgetSilentLanGames(list, nowMs, forgetAfterMs);
    if (beacon.kind == LanBeaconKind::Goodbye) return TakeGoodbye(list, beacon, sender) || forgot;
    return TakeAnnouncement(list, beacon, sender, nowMs) || forgot;
}

bool ForgetSilentLanGames(LanGamesList& list, std::int64_t nowMs, std::int64_t forgetAfterMs) {
    return std::erase_if(list.heard, [&](const HeardLanGame& h) {
               return nowMs - h.lastHeardMs > forgetAfterMs;
           }) > 0;
}

std::vector<LanGame> ListedLanGames(const LanGamesList& list) {
    const std::size_t shown = std::min(list.heard.size(), MostShownLanGames);
    const auto first = list.heard.end() - static_cast<std::ptrdiff_t>(shown);
    std::vector<LanGame> games;
    games.reserve(shown);
    for (auto h = first; h != list.heard.end(); ++h) {
        LanGame game = h->game;
        game.alikeNumber = 0;
        game.alikeCount = 0;
        for (auto other = list.heard.begin(); other != list.heard.end(); ++other) {
            if (other->game.instance != game.instance) continue;
            ++game.alikeCount;
            if (other <= h) ++game.alikeNumber;
        }
        games.push_back(game);
    }
    return games;
}
