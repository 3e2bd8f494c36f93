// SPDX-License-Identifier: MIT
// The host's beacon and router port started and stopped, and their lines in the waiting note.
#include "ui/host_reach.h"

#include <QWidget>

#include "protocol/readable_name.h"
#include "reach/lan_beacon_sender.h"
#include "reach/reach_texts.h"
#include "reach/router_answer.h"
#include "reach/router_port.h"
#include "ui/field_layout.h"
#include "ui/waiting_note.h"

HostReach::HostReach(ReachChoices choices, LanBeaconSender& beacon, RouterPort* router,
                     const QWidget& window, QObject* parent)
    : QObject(parent), choices_(choices), beacon_(beacon), router_(router), window_(window) {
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
        routerNote_ = Wrapped(RouterAskingLine(port));
    }
    if (choices_.announceOnNetwork) beacon_.Start(port, ReadableName(playerName));
}

void HostReach::ShowRouterAnswer(const RouterAnswer& answer, std::uint16_t port) {
    QStringList& note =
        answer.family == RouterAnswer::Family::Ipv6 ? pinholeNote_ : routerNote_;
    note = Wrapped(RouterAnswerLine(answer, port, router_->LanAddressUsed()));
    emit noteChanged();
}

void HostReach::StopAnnouncing() { beacon_.Stop(); }

void HostReach::LetGoOfRouterPort() {
    if (router_) router_->LetGo();
}

QStringList HostReach::Note() const {
    return NoteWithin(waitingNote_, announceNote_ + routerNote_ + pinholeNote_);
}

QStringList HostReach::Wrapped(const QString& text) const {
    return WrappedToWidth(text, window_.fontMetrics(), NoteArea.width());
}
