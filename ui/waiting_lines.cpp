// SPDX-License-Identifier: MIT
// The ways in found put into the waiting field's words and order.
#include "ui/waiting_lines.h"

#include <algorithm>

#include "reach/reach_texts.h"
#include "ui/ui_texts.h"

namespace {

// Turns the ways in found into the sentences of the host's waiting note. WaitingLinesOf sorts a
// copy of them by kind, puts this machine's addresses under the two opening lines, then goes over
// the rest twice, so that the ways with an address to type come first. WayInLine words each one
// through the helper for its kind, which picks a text by the way's reason. WaitingDescription
// joins the finished lines into one text. Nothing is kept between calls.
QString MachineLine(const WayIn& way) {
    switch (way.reason) {
        case WayIn::Reason::OnlyThisNetwork:
            return OnlyThisNetworkText;
        case WayIn::Reason::OnlyThisMachine:
            return OnlyThisMachineText;
        default:
            return way.address;
    }
}

QString RouterLine(const WayIn& way, std::uint16_t port) {
    // A port forwarded by hand goes to this machine's address on the home network.
    const QString here = way.address.isEmpty() ? QString(ThisComputerText) : way.address;
    switch (way.reason) {
        case WayIn::Reason::Asking:
            return QString(RouterAskingText).arg(port);
        case WayIn::Reason::None:
            return QString(RouterOpenedText).arg(way.address).arg(way.port);
        case WayIn::Reason::SharedAddress:
            return RouterSharedAddressText;
        case WayIn::Reason::NotConnected:
            return RouterNotConnectedText;
        case WayIn::Reason::Refused:
            return QString(RouterRefusedText).arg(port).arg(here);
        case WayIn::Reason::NoLongerForwarded:
            // Each arg fills the lowest-numbered marker left, so the order counts: first the port
            // that came with the lost way, then the game's own port and this machine, where a
            // forwarding by hand leads.
            return QString(RouterLostText).arg(way.port).arg(port).arg(here);
        default:
            return QString(RouterSilentText).arg(port).arg(here);
    }
}

// The address is the IPv6 one that the router was asked to let players in to.
QString PinholeLine(const WayIn& way, std::uint16_t port) {
    switch (way.reason) {
        case WayIn::Reason::None:
            return QString(PinholeOpenedText).arg(way.address).arg(way.port);
        case WayIn::Reason::Refused:
        case WayIn::Reason::SharedAddress:
        case WayIn::Reason::NotConnected:
            // Three reasons share one sentence here, where RouterLine words each apart; the port
            // is the game's own, as way.port goes only into the opened text.
            return QString(PinholeRefusedText).arg(port).arg(way.address);
        case WayIn::Reason::NoLongerForwarded:
            return QString(PinholeLostText).arg(port).arg(way.address);
        default:
            return QString(PinholeNoControlText).arg(port).arg(way.address);
    }
}

QString RelayLine(const WayIn& way) {
    switch (way.reason) {
        case WayIn::Reason::None:
            return QString(RelayAllocatedText).arg(way.address).arg(way.port);
        case WayIn::Reason::Asking:
            return RelayAskingText;
        case WayIn::Reason::Unreachable:
            return RelayUnreachableText;
        case WayIn::Reason::CredentialsRefused:
            return RelayCredentialsRefusedText;
        case WayIn::Reason::NoQuota:
            return RelayNoQuotaText;
        case WayIn::Reason::NoAnswer:
            return RelayNoAnswerText;
        case WayIn::Reason::Lost:
            return RelayLostText;
        case WayIn::Reason::UnusableAddress:
            return RelayUnusableAddressText;
        default:
            return RelayRefusedText;
    }
}

// The beacon's name is picked from the joining player's list, not typed.
bool GivesAddressToType(const WayIn& way) {
    // This machine's addresses would pass too, but WaitingLinesOf leaves them out before it asks.
    return way.reason == WayIn::Reason::None && way.kind != WayIn::Kind::LanBeacon;
}

}  // namespace

QString WayInLine(const WayIn& way, std::uint16_t port) {
    switch (way.kind) {
        case WayIn::Kind::ThisMachine:
            return MachineLine(way);
        case WayIn::Kind::LanBeacon:
            return way.reason == WayIn::Reason::None ? QString(AnnouncedAsText).arg(way.address)
                                                     : QString();
        case WayIn::Kind::RouterIpv4:
            return RouterLine(way, port);
        case WayIn::Kind::RouterIpv6:
            return PinholeLine(way, port);
        case WayIn::Kind::Relay:
            return RelayLine(way);
    }
    // Reached only by a kind that no case names; the empty line makes WaitingLinesOf pass over it.
    return {};
}

WaitingLines WaitingLinesOf(std::uint16_t port, const std::vector<WayIn>& found) {
    std::vector<WayIn> ways = found;
    // Stable, so that ways of one kind, such as several addresses of this machine, stay in the
    // order they were found.
    std::stable_sort(ways.begin(), ways.end(),
                     [](const WayIn& a, const WayIn& b) { return a.kind < b.kind; });
    WaitingLines lines{.waiting = {QString(WaitingOnPortText).arg(port), OthersCanConnectText}};
    for (const WayIn& way : ways) {
        if (way.kind != WayIn::Kind::ThisMachine) continue;
        lines.waiting.append(WayInLine(way, port));
        // With another reason the line is a sentence about who can connect, which is no use to
        // paste, so waysIn gets only real addresses.
        if (way.reason == WayIn::Reason::None) {
            lines.waysIn.append(QString(AddressAndPortText).arg(way.address).arg(port));
        }
    }
    // A relay that gave an address and a router that refused come out relay first, whatever their
    // kinds' order, since the first pass takes only the relay.
    for (const bool typed : {true, false}) {
        for (const WayIn& way : ways) {
            if (way.kind == WayIn::Kind::ThisMachine || GivesAddressToType(way) != typed) continue;
            const QString line = WayInLine(way, port);
            // A beacon that is not announced has no sentence, and would otherwise leave a blank
            // line in the note.
            if (line.isEmpty()) continue;
            lines.ways.append(line);
            // The beacon's sentence comes in the second pass, so it is shown in ways but never
            // copied.
            if (typed) lines.waysIn.append(line);
        }
    }
    return lines;
}

// Leaves out waysIn, whose entries repeat addresses and sentences already in the other two lists.
QString WaitingDescription(const WaitingLines& lines) {
    // The field shows the note a page at a time and wraps its sentences; read aloud or hovered
    // over, it is one text, the addresses whole.
    return (lines.waiting + lines.ways).join(' ');
}
