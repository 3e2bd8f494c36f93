// SPDX-License-Identifier: MIT
// A port mapping that this machine holds on its router, whichever protocol made it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class HeldMapping {
  public:
    virtual ~HeldMapping() = default;
    // How long after it was made or last renewed the mapping is to be renewed; zero for a
    // mapping that lasts until it is removed.
    virtual std::chrono::milliseconds RenewAfter() const = 0;
    // Asks the router to keep the mapping for another lease; false when it would not.
    virtual bool Renew() = 0;
    // Asks the router whether it still forwards the port to this machine; false when it no
    // longer does or will not say.
    virtual bool StillHeld() = 0;
    // Removes the mapping from the router, if it is still this machine's, waiting for the router
    // at most MappingRemovalBound.
    virtual void Remove() = 0;
};

// The lease asked for: long enough that a game never outlives it unrenewed, short enough that a
// mapping that a crash leaves behind goes by itself within the hour.
constexpr std::chrono::seconds LeaseAskedFor{3600};
// The longest that the removal of one mapping waits for the router: a router that answers at
// all does within milliseconds on the home network, and the end of a game waits for the removals.
constexpr std::chrono::milliseconds MappingRemovalBound{1000};
// The description that the router lists beside the game's mapping.
constexpr const char* MappingDescription = "Bixo";

// What one way of asking the router came to.
struct MappingAttempt {
    enum class Outcome {
        // The mapping is held, on a usable external address.
        Mapped,
        // The router's own external address is private or shared with other customers.
        SharedAddress,
        // The router says it has no connection to the internet.
        NotConnected,
        // A router answered, then refused the mapping, failed, or gave an address that is no use.
        Refused,
        // No router answered this way.
        Unanswered,
    };
    Outcome outcome = Outcome::Unanswered;
    std::string externalAddress;
    std::uint16_t externalPort = 0;
    std::unique_ptr<HeldMapping> mapping;
};
