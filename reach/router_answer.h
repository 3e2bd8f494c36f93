// SPDX-License-Identifier: MIT
// What the router said when the game asked it to let the game's port in, and how that reads.
#pragma once

#include <QString>
#include <cstdint>

struct RouterAnswer {
    enum class Outcome {
        // The router forwards externalPort on externalAddress to the game.
        Opened,
        // The router's own address on the internet side is private or shared by the provider: a
        // mapping would not let anyone in.
        SharedAddress,
        // The router says it is not connected to the internet.
        NotConnected,
        // A router answered but refused the mapping, failed, gave an address that is no use, or
        // took longer than the game waits.
        Refused,
        // No router answered, through NAT-PMP or UPnP.
        NoAnswer,
        // The mapping told of before is gone, or its renewal was refused; externalPort was its
        // port outside.
        NoLongerForwarded,
    };
    Outcome outcome = Outcome::NoAnswer;
    QString externalAddress;
    std::uint16_t externalPort = 0;
    // How the answer came: "NAT-PMP", "UPnP" or empty when none did or the game stopped waiting.
    QString way;
};

// The waiting field's words while the router is being asked.
QString RouterAskingLine(std::uint16_t port);

// The waiting field's words for the router's answer; lanAddress is this machine's address on the
// home network, empty when it has none.
QString RouterAnswerLine(const RouterAnswer& answer, std::uint16_t port, const QString& lanAddress);
