// SPDX-License-Identifier: MIT
// The ways in that the waiting host has found so far, as the reach parts hand them up: this
// machine's addresses once it waits on its port, and the latest word of each other way.
#pragma once

#include <QObject>
#include <cstdint>
#include <vector>

#include "reach/way_in.h"

class WaysInFound : public QObject {
    Q_OBJECT

  public:
    explicit WaysInFound(QObject* parent = nullptr);

    // The host waits on this port, reached through these addresses of this machine; the other
    // ways found before are forgotten.
    void WaitOn(std::uint16_t port, std::vector<WayIn> machine);
    // The latest word of one way other than this machine's, which replaces the one before of its
    // kind: the router answers again when it drops an opening and when it has it made anew.
    void Found(const WayIn& way);

    std::uint16_t Port() const { return port_; }
    const std::vector<WayIn>& Ways() const { return ways_; }

  signals:
    // A way other than this machine's was found, or its word changed.
    void changed();

  private:
    std::uint16_t port_ = 0;
    std::vector<WayIn> ways_;
};
