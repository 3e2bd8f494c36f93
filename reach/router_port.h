// SPDX-License-Identifier: MIT
// The game's port opened on the home router for as long as a game lasts: asked for on a thread of
// its own, so that the windows never wait for the router, renewed before its lease ends, and
// removed when the game ends.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

#include "reach/router_answer.h"

struct RouterWork;

class RouterPort : public QObject {
    Q_OBJECT

  public:
    explicit RouterPort(QObject* parent = nullptr);
    // Lets go of the mapping and waits for the router to remove it, at most LetGoBound.
    ~RouterPort() override;
    RouterPort(const RouterPort&) = delete;
    RouterPort& operator=(const RouterPort&) = delete;

    // Asks the router, NAT-PMP first and then UPnP, to let the port in from the internet;
    // `answered` tells what it said. Once only.
    void Open(std::uint16_t port);
    // The mapping is removed as soon as it is made, or at once if it is made already; nothing
    // more is told.
    void LetGo();
    // This machine's address on the home network that the router is asked from.
    QString LanAddressUsed() const { return lanAddress_; }

    // How long the end of a game waits for the router to remove the mapping; a router that does
    // not answer by then keeps it until its lease ends.
    static constexpr std::chrono::milliseconds LetGoBound{2000};

  signals:
    // The router's answer, on the thread that made this object.
    void answered(const RouterAnswer& answer);

  private:
    std::shared_ptr<RouterWork> work_;
    QString lanAddress_;
};
