// SPDX-License-Identifier: MIT
// When one exchange with the router is to end: at its deadline, or as soon as the game lets go,
// so that the router's thread, which blocks in its calls, never keeps the end of a game waiting
// on a router that is slow to answer.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <stop_token>

// The longest that one exchange with the router may take, from the search for it to its last
// answer: a router that trickles its answers byte by byte would keep the library's calls going
// for a minute, so past this the game says what it knows and the thread's late work is dropped.
constexpr std::chrono::milliseconds RouterExchangeBound{4500};
// How often a call that waits on the router looks whether the game has let go.
constexpr std::chrono::milliseconds LetGoLookInterval{20};

struct ExchangeEnd {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // Asked for once the game lets go. A removal has none: it is the work that is left to do.
    std::stop_token letGo;

    bool Over() const {
        return letGo.stop_requested() || std::chrono::steady_clock::now() >= deadline;
    }
    // How long a wait may last before the end is looked at again: the milliseconds left,
    // rounded up, and no more than LetGoLookInterval where the game may let go.
    int WaitMs() const {
        const long long left = std::chrono::ceil<std::chrono::milliseconds>(
                                   deadline - std::chrono::steady_clock::now())
                                   .count();
        const long long most = letGo.stop_possible() ? LetGoLookInterval.count() : INT_MAX;
        return static_cast<int>(std::clamp<long long>(left, 0, most));
    }
};
