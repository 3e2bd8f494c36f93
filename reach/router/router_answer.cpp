// SPDX-License-Identifier: MIT
// The router's answer put into the waiting field's words.
#include "reach/router/router_answer.h"

#include "reach/reach_texts.h"

QString RouterAskingLine(std::uint16_t port) {
    return QString::fromUtf8(RouterAskingText).arg(port);
}

namespace {

QString PinholeAnswerLine(const RouterAnswer& answer, std::uint16_t port) {
    switch (answer.outcome) {
        case RouterAnswer::Outcome::Opened:
            return QString::fromUtf8(PinholeOpenedText)
                .arg(answer.externalAddress)
                .arg(answer.externalPort);
        case RouterAnswer::Outcome::Refused:
        case RouterAnswer::Outcome::SharedAddress:
        case RouterAnswer::Outcome::NotConnected:
            return QString::fromUtf8(PinholeRefusedText).arg(port).arg(answer.externalAddress);
        case RouterAnswer::Outcome::NoLongerForwarded:
            return QString::fromUtf8(PinholeLostText).arg(port).arg(answer.externalAddress);
        case RouterAnswer::Outcome::NoAnswer:
            break;
    }
    return QString::fromUtf8(PinholeNoControlText).arg(port).arg(answer.externalAddress);
}

}  // namespace

QString RouterAnswerLine(const RouterAnswer& answer, std::uint16_t port,
                         const QString& lanAddress) {
    if (answer.family == RouterAnswer::Family::Ipv6) return PinholeAnswerLine(answer, port);
    const QString here = lanAddress.isEmpty() ? QString::fromUtf8(ThisComputerText) : lanAddress;
    switch (answer.outcome) {
        case RouterAnswer::Outcome::Opened:
            return QString::fromUtf8(RouterOpenedText)
                .arg(answer.externalAddress)
                .arg(answer.externalPort);
        case RouterAnswer::Outcome::SharedAddress:
            return QString::fromUtf8(RouterSharedAddressText);
        case RouterAnswer::Outcome::NotConnected:
            return QString::fromUtf8(RouterNotConnectedText);
        case RouterAnswer::Outcome::Refused:
            return QString::fromUtf8(RouterRefusedText).arg(port).arg(here);
        case RouterAnswer::Outcome::NoLongerForwarded:
            return QString::fromUtf8(RouterLostText).arg(answer.externalPort).arg(port).arg(here);
        case RouterAnswer::Outcome::NoAnswer:
            break;
    }
    return QString::fromUtf8(RouterSilentText).arg(port).arg(here);
}
