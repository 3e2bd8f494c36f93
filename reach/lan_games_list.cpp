// SPDX-License-Identifier: MIT
// Keeping the games list to its rules: each entry under its own address, a few per address, and
// room for a machine not heard yet when the list is full.
#include "reach/lan_games_list.h"

#include <algorithm>

#include "reach/reach_log.h"

namespace {

std::size_t EntriesOf(const LanGamesList& list, const QHostAddress& sender) {
    return static_cast<std::size_t>(
        std::count_if(list.heard.begin(), list.heard.end(),
                      [&](const HeardLanGame& h) { return h.game.address == sender; }));
}

// In a full list, a sender that holds fewer entries than the one holding the most takes the place
// of that one's oldest entry; where all hold as many, the games listed first stay.
bool MakeRoomFor(LanGamesList& list, const QHostAddress& sender) {
    const std::size_t own = EntriesOf(list, sender);
    auto oldestOfMost = list.heard.end();
    std::size_t most = 0;
    for (auto h = list.heard.begin(); h != list.heard.end(); ++h) {
        const std::size_t held = EntriesOf(list, h->game.address);
        if (held > most) {
            most = held;
            oldestOfMost = h;
        }
    }
    if (most <= own + 1) return false;
    list.heard.erase(oldestOfMost);
    return true;
}

bool TakeAnnouncement(LanGamesList& list, const LanBeacon& beacon, const QHostAddress& sender,
                      std::int64_t nowMs) {
    const QString name = QString::fromStdString(beacon.name);
    const auto same =
        std::find_if(list.heard.begin(), list.heard.end(), [&](const HeardLanGame& h) {
            return h.game.instance == beacon.instance && h.game.port == beacon.port &&
                   h.game.name == name;
        });
    if (same != list.heard.end()) {
        if (same->game.address == sender) same->lastHeardMs = nowMs;
        return false;
    }
    if (EntriesOf(list, sender) >= MostLanGamesPerAddress) {
        qCDebug(lcReach) << "games list: refused one more game from" << sender.toString()
                         << "which already has" << MostLanGamesPerAddress;
        return false;
    }
    if (list.heard.size() >= MostLanGames && !MakeRoomFor(list, sender)) {
        qCDebug(lcReach) << "games list: full; a game from" << sender.toString() << "refused";
        return false;
    }
    list.heard.push_back({.game = {.entry = ++list.lastEntry,
                                   .instance = beacon.instance,
                                   .name = name,
                                   .address = sender,
                                   .port = beacon.port},
                          .lastHeardMs = nowMs});
    return true;
}

}  // namespace

bool TakeLanBeacon(LanGamesList& list, const LanBeacon& beacon, const QHostAddress& sender,
                   std::int64_t nowMs, std::int64_t forgetAfterMs) {
    if (sender.isNull()) return false;
    // A game whose address went quiet goes first, so that its other addresses may list it again.
    const bool forgot = ForgetSilentLanGames(list, nowMs, forgetAfterMs);
    if (beacon.kind == LanBeaconKind::Goodbye) {
        const auto gone = std::erase_if(list.heard, [&](const HeardLanGame& h) {
            return h.game.instance == beacon.instance && h.game.address == sender;
        });
        return forgot || gone > 0;
    }
    return TakeAnnouncement(list, beacon, sender, nowMs) || forgot;
}

bool ForgetSilentLanGames(LanGamesList& list, std::int64_t nowMs, std::int64_t forgetAfterMs) {
    return std::erase_if(list.heard, [&](const HeardLanGame& h) {
               return nowMs - h.lastHeardMs > forgetAfterMs;
           }) > 0;
}

std::vector<LanGame> ListedLanGames(const LanGamesList& list) {
    std::vector<LanGame> games;
    games.reserve(list.heard.size());
    for (const HeardLanGame& h : list.heard) games.push_back(h.game);
    return games;
}
