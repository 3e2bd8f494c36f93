// SPDX-License-Identifier: MIT
// The game's link to the other player over the socket control; it tells when a host is about to
// listen and when it listens, so that the program's parts can start being found.
#pragma once

#include <QObject>
#include <cstdint>

#include "game/game_ports.h"

class SocketControl;

class LinkAdapter : public QObject, public LinkPort {
    Q_OBJECT

  public:
    explicit LinkAdapter(SocketControl& link, QObject* parent = nullptr);

    void SendIfConnected(std::string_view text) override;
    void SendMoveIfRoom(std::string_view text) override;
    void CloseLink() override;
    void StartListening(std::int32_t port) override;
    void ConnectToHost(std::string_view host, std::int32_t port) override;

  signals:
    // The host is about to listen on this port: the waiting field tells of it from now on, also
    // while a failure to listen is on its way.
    void listenAsked(std::uint16_t port);
    // The host listens on this port; only now is it worth being found.
    void listening(std::uint16_t port);

  private:
    SocketControl& link_;
};
