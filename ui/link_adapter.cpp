// SPDX-License-Identifier: MIT
// The game's link requests passed on to the socket control.
#include "ui/link_adapter.h"

#include <QByteArrayView>
#include <QString>

#include "link/socket_control.h"

namespace {

// The setup checks let through only ports from 1 to 65535.
std::uint16_t PortNumber(std::int32_t port) { return static_cast<std::uint16_t>(port); }

QByteArrayView Bytes(std::string_view text) {
    return QByteArrayView(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

LinkAdapter::LinkAdapter(SocketControl& link, QObject* parent) : QObject(parent), link_(link) {}

void LinkAdapter::SendIfConnected(std::string_view text) { link_.SendData(Bytes(text)); }

void LinkAdapter::SendMoveIfRoom(std::string_view text) { link_.SendLatest(Bytes(text)); }

void LinkAdapter::CloseLink() { link_.Close(); }

// Only a host that really listens is announced or asks the router for its port.
void LinkAdapter::StartListening(std::int32_t port) {
    emit listenAsked(PortNumber(port));
    link_.Listen(PortNumber(port));
    if (link_.IsListening()) emit listening(PortNumber(port));
}

void LinkAdapter::ConnectToHost(std::string_view host, std::int32_t port) {
    link_.Connect(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())),
                  PortNumber(port));
}
