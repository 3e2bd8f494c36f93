// SPDX-License-Identifier: MIT
// Tests of the rules of the joining player's games list, with the time handed in: a stranger who
// sends beacons with many instances, with a host's instance copied, from a forged address or over
// the other family, cannot hide the host nor change where its entry leads; a goodbye counts only
// from the entry's own address.
#include "reach/lan_games_list.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <functional>
#include <string>
#include <vector>

namespace {

// A game silent for exactly this long is still listed; one millisecond more and it goes. The cases
// place their times on both sides of this bound.
constexpr std::int64_t ForgetAfterMs = 3000;
constexpr std::uint64_t HostsInstance = 0xa11;
constexpr char Host[] = "10.9.0.1";
constexpr char HostsOtherInterface[] = "10.9.1.1";
constexpr char HostOverIpv6[] = "fe80::1%eth0";
constexpr char Stranger[] = "10.9.0.66";
// Must agree with Ann(), Host and the format of Shown, because the cases compare whole strings.
const std::string HostsEntry = "Ann 10.9.0.1 4321";

// The sender is kept as text and parsed into a QHostAddress only when the beacon is handed to the
// list.
struct Heard {
    LanBeacon beacon;
    QString sender;
    std::int64_t atMs = 0;
};

LanBeacon Announce(std::uint64_t instance, std::uint16_t port, const std::string& name) {
    return {.instance = instance, .port = port, .name = name, .kind = LanBeaconKind::Announce};
}

LanBeacon Ann() { return Announce(HostsInstance, 4321, "Ann"); }
// Shares the host's instance but not its port or name, so a list that went by the instance alone
// would mix the two up.
LanBeacon Spoof() { return Announce(HostsInstance, 9999, "Ann (spoof)"); }
// Port and name are empty, so only the instance and the sender can tie a goodbye to an entry.
LanBeacon Goodbye(std::uint64_t instance) {
    return {.instance = instance, .port = 0, .name = {}, .kind = LanBeaconKind::Goodbye};
}

// Beacons of count games of their own from one sender, a hundred a millisecond from atMs on.
std::vector<Heard> Crowd(const QString& sender, int count, std::uint64_t firstInstance,
                         std::int64_t atMs) {
    std::vector<Heard> crowd;
    for (int k = 0; k < count; ++k) {
        // Consecutive instances make each beacon a different game. A run of 25,000 from 1 ends at
        // 25,000, so it does not overlap the later run from 30,000. It does pass through 2577,
        // which is HostsInstance, though with another name, port and sender.
        const std::uint64_t instance = firstInstance + static_cast<std::uint64_t>(k);
        // The name carries the instance, so a check can tell which game survived. The integer
        // division gives beacons 0 to 99 the time atMs and beacon 100 the time atMs + 1.
        crowd.push_back(
            {Announce(instance, 4000, "F" + std::to_string(instance)), sender, atMs + k / 100});
    }
    return crowd;
}

// Keeps the parts in the order given and does not sort by time, so the order of the arguments
// decides the order in which the list hears the beacons.
std::vector<Heard> Joined(std::initializer_list<std::vector<Heard>> parts) {
    std::vector<Heard> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string Shown(const LanGame& game) {
    return game.name.toStdString() + " " + game.address.toString().toStdString() + " " +
           std::to_string(game.port);
}

struct ListCase {
    const char* what;
    std::vector<Heard> heard;
    // Checks the entries listed at the end, in their order.
    std::function<void(const std::vector<std::string>&)> check;
};

// A function rather than a bare EXPECT_EQ, so that a braced list, even an empty one, becomes a
// vector; a macro would split it at its commas.
void Lists(const std::vector<std::string>& expected, const std::vector<std::string>& shown) {
    EXPECT_EQ(shown, expected);
}

// Checks the list after each table's beacons, heard in order at the times given.
TEST(LanGamesList, NoStrangerHidesOrRedirectsAHost) {
    const ListCase cases[] = {
        {"the host alone", {{Ann(), Host, 0}}, [](auto& s) { Lists({HostsEntry}, s); }},
        {"a copied instance with another port and name from the stranger's own address",
         {{Ann(), Host, 0},
          {Spoof(), Stranger, 10},
          {Ann(), Host, 1000},
          {Spoof(), Stranger, 1010}},
         [](auto& s) {
             // The second round of both beacons, a second later, must renew the two entries and
             // add none.
             Lists({HostsEntry, "Ann (spoof) 10.9.0.66 9999"}, s);
         }},
        {"the copy heard before the host",
         {{Spoof(), Stranger, 0}, {Ann(), Host, 10}},
         [](auto& s) {
             // Entries stand in the order first heard, so the copy comes first, yet the host still
             // gets an entry of its own.
             Lists({"Ann (spoof) 10.9.0.66 9999", HostsEntry}, s);
         }},
        {"a copy of the whole beacon from the stranger's address, after the host",
         {{Ann(), Host, 0}, {Ann(), Stranger, 10}, {Ann(), Stranger, 1010}},
         [](auto& s) { Lists({HostsEntry}, s); }},
        {"a forged source: the host's address with another port and name",
         {{Ann(), Host, 0}, {Spoof(), Host, 10}, {Ann(), Host, 1000}},
         [](auto& s) {
             // Address and instance are the same here, so the differing port and name alone must
             // keep the two entries apart.
             Lists({HostsEntry, "Ann (spoof) 10.9.0.1 9999"}, s);
         }},
        {"the forged one heard before the host",
         {{Spoof(), Host, 0}, {Ann(), Host, 10}},
         [](auto& s) {
             Lists({"Ann (spoof) 10.9.0.1 9999", HostsEntry}, s);
         }},
        {"the copied instance over IPv4 for a host heard over IPv6 alone",
         {{Ann(), HostOverIpv6, 0},
          {Announce(HostsInstance, 4321, "Ann (spoof)"), Stranger, 10},
          {Ann(), Stranger, 20}},
         [](auto& s) {
             // The first copy differs from the host's beacon in name only, and that is enough for
             // a second entry. The exact copy at 20 adds nothing and leaves the host under its
             // IPv6 address.
             Lists({"Ann fe80::1%eth0 4321", "Ann (spoof) 10.9.0.66 4321"}, s);
         }},
        {"the host heard on a second interface stays under the first",
         {{Ann(), Host, 0}, {Ann(), HostsOtherInterface, 1}, {Ann(), HostsOtherInterface, 1000}},
         [](auto& s) { Lists({HostsEntry}, s); }},
        {"heard again from its own address, the host stays past the forget time",
         {{Ann(), Host, 0}, {Ann(), Host, 2000}, {Ann(), Host, 4000}, {Ann(), Host, 6000}},
         [](auto& s) { Lists({HostsEntry}, s); }},
        {"once its first address has been silent for the forget time, the host moves",
         {{Ann(), Host, 0},
          {Ann(), HostsOtherInterface, 1000},
          {Ann(), HostsOtherInterface, 2000},
          {Ann(), HostsOtherInterface, 3001}},
         [](auto& s) { Lists({"Ann 10.9.1.1 4321"}, s); }},
        {"32 games from one stranger sent first",
         Joined({Crowd(Stranger, 32, 1, 0), {{Ann(), Host, 100}}}),
         [](auto& s) {
             // An assertion, since back() on an empty list would be undefined. The stranger fills
             // its own share and the host takes one place more.
             ASSERT_EQ(s.size(), MostLanGamesPerAddress + 1);
             EXPECT_EQ(s.back(), HostsEntry);
         }},
        {"a flood of 50,000 games from one stranger around the host",
         Joined({Crowd(Stranger, 25'000, 1, 0),
                 {{Ann(), Host, 100}},
                 Crowd(Stranger, 25'000, 30'000, 400)}),
         [](auto& s) {
             // The host being last shows that none of the 25,000 games sent after it was appended
             // behind it.
             ASSERT_EQ(s.size(), MostLanGamesPerAddress + 1);
             EXPECT_EQ(s.back(), HostsEntry);
         }},
        {"a full list takes a new address in place of the oldest entry of the one that holds most",
         Joined({Crowd("10.9.0.10", 3, 100, 0),
                 Crowd("10.9.0.11", 4, 200, 10),
                 Crowd("10.9.0.12", 4, 300, 20),
                 Crowd("10.9.0.13", 4, 400, 30),
                 Crowd("10.9.0.14", 4, 500, 40),
                 Crowd("10.9.0.15", 4, 600, 50),
                 Crowd("10.9.0.16", 4, 700, 60),
                 Crowd("10.9.0.17", 4, 800, 70),
                 Crowd("10.9.0.18", 1, 900, 80),
                 {{Ann(), Host, 100}}}),
         [](auto& s) {
             ASSERT_EQ(s.size(), MostLanGames);
             EXPECT_EQ(s[0], "F100 10.9.0.10 4000") << "one of those holding fewer went";
             EXPECT_EQ(s[3], "F201 10.9.0.11 4000")
                 << "the oldest of the first address holding most went";
             EXPECT_EQ(s.back(), HostsEntry);
         }},
        {"a full list of one game per address keeps those first heard",
         [] {
             std::vector<Heard> heard;
             for (int k = 0; k < 32; ++k) {
                 // The names are all alike, so only the addresses tell these games apart. No
                 // address holds more than one, so none has an entry to give up for the host.
                 heard.push_back({Announce(100 + static_cast<std::uint64_t>(k), 4000, "F"),
                                  QString("10.9.2.%1").arg(k + 1), k});
             }
             heard.push_back({Ann(), Host, 100});
             return heard;
         }(),
         [](auto& s) {
             ASSERT_EQ(s.size(), MostLanGames);
             EXPECT_EQ(s.front(), "F 10.9.2.1 4000");
             EXPECT_EQ(s.back(), "F 10.9.2.32 4000");
         }},
        {"a goodbye from the entry's own address takes it away",
         {{Ann(), Host, 0}, {Goodbye(HostsInstance), Host, 10}},
         [](auto& s) { Lists({}, s); }},
        {"a goodbye from another address changes nothing",
         {{Ann(), Host, 0},
          {Goodbye(HostsInstance), Stranger, 10},
          {Goodbye(HostsInstance), HostOverIpv6, 20}},
         [](auto& s) { Lists({HostsEntry}, s); }},
        {"a goodbye takes away only its own sender's entries of the instance",
         {{Ann(), Host, 0}, {Spoof(), Stranger, 10}, {Goodbye(HostsInstance), Host, 20}},
         [](auto& s) { Lists({"Ann (spoof) 10.9.0.66 9999"}, s); }},
        {"a goodbye of another instance changes nothing",
         {{Ann(), Host, 0}, {Goodbye(HostsInstance + 1), Host, 10}},
         [](auto& s) { Lists({HostsEntry}, s); }},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new list for each case, so that no entry carries over from the case before.
        LanGamesList list;
        for (const Heard& h : c.heard) {
            // ForgetSilentLanGames is not called in this loop, so the case where the host moves at
            // 3001 depends on TakeLanBeacon applying the forget time itself.
            TakeLanBeacon(list, h.beacon, QHostAddress(h.sender), h.atMs, ForgetAfterMs);
        }
        std::vector<std::string> shown;
        for (const LanGame& game : ListedLanGames(list)) shown.push_back(Shown(game));
        c.check(shown);
    }
}

// Checks that each entry keeps its number while listed and that no two entries share one, so that
// the window's list tells apart two entries of one instance.
TEST(LanGamesList, EntriesKeepNumbersOfTheirOwn) {
    LanGamesList list;
    EXPECT_TRUE(TakeLanBeacon(list, Ann(), QHostAddress(Host), 0, ForgetAfterMs));
    EXPECT_TRUE(TakeLanBeacon(list, Spoof(), QHostAddress(Stranger), 10, ForgetAfterMs));
    // The result tells whether the list changed: a repeat from the entry's own address only renews
    // it, so this is false.
    EXPECT_FALSE(TakeLanBeacon(list, Ann(), QHostAddress(Host), 1000, ForgetAfterMs));
    // A copy taken before the goodbye, so that the old numbers can be compared with the later
    // ones.
    const std::vector<LanGame> games = ListedLanGames(list);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_NE(games[0].entry, games[1].entry);
    EXPECT_TRUE(
        TakeLanBeacon(list, Goodbye(HostsInstance), QHostAddress(Host), 1010, ForgetAfterMs));
    EXPECT_TRUE(TakeLanBeacon(list, Ann(), QHostAddress(Host), 1020, ForgetAfterMs));
    const std::vector<LanGame> again = ListedLanGames(list);
    ASSERT_EQ(again.size(), 2u);
    // With the host gone the stranger's entry moves from index 1 to index 0, and its number must
    // move with it.
    EXPECT_EQ(again[0].entry, games[1].entry);
    EXPECT_NE(again[1].entry, games[0].entry) << "a game that came back is a new entry";
}

// Checks that a game not heard from its own address for the forget time goes, and only then.
TEST(LanGamesList, SilentGamesGoAfterTheForgetTime) {
    LanGamesList list;
    TakeLanBeacon(list, Ann(), QHostAddress(Host), 0, ForgetAfterMs);
    // Heard from another address, this must not renew the entry; if it did, the game would last
    // until 5000 and the check at 3001 would fail.
    TakeLanBeacon(list, Ann(), QHostAddress(HostsOtherInterface), 2000, ForgetAfterMs);
    // At 3000 the silence equals the forget time, which is not yet enough.
    EXPECT_FALSE(ForgetSilentLanGames(list, ForgetAfterMs, ForgetAfterMs));
    EXPECT_EQ(ListedLanGames(list).size(), 1u);
    EXPECT_TRUE(ForgetSilentLanGames(list, ForgetAfterMs + 1, ForgetAfterMs));
    EXPECT_TRUE(ListedLanGames(list).empty());
}

}  // namespace
