// SPDX-License-Identifier: MIT
// Tests of the rules of the joining player's games list, with the time handed in: a stranger who
// copies a host's beacon, from its own address, a forged one or over the other family, in
// whichever order, is listed apart and marked beside the host, never in its place; strangers
// sending from many addresses first never keep a host out of the rows shown; a goodbye counts
// only from the entry's own address, and once per instance and address.
#include "reach/lan/lan_games_list.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// An entry outlives a silence of exactly this length and goes one millisecond later: heard at 0,
// it is still listed at 3000 and gone at 3001.
constexpr std::int64_t ForgetAfterMs = 3000;
// Shared by the host's beacons and by the stranger's copies, so the instance alone can never say
// which row is the host's.
constexpr std::uint64_t HostsInstance = 0xa11;
constexpr char Host[] = "10.9.0.1";
constexpr char HostsOtherInterface[] = "10.9.1.1";
// A sender's link-local address carries its zone, while the lists of names in this file say plain
// "fe80::1". The cases that expect one row need the two to count as the same address.
constexpr char HostOverIpv6[] = "fe80::1%eth0";
constexpr char Stranger[] = "10.9.0.66";
// Has to agree with Ann(), Host and the format of Shown(), since most cases compare whole rows as
// text. It bears no mark, so it matches the host's row only while no other row of its instance is
// listed.
const std::string HostsEntry = "Ann 10.9.0.1 4321";

// One step of a case. The time is a plain number handed to the list, so seconds of silence cost
// the test no waiting.
struct Heard {
    LanBeacon beacon;
    QString sender;
    std::int64_t atMs = 0;
};

LanBeacon Announce(std::uint64_t instance, std::uint16_t port, const std::string& name) {
    return {.instance = instance, .port = port, .name = name, .kind = LanBeaconKind::Announce};
}

LanBeacon Ann() { return Announce(HostsInstance, 4321, "Ann"); }
// Differs from Ann() in port and name but not in instance, so it must get a row of its own even
// when it comes from the host's own address.
LanBeacon Spoof() { return Announce(HostsInstance, 9999, "Ann (spoof)"); }
LanBeacon Goodbye(std::uint64_t instance) {
    // Names no port or player: which entries it ends follows from the instance and from the
    // address it is heard from.
    return {.instance = instance, .port = 0, .name = {}, .kind = LanBeaconKind::Goodbye};
}
// The addresses that a beacon of the instance says that its host sends from.
LanBeacon Naming(std::vector<std::string> addresses, std::uint64_t instance = HostsInstance) {
    // The instance is the host's unless another is given, so a stranger's list of names claims to
    // speak for the host's game. It joins rows only where both sides name each other: a stranger
    // naming the host gains nothing while the host's list leaves the stranger out.
    return {.instance = instance,
            .port = 0,
            .name = {},
            .kind = LanBeaconKind::Addresses,
            .addresses = std::move(addresses)};
}
constexpr char HostsGlobalIpv6[] = "2001:db8::1";
// The host's own list of addresses on the interface that it is heard on.
LanBeacon HostsNames() { return Naming({Host, "fe80::1", HostsGlobalIpv6}); }

// Beacons of count games of their own from one sender, a hundred a millisecond from atMs on.
std::vector<Heard> Crowd(const QString& sender, int count, std::uint64_t firstInstance,
                         std::int64_t atMs) {
    std::vector<Heard> crowd;
    for (int k = 0; k < count; ++k) {
        const std::uint64_t instance = firstInstance + static_cast<std::uint64_t>(k);
        // The division drops the remainder, so games 0 to 99 come at atMs and game 250 at atMs +
        // 2; 25,000 games span 250 ms. Each has its own instance, so none is a repeat of another.
        crowd.push_back(
            {Announce(instance, 4000, "F" + std::to_string(instance)), sender, atMs + k / 100});
    }
    return crowd;
}

std::vector<Heard> Joined(std::initializer_list<std::vector<Heard>> parts) {
    std::vector<Heard> all;
    // The parts are put one after another as given and not sorted by time. The list takes the
    // beacons in this order, whatever their times say.
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An entry as "name address port", with " n/count" after it when it is marked.
std::string Shown(const LanGame& game) {
    // The address is written as Qt writes it, so a link-local one keeps its zone, as in "Ann
    // fe80::1%eth0 4321".
    std::string shown = game.name.toStdString() + " " + game.address.toString().toStdString() +
                        " " + std::to_string(game.port);
    // A row with no other of its kind gets no mark, so a wrongly marked single host fails its
    // comparison just as a missing mark does.
    if (game.alikeCount > 1) {
        shown += " " + std::to_string(game.alikeNumber) + "/" + std::to_string(game.alikeCount);
    }
    return shown;
}

// Beacons of one game each from count addresses in 10.9.<subnet>.0/24 and on, every address
// heard at atMs + its number, again and again every second for seconds.
std::vector<Heard> ManySenders(int count, int subnet, std::int64_t atMs, int seconds) {
    std::vector<Heard> heard;
    for (int second = 0; second < seconds; ++second) {
        for (int k = 0; k < count; ++k) {
            const QString sender =
                QHostAddress(QHostAddress(QString("10.9.%1.0").arg(subnet)).toIPv4Address() +
                             static_cast<quint32>(k + 1))
                    .toString();
            // The instance depends on k alone, so each later second repeats the same games from
            // the same addresses instead of adding new ones. Numbers start at 0x1000, above the
            // host's 0xa11, so these games are never marked as like the host's.
            heard.push_back({Announce(0x1000 + static_cast<std::uint64_t>(k), 4000, "F"), sender,
                             atMs + 1000 * second + k / 100});
        }
    }
    return heard;
}

// The check is a function and not a fixed list of rows because the crowded cases look only at the
// number of rows and at the last one.
struct ListCase {
    const char* what;
    std::vector<Heard> heard;
    // Checks the entries listed at the end, in their order.
    std::function<void(const std::vector<std::string>&)> check;
};

// Compares the whole vector, so an extra row, a missing one, another order or a wrong mark each
// fails. An empty expected list means that nothing may be listed.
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
             // Rows stand in the order in which they were first heard. The beacons at 1000 and
             // 1010 ms refresh their own rows and neither move them nor add any.
             Lists({HostsEntry + " 1/2", "Ann (spoof) 10.9.0.66 9999 2/2"}, s);
         }},
        {"the copy heard before the host",
         {{Spoof(), Stranger, 0}, {Ann(), Host, 10}},
         [](auto& s) {
             // Being heard first gives the copy the first row and number but no claim to be the
             // real one: both are marked, and the host keeps a row with its own address and port.
             Lists({"Ann (spoof) 10.9.0.66 9999 1/2", HostsEntry + " 2/2"}, s);
         }},
        {"a copy of the whole beacon from the stranger's address, after the host",
         {{Ann(), Host, 0}, {Ann(), Stranger, 10}, {Ann(), Stranger, 1010}},
         [](auto& s) {
             // Instance, name and port are all the same here, so the address is the only thing
             // that keeps the rows apart. Neither side has named any addresses, so nothing joins
             // them.
             Lists({HostsEntry + " 1/2", "Ann 10.9.0.66 4321 2/2"}, s);
         }},
        {"a copy of the whole beacon from the stranger's address, resent before the host starts",
         {{Ann(), Stranger, 0},
          {Ann(), Stranger, 250},
          {Ann(), Host, 300},
          {Ann(), Stranger, 500},
          {Ann(), Stranger, 750},
          {Ann(), Stranger, 1000},
          {Ann(), Host, 1300}},
         [](auto& s) {
             // The copy's four repeats make no further rows, and the host first heard at 300 ms
             // still gets its own, which stays second after its beacon at 1300.
             Lists({"Ann 10.9.0.66 4321 1/2", HostsEntry + " 2/2"}, s);
         }},
        {"a forged source: the host's address with another port and name",
         {{Ann(), Host, 0}, {Spoof(), Host, 10}, {Ann(), Host, 1000}},
         [](auto& s) {
             // Instance and address are the same here, so the port and name must separate the
             // rows. The host's beacon at 1000 ms has to refresh its own row and leave the forged
             // one as it is.
             Lists({HostsEntry + " 1/2", "Ann (spoof) 10.9.0.1 9999 2/2"}, s);
         }},
        {"the forged one heard before the host",
         {{Spoof(), Host, 0}, {Ann(), Host, 10}},
         [](auto& s) {
             Lists({"Ann (spoof) 10.9.0.1 9999 1/2", HostsEntry + " 2/2"}, s);
         }},
        {"the copied instance over IPv4 for a host heard over IPv6 alone",
         {{Ann(), HostOverIpv6, 0},
          {Announce(HostsInstance, 4321, "Ann (spoof)"), Stranger, 10},
          {Ann(), Stranger, 20}},
         [](auto& s) {
             // The last two rows share instance, address and port and differ in the name alone,
             // which is enough to keep them apart.
             Lists({"Ann fe80::1%eth0 4321 1/3", "Ann (spoof) 10.9.0.66 4321 2/3",
                    "Ann 10.9.0.66 4321 3/3"},
                   s);
         }},
        {"the whole beacon copied over IPv4 before the host, heard over IPv6 alone, starts",
         {{Ann(), Stranger, 0}, {Ann(), HostOverIpv6, 100}, {Ann(), Stranger, 250}},
         [](auto& s) {
             Lists({"Ann 10.9.0.66 4321 1/2", "Ann fe80::1%eth0 4321 2/2"}, s);
         }},
        {"the host heard on a second interface is listed there too, both marked",
         {{Ann(), Host, 0}, {Ann(), HostsOtherInterface, 1}, {Ann(), HostsOtherInterface, 1000}},
         [](auto& s) {
             // No addresses are named in this case, so the list has no ground for joining the two
             // interfaces and shows both.
             Lists({HostsEntry + " 1/2", "Ann 10.9.1.1 4321 2/2"}, s);
         }},
        {"a host heard over IPv6 first and then IPv4, each naming both: one row, under IPv4",
         {{Ann(), HostOverIpv6, 0},
          {HostsNames(), HostOverIpv6, 1},
          {Ann(), Host, 2},
          {HostsNames(), Host, 3}},
         [](auto& s) { Lists({HostsEntry}, s); }},
        {"a host heard over link-local and global IPv6: one row, under the global address",
         {{Ann(), HostOverIpv6, 0},
          {HostsNames(), HostOverIpv6, 1},
          {Ann(), HostsGlobalIpv6, 2},
          {HostsNames(), HostsGlobalIpv6, 3}},
         [](auto& s) { Lists({"Ann 2001:db8::1 4321"}, s); }},
        {"a dual-stack host whose IPv4 falls silent: its row falls back to the IPv6 address",
         {{Ann(), Host, 0},
          {HostsNames(), Host, 1},
          {Ann(), HostOverIpv6, 2},
          {HostsNames(), HostOverIpv6, 3},
          {Ann(), HostOverIpv6, 2000},
          {Ann(), HostOverIpv6, 3500}},
         [](auto& s) { Lists({"Ann fe80::1%eth0 4321"}, s); }},
        {"the stranger's whole copy over IPv4 naming the host's addresses and its own: apart",
         {{Ann(), HostOverIpv6, 0},
          {HostsNames(), HostOverIpv6, 1},
          {Ann(), Stranger, 10},
          {Naming({Stranger, Host, "fe80::1"}), Stranger, 11}},
         [](auto& s) { Lists({"Ann fe80::1%eth0 4321 1/2", "Ann 10.9.0.66 4321 2/2"}, s); }},
        {"the same copy heard before the host: the host's own row stays apart",
         {{Ann(), Stranger, 0},
          {Naming({Stranger, "fe80::1"}), Stranger, 1},
          {Ann(), HostOverIpv6, 10},
          {HostsNames(), HostOverIpv6, 11}},
         [](auto& s) { Lists({"Ann 10.9.0.66 4321 1/2", "Ann fe80::1%eth0 4321 2/2"}, s); }},
        {"names that the host's address sends later count for nothing",
         {{Ann(), HostOverIpv6, 0},
          {HostsNames(), HostOverIpv6, 1},
          {Naming({"fe80::1", Stranger}), HostOverIpv6, 5},
          {Ann(), Stranger, 10},
          {Naming({Stranger, "fe80::1"}), Stranger, 11}},
         [](auto& s) { Lists({"Ann fe80::1%eth0 4321 1/2", "Ann 10.9.0.66 4321 2/2"}, s); }},
        {"names sent from the stranger's address for the host's instance join nothing",
         {{Ann(), Host, 0},
          {HostsNames(), Host, 1},
          {Naming({Stranger, Host}), Stranger, 2},
          {Spoof(), Stranger, 10}},
         [](auto& s) {
             // The stranger's names come before any game from its address. They must neither join
             // it to the host nor spoil the list of names that the host sent at 1 ms.
             Lists({HostsEntry + " 1/2", "Ann (spoof) 10.9.0.66 9999 2/2"}, s);
         }},
        {"two addresses naming each other with another port or name are two rows",
         {{Ann(), Host, 0},
          {HostsNames(), Host, 1},
          {Announce(HostsInstance, 4321, "Ann2"), HostOverIpv6, 2},
          {HostsNames(), HostOverIpv6, 3}},
         [](auto& s) { Lists({HostsEntry + " 1/2", "Ann2 fe80::1%eth0 4321 2/2"}, s); }},
        {"a host of an older copy names nothing: heard both ways, it is listed twice, marked",
         {{Ann(), Host, 0}, {Ann(), HostOverIpv6, 1}},
         [](auto& s) { Lists({HostsEntry + " 1/2", "Ann fe80::1%eth0 4321 2/2"}, s); }},
        {"heard again from its own address, the host stays past the forget time",
         {{Ann(), Host, 0}, {Ann(), Host, 2000}, {Ann(), Host, 4000}, {Ann(), Host, 6000}},
         [](auto& s) { Lists({HostsEntry}, s); }},
        {"once one of its addresses has been silent for the forget time, the host's other stays",
         {{Ann(), Host, 0},
          {Ann(), HostsOtherInterface, 1000},
          {Ann(), HostsOtherInterface, 2000},
          {Ann(), HostsOtherInterface, 3001}},
         [](auto& s) { Lists({"Ann 10.9.1.1 4321"}, s); }},
        {"32 games from one stranger sent first",
         Joined({Crowd(Stranger, 32, 1, 0), {{Ann(), Host, 100}}}),
         [](auto& s) {
             // The size is asserted first because back() on an empty vector is undefined. All 32
             // games come at 0 ms from one address, which may keep only its own share of rows; the
             // host's row is the one more.
             ASSERT_EQ(s.size(), MostLanGamesPerAddress + 1);
             EXPECT_EQ(s.back(), HostsEntry);
         }},
        {"a flood of 50,000 games from one stranger around the host",
         Joined({Crowd(Stranger, 25'000, 1, 0),
                 {{Ann(), Host, 100}},
                 Crowd(Stranger, 25'000, 30'000, 400)}),
         [](auto& s) {
             // The first crowd's instances run from 1 to 25,000 and so pass through the host's
             // 0xa11, which is 2577. HostsEntry bears no mark, so that game of the stranger's must
             // not be listed beside the host at the end.
             ASSERT_EQ(s.size(), MostLanGamesPerAddress + 1);
             EXPECT_EQ(s.back(), HostsEntry);
         }},
        {"32 games from 32 forged addresses, resent every second, sent before the host starts",
         Joined({ManySenders(32, 3, 0, 1),
                 {{Ann(), Host, 500}},
                 ManySenders(32, 3, 1000, 1),
                 {{Ann(), Host, 1500}}}),
         [](auto& s) {
             // Each address sends a single game, so the bound per address cuts nothing: 32 + 1 =
             // 33 rows. The second round at 1000 ms only refreshes the rows of the first.
             ASSERT_EQ(s.size(), 33u);
             EXPECT_EQ(s.back(), HostsEntry);
         }},
        {"1,000 games from as many forged addresses sent first: the rows shown end with the host",
         Joined({ManySenders(1000, 3, 0, 1), {{Ann(), Host, 500}}}),
         [](auto& s) {
             // More games are held than may be shown, and the host was heard after all of them.
             // The cut must therefore fall on rows before the host's, not on the end of the list.
             ASSERT_EQ(s.size(), MostShownLanGames);
             EXPECT_EQ(s.back(), HostsEntry);
         }},
        {"the held list full of games resent: the host is back among the rows at its next beacon",
         Joined({ManySenders(static_cast<int>(MostHeldLanGames), 3, 0, 1),
                 {{Ann(), Host, 500}},
                 ManySenders(static_cast<int>(MostHeldLanGames), 3, 600, 1),
                 {{Ann(), Host, 1500}}}),
         [](auto& s) {
             // The second wave from 600 ms may push the host out of the full list, so the check
             // holds only for the time after its beacon at 1500.
             ASSERT_EQ(s.size(), MostShownLanGames);
             EXPECT_EQ(s.back(), HostsEntry);
         }},
        {"a goodbye from the entry's own address takes it away",
         {{Ann(), Host, 0}, {Goodbye(HostsInstance), Host, 10}},
         [](auto& s) { Lists({}, s); }},
        {"a goodbye from another address changes nothing",
         {{Ann(), Host, 0},
          {Goodbye(HostsInstance), Stranger, 10},
          {Goodbye(HostsInstance), HostOverIpv6, 20}},
         [](auto& s) { Lists({HostsEntry}, s); }},
        {"after goodbyes from other addresses, the host's own still counts",
         {{Ann(), Host, 0},
          {Goodbye(HostsInstance), Stranger, 10},
          {Goodbye(HostsInstance), Host, 20}},
         [](auto& s) { Lists({}, s); }},
        {"a goodbye takes away only its own sender's entries of the instance",
         {{Ann(), Host, 0}, {Spoof(), Stranger, 10}, {Goodbye(HostsInstance), Host, 20}},
         [](auto& s) { Lists({"Ann (spoof) 10.9.0.66 9999"}, s); }},
        {"a host heard from two addresses says goodbye from each: both entries go",
         {{Ann(), Host, 0},
          {Ann(), HostOverIpv6, 5},
          {Goodbye(HostsInstance), Host, 10},
          {Goodbye(HostsInstance), HostOverIpv6, 15}},
         [](auto& s) { Lists({}, s); }},
        {"a goodbye of another instance changes nothing",
         {{Ann(), Host, 0}, {Goodbye(HostsInstance + 1), Host, 10}},
         [](auto& s) { Lists({HostsEntry}, s); }},
        {"a stream of goodbyes from the host's forged address takes the host away once",
         {{Ann(), Host, 0},
          {Goodbye(HostsInstance), Host, 100},
          {Goodbye(HostsInstance), Host, 500},
          {Ann(), Host, 1000},
          {Goodbye(HostsInstance), Host, 1100},
          {Goodbye(HostsInstance), Host, 1500},
          {Ann(), Host, 2000},
          {Goodbye(HostsInstance), Host, 2100}},
         [](auto& s) { Lists({HostsEntry}, s); }},
        {"a stream of goodbyes from the host's forged address, begun before the host is heard",
         {{Goodbye(HostsInstance), Host, 0},
          {Ann(), Host, 50},
          {Goodbye(HostsInstance), Host, 100},
          {Goodbye(HostsInstance), Host, 200}},
         [](auto& s) { Lists({HostsEntry}, s); }},
        {"after its one goodbye, an instance's entry goes by the forget time",
         {{Ann(), Host, 0},
          {Goodbye(HostsInstance), Host, 10},
          {Ann(), Host, 1000},
          {Goodbye(HostsInstance), Host, 3900},
          {Announce(0xbea, 4322, "Bea"), HostsOtherInterface, 4001}},
         [](auto& s) { Lists({"Bea 10.9.1.1 4322"}, s); }},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new list for every case, since the list remembers more than its rows: a goodbye
        // already counted for the host's address would make a later case's goodbye count for
        // nothing.
        LanGamesList list;
        for (const Heard& h : c.heard) {
            // Nothing here calls ForgetSilentLanGames, so taking a beacon must itself drop silent
            // entries. In the last case Ann is heard at 1000 and Bea at 4001, a silence of 3001
            // ms, so Ann goes; the ignored goodbye at 3900 must not have counted as a sign of
            // life.
            TakeLanBeacon(list, h.beacon, QHostAddress(h.sender), h.atMs, ForgetAfterMs);
        }
        std::vector<std::string> shown;
        for (const LanGame& game : ListedLanGames(list)) shown.push_back(Shown(game));
        c.check(shown);
    }
}

// Checks that in a full list a new game takes the place of the one heard least lately, and that
// the list holds no more than its bound however many addresses send.
TEST(LanGamesList, FullListMakesRoomByTheGameHeardLeastLately) {
    LanGamesList list;
    for (const Heard& h : ManySenders(static_cast<int>(MostHeldLanGames), 3, 0, 1)) {
        TakeLanBeacon(list, h.beacon, QHostAddress(h.sender), h.atMs, ForgetAfterMs);
    }
    // Besides checking the bound, this guards the index below.
    ASSERT_EQ(list.heard.size(), MostHeldLanGames);
    // A copy, as the entry itself is about to go. Taking the second entry and not the first tells
    // the rule by time from one that simply drops the front of the list.
    const QHostAddress quiet = list.heard[1].game.address;
    // All but the second are heard again.
    for (std::size_t k = 0; k < list.heard.size(); ++k) {
        if (k == 1) continue;
        const LanGame& game = list.heard[k].game;
        // Instance, port, address and the name "F" must repeat what ManySenders sent, or this
        // would be a new game and not a refresh. A refresh changes nothing that is shown, so the
        // answer is false.
        EXPECT_FALSE(TakeLanBeacon(list, Announce(game.instance, game.port, "F"), game.address,
                                   1000, ForgetAfterMs));
    }
    // At 1100 ms even the quiet entry, heard at 0, is well within the forget time, so it can only
    // go because the newcomer needs its place.
    EXPECT_TRUE(TakeLanBeacon(list, Ann(), QHostAddress(Host), 1100, ForgetAfterMs));
    ASSERT_EQ(list.heard.size(), MostHeldLanGames);
    EXPECT_TRUE(std::none_of(list.heard.begin(), list.heard.end(),
                             [&](const HeardLanGame& h) { return h.game.address == quiet; }));
    EXPECT_EQ(Shown(ListedLanGames(list).back()), HostsEntry);
    // Subnet 7 starts at addresses not used by the first wave, so new games press on a list that
    // is already full.
    for (const Heard& h : ManySenders(static_cast<int>(MostHeldLanGames), 7, 1200, 1)) {
        TakeLanBeacon(list, h.beacon, QHostAddress(h.sender), h.atMs, ForgetAfterMs);
    }
    EXPECT_EQ(list.heard.size(), MostHeldLanGames);
}

// Checks that each entry keeps its number while listed and that no two entries share one, so that
// the window's list tells apart two entries of one instance.
TEST(LanGamesList, EntriesKeepNumbersOfTheirOwn) {
    LanGamesList list;
    // The answer tells whether the listed games changed: true for a new entry or for a goodbye
    // that counts, false for a mere repeat.
    EXPECT_TRUE(TakeLanBeacon(list, Ann(), QHostAddress(Host), 0, ForgetAfterMs));
    EXPECT_TRUE(TakeLanBeacon(list, Spoof(), QHostAddress(Stranger), 10, ForgetAfterMs));
    EXPECT_FALSE(TakeLanBeacon(list, Ann(), QHostAddress(Host), 1000, ForgetAfterMs));
    // Kept from before the goodbye, to compare the entry numbers with those after it.
    const std::vector<LanGame> games = ListedLanGames(list);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_NE(games[0].entry, games[1].entry);
    EXPECT_TRUE(
        TakeLanBeacon(list, Goodbye(HostsInstance), QHostAddress(Host), 1010, ForgetAfterMs));
    EXPECT_TRUE(TakeLanBeacon(list, Ann(), QHostAddress(Host), 1020, ForgetAfterMs));
    const std::vector<LanGame> again = ListedLanGames(list);
    ASSERT_EQ(again.size(), 2u);
    // The stranger's row has moved from second to first, yet its number is the same: the number
    // belongs to the entry and not to its place.
    EXPECT_EQ(again[0].entry, games[1].entry);
    EXPECT_NE(again[1].entry, games[0].entry) << "a game that came back is a new entry";
}

// Checks that a game not heard from its own address for the forget time goes, and only then.
TEST(LanGamesList, SilentGamesGoAfterTheForgetTime) {
    LanGamesList list;
    TakeLanBeacon(list, Ann(), QHostAddress(Host), 0, ForgetAfterMs);
    TakeLanBeacon(list, Ann(), QHostAddress(HostsOtherInterface), 2000, ForgetAfterMs);
    // At 3000 ms the first address has been silent for exactly the forget time, which is not yet
    // too long, so both entries stay.
    EXPECT_FALSE(ForgetSilentLanGames(list, ForgetAfterMs, ForgetAfterMs));
    EXPECT_EQ(ListedLanGames(list).size(), 2u);
    // One millisecond more makes 3001 and the first address goes, while the second, heard at 2000,
    // has been silent for only 1001 ms.
    EXPECT_TRUE(ForgetSilentLanGames(list, ForgetAfterMs + 1, ForgetAfterMs));
    ASSERT_EQ(ListedLanGames(list).size(), 1u);
    // The expected text has no " 1/2": with its fellow gone, the remaining row must lose its mark
    // too.
    EXPECT_EQ(Shown(ListedLanGames(list).front()), "Ann 10.9.1.1 4321");
    // The clock of each entry runs from its own last beacon: 5001 - 2000 = 3001 ms, so the second
    // one goes now and the list is empty.
    EXPECT_TRUE(ForgetSilentLanGames(list, 2000 + ForgetAfterMs + 1, ForgetAfterMs));
    EXPECT_TRUE(ListedLanGames(list).empty());
}

}  // namespace
