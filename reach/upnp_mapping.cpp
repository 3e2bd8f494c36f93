// SPDX-License-Identifier: MIT
// UPnP IGD through libminiupnpc, for both its API 17 (Debian 12) and 18, whose UPNP_GetValidIGD
// takes the external address too and numbers its answers differently.
#include "reach/upnp_mapping.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "protocol/address_kind.h"

namespace {

// The UPnP errors that the mapping's steps tell apart.
constexpr int NoSuchEntry = 714;
constexpr int ConflictInMappingEntry = 718;
constexpr int SamePortValuesRequired = 724;
constexpr int OnlyPermanentLeasesSupported = 725;
// The discovery's multicast goes no further than the router.
constexpr unsigned char SearchTtl = 2;

enum class GatewayState { Connected, ReservedAddress, NotConnected, NotFound };

// The router found among the devices, and what UPNP_GetValidIGD says of it.
GatewayState FindGateway(UPNPDev* devices, UPNPUrls& urls, IGDdatas& data,
                         std::string& lanAddress) {
    char lan[64] = {};
#if MINIUPNPC_API_VERSION >= 18
    char wan[64] = {};
    const int found = UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan, wan, sizeof wan);
    lanAddress = lan;
    switch (found) {
        case 1: return GatewayState::Connected;
        case 2: return GatewayState::ReservedAddress;
        case 3: return GatewayState::NotConnected;
        default: return GatewayState::NotFound;
    }
#else
    const int found = UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan);
    lanAddress = lan;
    switch (found) {
        case 1: return GatewayState::Connected;
        case 2: return GatewayState::NotConnected;
        default: return GatewayState::NotFound;
    }
#endif
}

// Whose mapping, if any, the router holds on an external port.
enum class EntryOwner { Nobody, ThisGame, Another };

class UpnpMapping : public HeldMapping {
  public:
    UpnpMapping(UPNPUrls urls, IGDdatas data, std::string lanAddress, std::uint16_t port)
        : urls_(urls), data_(data), lanAddress_(std::move(lanAddress)), port_(port) {}
    ~UpnpMapping() override { FreeUPNPUrls(&urls_); }
    UpnpMapping(const UpnpMapping&) = delete;
    UpnpMapping& operator=(const UpnpMapping&) = delete;

    // Maps the port on the first external port that no other program holds and the router
    // grants; gives that port, or 0.
    std::uint16_t Add() {
        for (int offset = 0; offset <= OtherPortsTried; ++offset) {
            const int candidate = port_ + offset;
            if (candidate > 65535) break;
            externalPort_ = static_cast<std::uint16_t>(candidate);
            if (OwnerOfEntry() == EntryOwner::Another) continue;
            const int added = AddEntry();
            if (added == 0) return externalPort_;
            if (added != ConflictInMappingEntry && added != SamePortValuesRequired) break;
        }
        externalPort_ = 0;
        return 0;
    }

    std::chrono::seconds RenewAfter() const override {
        return permanent_ ? std::chrono::seconds{0} : LeaseAskedFor / 2;
    }

    bool Renew() override {
        return OwnerOfEntry() != EntryOwner::Another && AddEntry() == 0;
    }

    void Remove() override {
        if (OwnerOfEntry() != EntryOwner::ThisGame) return;
        const std::string external = std::to_string(externalPort_);
        UPNP_DeletePortMapping(urls_.controlURL, data_.first.servicetype, external.c_str(), "TCP",
                               nullptr);
    }

  private:
    EntryOwner OwnerOfEntry() const {
        const std::string external = std::to_string(externalPort_);
        char client[40] = {};
        char internalPort[8] = {};
        char description[96] = {};
        char enabled[8] = {};
        char lease[24] = {};
        const int found = UPNP_GetSpecificPortMappingEntry(
            urls_.controlURL, data_.first.servicetype, external.c_str(), "TCP", nullptr, client,
            internalPort, description, enabled, lease);
        if (found == NoSuchEntry) return EntryOwner::Nobody;
        // A router that cannot tell whose the port is may hold another program's mapping on it.
        if (found != UPNPCOMMAND_SUCCESS) return EntryOwner::Another;
        const bool ours = lanAddress_ == client && std::atoi(internalPort) == port_;
        return ours ? EntryOwner::ThisGame : EntryOwner::Another;
    }

    // Where the router takes only permanent leases, the game takes one and removes it itself.
    int AddEntry() {
        const int added = AddEntryWithLease();
        if (added != OnlyPermanentLeasesSupported || permanent_) return added;
        permanent_ = true;
        return AddEntryWithLease();
    }

    int AddEntryWithLease() const {
        const std::string external = std::to_string(externalPort_);
        const std::string internal = std::to_string(port_);
        const std::string lease = std::to_string(permanent_ ? 0 : LeaseAskedFor.count());
        return UPNP_AddPortMapping(urls_.controlURL, data_.first.servicetype, external.c_str(),
                                   internal.c_str(), lanAddress_.c_str(), MappingDescription,
                                   "TCP", nullptr, lease.c_str());
    }

    UPNPUrls urls_;
    IGDdatas data_;
    std::string lanAddress_;
    std::uint16_t port_;
    std::uint16_t externalPort_ = 0;
    bool permanent_ = false;
};

}  // namespace

MappingAttempt MapWithUpnp(std::uint16_t port, const std::string& lanAddress) {
    MappingAttempt result;
    int error = 0;
    UPNPDev* devices = upnpDiscover(UpnpDiscoveryDelayMs,
                                    lanAddress.empty() ? nullptr : lanAddress.c_str(), nullptr,
                                    UPNP_LOCAL_PORT_ANY, 0, SearchTtl, &error);
    if (devices == nullptr) return result;
    UPNPUrls urls{};
    IGDdatas data{};
    std::string gatewayLanAddress;
    const GatewayState state = FindGateway(devices, urls, data, gatewayLanAddress);
    freeUPNPDevlist(devices);
    if (state != GatewayState::Connected) {
        FreeUPNPUrls(&urls);
        if (state != GatewayState::NotFound) result.outcome = MappingAttempt::Outcome::SharedAddress;
        return result;
    }
    char external[40] = {};
    const bool told =
        UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, external) == 0;
    const std::optional<std::uint32_t> address = told ? ReadIpv4(external) : std::nullopt;
    const AddressKind kind = address ? ClassifyIpv4(*address) : AddressKind::OtherReserved;
    if (kind != AddressKind::Public) {
        FreeUPNPUrls(&urls);
        if (kind == AddressKind::Private || kind == AddressKind::Shared) {
            result.outcome = MappingAttempt::Outcome::SharedAddress;
        }
        return result;
    }
    auto mapping = std::make_unique<UpnpMapping>(urls, data, gatewayLanAddress, port);
    result.externalPort = mapping->Add();
    if (result.externalPort == 0) return result;
    result.outcome = MappingAttempt::Outcome::Mapped;
    result.externalAddress = external;
    result.mapping = std::move(mapping);
    return result;
}
