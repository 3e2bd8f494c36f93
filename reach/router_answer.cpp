// SPDX-License-Identifier: MIT
// The router's answer put into the waiting field's words.
#include "reach/router_answer.h"

#include "reach/reach_texts.h"

QString RouterAskingLine(std::uint16_t port) {
    return QString::fromUtf8(RouterAskingText).arg(port);
}

QString RouterAnswerLine(const RouterAnswer& answer, std::uint16_t port,
                         const QString& lanAddress) {
    switch (answer.outcome) {
        case RouterAnswer::Outcome::Opened:
            return QString::fromUtf8(RouterOpenedText)
                .arg(answer.externalAddress)
                .arg(answer.externalPort);
        case RouterAnswer::Outcome::SharedAddress:
            return QString::fromUtf8(RouterSharedAddressText);
        case RouterAnswer::Outcome::NoAnswer:
            break;
    }
    return QString::fromUtf8(RouterSilentText)
        .arg(port)
        .arg(lanAddress.isEmpty() ? QString::fromUtf8(ThisComputerText) : lanAddress);
}
