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

// The sender's addresses as the host names them: without the interface that the listener adds.
QHostAddress Unscoped(QHostAddress address) {
    address.setScopeId(QString());
    return address;
}

bool TakeNamedAddresses(LanGamesList& list, const LanBeacon& beacon, const QHostAddress& sender) {
    std::vector<QHostAddress> named;
    for (const std::string& text : beacon.addresses) {
        const QHostAddress address(QString::fromStdString(text));
        if (!address.isNull()) named.push_back(Unscoped(address));
    }
    bool changed = false;
    for (HeardLanGame& h : list.heard) {
        if (h.namedHeard || h.game.instance != beacon.instance || h.game.address != sender) {
            continue;
        }
        h.namedHeard = true;
        h.named = named;
        changed = true;
    }
    return changed;
}

bool Names(const HeardLanGame& h, const QHostAddress& address) {
    const QHostAddress unscoped = Unscoped(address);
    return std::find(h.named.begin(), h.named.end(), unscoped) != h.named.end();
}

// Two entries are one host's when they announce alike and each one's own addresses name the
// other's sender.
bool OneHost(const HeardLanGame& a, const HeardLanGame& b) {
    return a.game.instance == b.game.instance && a.game.port == b.game.port &&
           a.game.name == b.game.name && Names(a, b.game.address) && Names(b, a.game.address);
}

// Lower is what a player on another machine types more surely.
int TypedRank(const QHostAddress& address) {
    if (address.isLinkLocal()) return 2;
    return address.protocol() == QAbstractSocket::IPv4Protocol ? 0 : 1;
}

}  // namespace

bool TakeLanBeacon(LanGamesList& list, const LanBeacon& beacon, const QHostAddress& sender,
                   std::int64_t nowMs, std::int64_t forgetAfterMs) {
    if (sender.isNull()) return false;
    // A game that went quiet goes first, so that it makes room before any other has to.
    const bool forgot = ForgetSilentLanGames(list, nowMs, forgetAfterMs);
    if (beacon.kind == LanBeaconKind::Goodbye) return TakeGoodbye(list, beacon, sender) || forgot;
    if (beacon.kind == LanBeaconKind::Addresses) {
        return TakeNamedAddresses(list, beacon, sender) || forgot;
    }
    return TakeAnnouncement(list, beacon, sender, nowMs) || forgot;
}

bool ForgetSilentLanGames(LanGamesList& list, std::int64_t nowMs, std::int64_t forgetAfterMs) {
    return std::erase_if(list.heard, [&](const HeardLanGame& h) {
               return nowMs - h.lastHeardMs > forgetAfterMs;
           }) > 0;
}

std::vector<LanGame> ListedLanGames(const LanGamesList& list) {
    // Each entry joins the row of the first entry before it that is the same host's; the row
    // shows the address of its entries that others could type, the one first heard of a kind.
    const std::size_t held = list.heard.size();
    std::vector<std::size_t> rowOf(held);
    std::vector<LanGame> shownOf;
    for (std::size_t k = 0; k < held; ++k) {
        const HeardLanGame& h = list.heard[k];
        std::size_t row = shownOf.size();
        for (std::size_t earlier = 0; earlier < k && h.namedHeard; ++earlier) {
            if (OneHost(list.heard[earlier], h)) {
                row = rowOf[earlier];
                break;
            }
        }
        rowOf[k] = row;
        if (row == shownOf.size()) {
            shownOf.push_back(h.game);
        } else if (TypedRank(h.game.address) < TypedRank(shownOf[row].address)) {
            shownOf[row].address = h.game.address;
        }
    }
    const std::size_t shown = std::min(shownOf.size(), MostShownLanGames);
    std::vector<LanGame> games;
    games.reserve(shown);
    for (std::size_t row = shownOf.size() - shown; row < shownOf.size(); ++row) {
        LanGame game = shownOf[row];
        game.alikeNumber = 0;
        game.alikeCount = 0;
        for (std::size_t other = 0; other < shownOf.size(); ++other) {
            if (shownOf[other].instance != game.instance) continue;
            ++game.alikeCount;
            if (other <= row) ++game.alikeNumber;
        }
        games.push_back(game);
    }
    return games;
}
