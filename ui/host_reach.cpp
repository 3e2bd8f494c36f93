// SPDX-License-Identifier: MIT
// The host's beacon, router port and relay started and stopped, and their lines in the waiting
// note.
#include "ui/host_reach.h"

#include <QWidget>

#include "protocol/readable_name.h"
#include "reach/lan/lan_beacon_sender.h"
#include "reach/reach_texts.h"
#include "reach/router/router_answer.h"
#include "reach/router/router_port.h"
#include "reach/relay/turn_relay.h"
#include "ui/field_layout.h"
#include "ui/waiting_note.h"

namespace {

// The relay's one line when it gave no address.
const char* RelayFailureText(RelayFailure failure) {
    switch (failure) {
        case RelayFailure::Unreachable:
            return RelayUnreachableText;
        case RelayFailure::CredentialsRefused:
            return RelayCredentialsRefusedText;
        case RelayFailure::NoQuota:
            return RelayNoQuotaText;
        case RelayFailure::NoAnswer:
            return RelayNoAnswerText;
        case RelayFailure::Lost:
            return RelayLostText;
        case RelayFailure::UnusableAddress:
            return RelayUnusableAddressText;
        case RelayFailure::Refused:
            break;
    }
    return RelayRefusedText;
}

}  // namespace

HostReach::HostReach(ReachChoices choices, LanBeaconSender& beacon, RouterPort* router,
                     TurnRelay* relay, const QWidget& window, QObject* parent)
    : QObject(parent),
      choices_(choices),
      beacon_(beacon),
      router_(router),
      relay_(relay),
      window_(window) {
    // The waiting field tells of the beacon only while it really goes out on some interface.
    connect(&beacon_, &LanBeaconSender::heardChanged, this, [this](bool heard) {
        announceNote_ = heard ? Wrapped(QString(AnnouncedAsText)
                                            .arg(QString::fromStdString(ReadableName(playerName_))))
                              : QStringList{};
        emit noteChanged();
    });
}

void HostReach::NoteWaiting(std::uint16_t port) {
    const OfferedAddresses offered = AddressesForOthers(MachineAddresses());
    waitingNote_ = WaitingNote(port, offered);
    addressToLetIn_ = AddressToLetIn(offered);
}

void HostReach::Start(std::uint16_t port, const std::string& playerName) {
    playerName_ = playerName;
    if (choices_.openRouterPort && router_) {
        connect(router_, &RouterPort::answered, this,
                [this, port](const RouterAnswer& answer) { ShowRouterAnswer(answer, port); });
        router_->Open(port, addressToLetIn_.isNull() ? QString() : addressToLetIn_.toString());
        routerNote_ = {Wrapped(RouterAskingLine(port))};
    }
    if (choices_.joinThroughRelay && relay_) {
        connect(relay_, &TurnRelay::allocated, this, [this](const QString& address, std::uint16_t on) {
            ShowRelayLine(QString(RelayAllocatedText).arg(address).arg(on), true);
        });
        connect(relay_, &TurnRelay::failed, this,
                [this](RelayFailure failure) { ShowRelayLine(RelayFailureText(failure), false); });
        relayNote_ = {Wrapped(RelayAskingText)};
        relay_->Allocate();
    }
    if (choices_.announceOnNetwork) beacon_.Start(port, ReadableName(playerName));
}

void HostReach::ShowRelayLine(const QString& text, bool waysIn) {
    relayNote_ = {Wrapped(text), waysIn};
    emit noteChanged();
}

void HostReach::LetGoOfRelay() {
    if (relay_) relay_->Release();
}

void HostReach::ShowRouterAnswer(const RouterAnswer& answer, std::uint16_t port) {
    FollowingPart& note =
        answer.family == RouterAnswer::Family::Ipv6 ? pinholeNote_ : routerNote_;
    note = {Wrapped(RouterAnswerLine(answer, port, router_->LanAddressUsed())),
            answer.outcome == RouterAnswer::Outcome::Opened};
    emit noteChanged();
}

void HostReach::StopAnnouncing() { beacon_.Stop(); }

void HostReach::LetGoOfRouterPort() {
    if (router_) router_->LetGo();
}

QStringList HostReach::Note() const {
    return NoteWithin(waitingNote_,
                      WaysInFirst({{announceNote_}, routerNote_, pinholeNote_, relayNote_}));
}

QStringList HostReach::Wrapped(const QString& text) const {
    return WrappedToWidth(text, window_.fontMetrics(), NoteArea.width());
}
