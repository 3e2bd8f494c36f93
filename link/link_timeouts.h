// SPDX-License-Identifier: MIT
// How long the link waits for each thing that may never come. The defaults are the game's; a
// test sets shorter ones so that it need not wait them out.
#pragma once

struct LinkTimeouts {
    // A connection attempt that has not succeeded by then has failed.
    int connectMs = 10'000;
    // A connection that has sent no whole message by then is no player: a port scan, a stray
    // program or a copy that froze before it could introduce itself.
    int trialMs = 5'000;
    // After the goodbye the other side has this long to close its end before this side closes.
    int goodbyeMs = 2'000;
};
