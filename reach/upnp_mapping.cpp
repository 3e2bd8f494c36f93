// SPDX-License-Identifier: MIT
// UPnP IGD through libminiupnpc: the router's description, its connection's state and external
// address, and the mapping, each asked with the library's single calls, which API 17 (Debian 12)
// and 18 share.
#include "reach/upnp_mapping.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/address_kind.h"

namespace {

// The UPnP errors that the mapping's steps tell apart.
constexpr int NoSuchEntry = 714;
constexpr int ConflictInMappingEntry = 718;
constexpr int SamePortValuesRequired = 724;
constexpr int OnlyPermanentLeasesSupported = 725;
// The discovery's multicast goes no further than the router.
constexpr unsigned char SearchTtl = 2;

// The first of the devices found that offers an internet connection service, read from its
// description; false when none does. The library's own choice (UPNP_GetValidIGD) asks each
// router's state in ways that it lumps together, so the game asks them itself.
bool FindGateway(UPNPDev* devices, UPNPUrls& urls, IGDdatas& data, std::string& lanAddress) {
    for (UPNPDev* device = devices; device != nullptr; device = device->pNext) {
        char lan[64] = {};
        if (UPNP_GetIGDFromUrl(device->descURL, &urls, &data, lan, sizeof lan) != 1) continue;
        if (data.first.servicetype[0] != '\0' && urls.controlURL != nullptr) {
            lanAddress = lan;
            return true;
        }
        FreeUPNPUrls(&urls);
    }
    return false;
}

// What the router says of its connection and its address outside, as the mapping's outcome;
// Mapped where the mapping may be asked for on `external`.
MappingAttempt::Outcome AskGatewayState(const UPNPUrls& urls, const IGDdatas& data,
                                        std::string& external) {
    char status[64] = {};
    char lastError[64] = {};
    unsigned int uptime = 0;
    const bool statusTold = UPNP_GetStatusInfo(urls.controlURL, data.first.servicetype, status,
                                               &uptime, lastError) == UPNPCOMMAND_SUCCESS;
    char address[40] = {};
    const bool addressTold = statusTold && UPNP_GetExternalIPAddress(
                                               urls.controlURL, data.first.servicetype,
                                               address) == UPNPCOMMAND_SUCCESS;
    external = address;
    const RouterReport report =
        JudgeRouterReport(statusTold ? std::optional<std::string_view>(status) : std::nullopt,
                          addressTold ? std::optional<std::string_view>(external) : std::nullopt);
    switch (report) {
        case RouterReport::Usable: return MappingAttempt::Outcome::Mapped;
        case RouterReport::SharedOrPrivate: return MappingAttempt::Outcome::SharedAddress;
        case RouterReport::NotConnected: return MappingAttempt::Outcome::NotConnected;
        case RouterReport::Failed: break;
    }
    return MappingAttempt::Outcome::Refused;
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

    bool StillHeld() override { return OwnerOfEntry() == EntryOwner::ThisGame; }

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

MappingAttempt MapWithUpnp(std::uint16_t port, const std::string& lanAddress,
                           std::atomic<bool>& heard) {
    MappingAttempt result;
    int error = 0;
    UPNPDev* devices = upnpDiscover(UpnpDiscoveryDelayMs,
                                    lanAddress.empty() ? nullptr : lanAddress.c_str(), nullptr,
                                    UPNP_LOCAL_PORT_ANY, 0, SearchTtl, &error);
    if (devices == nullptr) return result;
    heard = true;
    UPNPUrls urls{};
    IGDdatas data{};
    std::string gatewayLanAddress;
    const bool found = FindGateway(devices, urls, data, gatewayLanAddress);
    freeUPNPDevlist(devices);
    if (!found) return result;
    std::string external;
    result.outcome = AskGatewayState(urls, data, external);
    if (result.outcome != MappingAttempt::Outcome::Mapped) {
        FreeUPNPUrls(&urls);
        return result;
    }
    auto mapping = std::make_unique<UpnpMapping>(urls, data, gatewayLanAddress, port);
    result.externalPort = mapping->Add();
    if (result.externalPort == 0) {
        result.outcome = MappingAttempt::Outcome::Refused;
        return result;
    }
    result.externalAddress = external;
    result.mapping = std::move(mapping);
    return result;
}
