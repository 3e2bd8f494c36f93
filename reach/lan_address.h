// SPDX-License-Identifier: MIT
// This machine's IPv4 address on the network where its router is.
#pragma once

#include <QString>

// The address of the interface that holds the default route, or else of the first interface that
// is up and not loopback; empty when there is none. A second interface that holds the default
// route, as a VPN does, would take the router's discovery the wrong way, so it is named outright.
QString LanAddress();
