// SPDX-License-Identifier: MIT
// The host's waiting field made from the ways in found: each way's value read as its sentence,
// the router's and the relay's answers as the values their rooms hand up, the order of the lines,
// the latest word of each way kept, and the lines fitted to the field where it is painted.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>
#include <QStringList>
#include <vector>

#include "reach/offered_addresses.h"
#include "reach/relay/relay_way_in.h"
#include "reach/router/router_answer.h"
#include "ui/field_layout.h"
#include "ui/fitted_note.h"
#include "ui/frm_game.h"
#include "ui/waiting_lines.h"
#include "ui/ways_in_found.h"

namespace {

using Kind = WayIn::Kind;
using Reason = WayIn::Reason;

constexpr std::uint16_t Port = 4321;

WayIn Way(Kind kind, Reason reason, const char* address = "", std::uint16_t port = 0) {
    return {.kind = kind, .reason = reason, .address = address, .port = port};
}

// Checks every way's sentence, byte for byte as the player reads it, for a way that gives an
// address and a port and for each reason that it gives none; a way with nothing to tell gives no
// line.
TEST(WaitingLines, EachWayReadsAsItsSentence) {
    struct Case {
        WayIn way;
        QString line;
    };
    const Case cases[] = {
        {Way(Kind::ThisMachine, Reason::None, "192.0.2.2", Port), "192.0.2.2"},
        {Way(Kind::ThisMachine, Reason::OnlyThisNetwork), "only this network's machines"},
        {Way(Kind::ThisMachine, Reason::OnlyThisMachine), "only this machine: 127.0.0.1"},
        {Way(Kind::LanBeacon, Reason::None, "Ann", Port), "Announced on this network as Ann"},
        {Way(Kind::LanBeacon, Reason::NotHeard, "Ann", Port), ""},
        {Way(Kind::RouterIpv4, Reason::Asking), "Asking the router to open port 4321\u2026"},
        {Way(Kind::RouterIpv4, Reason::None, "93.184.216.34", 5000),
         "From the internet: 93.184.216.34 port 5000"},
        {Way(Kind::RouterIpv4, Reason::SharedAddress, "192.168.77.10"),
         "Your provider shares one address among many customers: players on the internet cannot "
         "reach this game."},
        {Way(Kind::RouterIpv4, Reason::NotConnected, "192.168.77.10"),
         "The router says it is not connected to the internet: players there cannot reach this "
         "game until it is."},
        {Way(Kind::RouterIpv4, Reason::Refused, "192.168.77.10"),
         "The router would not open the port: forward TCP port 4321 to 192.168.77.10 by hand."},
        {Way(Kind::RouterIpv4, Reason::NoAnswer, "192.168.77.10"),
         "The router did not answer: forward TCP port 4321 to 192.168.77.10 by hand."},
        {Way(Kind::RouterIpv4, Reason::NoAnswer),
         "The router did not answer: forward TCP port 4321 to this computer by hand."},
        {Way(Kind::RouterIpv4, Reason::NoLongerForwarded, "192.168.77.10", 5000),
         "The router no longer forwards port 5000: forward TCP port 4321 to 192.168.77.10 by "
         "hand, or host the game again."},
        {Way(Kind::RouterIpv6, Reason::None, "2001:db8::10", Port),
         "From the internet (IPv6): 2001:db8::10 port 4321"},
        {Way(Kind::RouterIpv6, Reason::Refused, "2001:db8::10"),
         "The router would not let IPv6 players in: allow TCP port 4321 to 2001:db8::10 in its "
         "firewall by hand."},
        {Way(Kind::RouterIpv6, Reason::NoAnswer, "2001:db8::10"),
         "The router has no IPv6 firewall control: allow TCP port 4321 to 2001:db8::10 in its "
         "firewall by hand."},
        {Way(Kind::RouterIpv6, Reason::NoLongerForwarded, "2001:db8::10", Port),
         "The router no longer lets IPv6 players in: allow TCP port 4321 to 2001:db8::10 in its "
         "firewall by hand, or host the game again."},
        {Way(Kind::Relay, Reason::Asking), "Asking the relay for an address\u2026"},
        {Way(Kind::Relay, Reason::None, "93.184.216.34", 49205),
         "Through the relay: 93.184.216.34 port 49205"},
        {Way(Kind::Relay, Reason::Unreachable), "The relay could not be reached."},
        {Way(Kind::Relay, Reason::CredentialsRefused),
         "The relay refused the user name or password."},
        {Way(Kind::Relay, Reason::NoQuota), "The relay has no room for another game now."},
        {Way(Kind::Relay, Reason::NoAnswer), "The relay did not answer."},
        {Way(Kind::Relay, Reason::Refused), "The relay would not give this game an address."},
        {Way(Kind::Relay, Reason::UnusableAddress),
         "The relay would not give this game an address that players on the internet can reach."},
        {Way(Kind::Relay, Reason::Lost),
         "The relay dropped this game's address: host the game again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(WayInLine(c.way, Port), c.line);
    }
}

// Checks what the rooms hand up for the router's and the relay's answers, read as the field's
// line: the outside address and port when opened, this machine's address on the home network
// (or "this computer") and the lost port outside when not, the IPv6 address to be let in, and
// each of the relay's failures as its own sentence.
TEST(WaitingLines, RoomsHandUpTheirAnswersAsWaysIn) {
    using Outcome = RouterAnswer::Outcome;
    const auto v6 = RouterAnswer::Family::Ipv6;
    struct Case {
        const char* what;
        WayIn way;
        QString line;
    };
    const Case cases[] = {
        {"router opened",
         WayInOf({Outcome::Opened, "93.184.216.34", 5000, "UPnP", {}}, "192.168.77.10"),
         "From the internet: 93.184.216.34 port 5000"},
        {"router refused",
         WayInOf({Outcome::Refused, "93.184.216.34", 0, "NAT-PMP", {}}, "192.168.77.10"),
         "The router would not open the port: forward TCP port 4321 to 192.168.77.10 by hand."},
        {"no router, no home network", WayInOf({Outcome::NoAnswer, "", 0, "", {}}, ""),
         "The router did not answer: forward TCP port 4321 to this computer by hand."},
        {"router lost the mapping",
         WayInOf({Outcome::NoLongerForwarded, "93.184.216.34", 5000, "UPnP", {}}, "10.0.0.5"),
         "The router no longer forwards port 5000: forward TCP port 4321 to 10.0.0.5 by hand, or "
         "host the game again."},
        {"provider's shared address",
         WayInOf({Outcome::SharedAddress, "100.64.0.1", 0, "NAT-PMP", {}}, "10.0.0.5"),
         "Your provider shares one address among many customers: players on the internet cannot "
         "reach this game."},
        {"IPv6 opened",
         WayInOf({Outcome::Opened, "2001:db8::10", Port, "PCP", v6}, "192.168.77.10"),
         "From the internet (IPv6): 2001:db8::10 port 4321"},
        {"IPv6 refused names the address to let in, not the home network's",
         WayInOf({Outcome::Refused, "2001:db8::10", 0, "PCP", v6}, "192.168.77.10"),
         "The router would not let IPv6 players in: allow TCP port 4321 to 2001:db8::10 in its "
         "firewall by hand."},
        {"IPv6 no control", WayInOf({Outcome::NoAnswer, "2001:db8::10", 0, "", v6}, ""),
         "The router has no IPv6 firewall control: allow TCP port 4321 to 2001:db8::10 in its "
         "firewall by hand."},
        {"relay allocated", RelayWayIn("93.184.216.34", 49205),
         "Through the relay: 93.184.216.34 port 49205"},
        {"relay unreachable", RelayWayIn(RelayFailure::Unreachable),
         "The relay could not be reached."},
        {"relay refused", RelayWayIn(RelayFailure::Refused),
         "The relay would not give this game an address."},
        {"relay lost", RelayWayIn(RelayFailure::Lost),
         "The relay dropped this game's address: host the game again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WayInLine(c.way, Port), c.line);
    }
}

// Checks the field's order whatever the order the ways were found in: the port and this
// machine's addresses first, then the ways that give an address and a port to type, then the
// beacon's line and the reasons for none, each group in the order beacon, router IPv4, router
// IPv6, relay; a beacon heard nowhere gives no line.
TEST(WaitingLines, WaysInComeBeforeTheReasonsForNone) {
    const std::vector<WayIn> machine = WaysInOf({{QHostAddress("192.0.2.2")}}, Port);
    const WayIn announced = Way(Kind::LanBeacon, Reason::None, "Ann", Port);
    const WayIn unheard = Way(Kind::LanBeacon, Reason::NotHeard, "Ann", Port);
    const WayIn routerShared = Way(Kind::RouterIpv4, Reason::SharedAddress);
    const WayIn routerAsking = Way(Kind::RouterIpv4, Reason::Asking);
    const WayIn routerOpened = Way(Kind::RouterIpv4, Reason::None, "93.184.216.34", Port);
    const WayIn ipv6Opened = Way(Kind::RouterIpv6, Reason::None, "2001:db8::10", Port);
    const WayIn ipv6None = Way(Kind::RouterIpv6, Reason::NoAnswer, "2001:db8::10");
    const WayIn relayed = Way(Kind::Relay, Reason::None, "198.51.100.10", 49205);
    const WayIn relayAsking = Way(Kind::Relay, Reason::Asking);
    const auto line = [](const WayIn& way) { return WayInLine(way, Port); };
    struct Case {
        const char* name;
        std::vector<WayIn> found;
        QStringList ways;
    };
    const Case cases[] = {
        {"nothing but this machine", {}, {}},
        {"no way in keeps the kinds' order", {routerShared, announced},
         {line(announced), line(routerShared)}},
        {"the relay before the refusal", {announced, routerShared, relayed},
         {line(relayed), line(announced), line(routerShared)}},
        {"two ways in in their kinds' order", {relayed, announced, routerShared, ipv6Opened},
         {line(ipv6Opened), line(relayed), line(announced), line(routerShared)}},
        {"the beacon's name is no address to type", {announced, routerOpened},
         {line(routerOpened), line(announced)}},
        {"what is being asked is no way in yet", {relayAsking, routerAsking, ipv6None},
         {line(routerAsking), line(ipv6None), line(relayAsking)}},
        {"a beacon heard nowhere says nothing", {unheard, routerOpened}, {line(routerOpened)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WayIn> found = machine;
        found.insert(found.end(), c.found.begin(), c.found.end());
        const WaitingLines lines = WaitingLinesOf(Port, found);
        EXPECT_EQ(lines.waiting,
                  (QStringList{"Waiting on port 4321", "Others can connect to:", "192.0.2.2"}));
        EXPECT_EQ(lines.ways, c.ways);
    }
}

// Checks that each way keeps only its latest word, the router's IPv4 and IPv6 apart, and that
// waiting on a port anew forgets the words of the game before.
TEST(WaitingLines, EachWayKeepsItsLatestWord) {
    WaysInFound found;
    QSignalSpy changed(&found, &WaysInFound::changed);
    found.WaitOn(Port, WaysInOf({{QHostAddress("192.0.2.2")}}, Port));
    found.Found(Way(Kind::RouterIpv4, Reason::Asking));
    found.Found(Way(Kind::RouterIpv6, Reason::None, "2001:db8::10", Port));
    found.Found(Way(Kind::RouterIpv4, Reason::None, "93.184.216.34", Port));
    found.Found(Way(Kind::RouterIpv4, Reason::NoLongerForwarded, "192.0.2.2", Port));
    EXPECT_EQ(changed.size(), 4);
    EXPECT_EQ(WaitingLinesOf(found.Port(), found.Ways()).ways,
              (QStringList{"From the internet (IPv6): 2001:db8::10 port 4321",
                           "The router no longer forwards port 4321: forward TCP port 4321 to "
                           "192.0.2.2 by hand, or host the game again."}));
    found.WaitOn(5000, WaysInOf({}, 5000));
    EXPECT_EQ(WaitingLinesOf(found.Port(), found.Ways()),
              (WaitingLines{{"Waiting on port 5000", "Others can connect to:",
                             "only this machine: 127.0.0.1"},
                            {}}));
}

// The note painted on the field of a window in this font.
QImage PaintedNote(const WaitingLines& note, const QFont& font) {
    frmGame window;
    window.setFont(font);
    window.ShowNote(note);
    return window.grab().toImage();
}

// Checks that the field fits the note in the font that it is painted in, not in the one that the
// window had when the note came: a window whose font grew after the note arrived paints what a
// window that had that font all along paints.
TEST(WaitingLines, FieldFitsTheNoteWhenItPaintsIt) {
    const WaitingLines note = WaitingLinesOf(
        Port, {{.kind = Kind::ThisMachine, .address = "192.0.2.2", .port = Port},
               {.kind = Kind::ThisMachine, .address = "10.1.2.3", .port = Port},
               Way(Kind::RouterIpv4, Reason::Refused, "192.0.2.2")});
    QFont larger = QFont();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    ASSERT_NE(NotePages(note, QFontMetrics(larger)), NotePages(note, QFontMetrics(QFont())))
        << "the larger font must fit the note otherwise";
    frmGame window;
    window.ShowNote(note);
    const QImage before = window.grab().toImage();
    window.setFont(larger);
    const QImage after = window.grab().toImage();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, PaintedNote(note, larger));
}

}  // namespace
