// SPDX-License-Identifier: MIT
// UPnP IGD: the search through libminiupnpc, then the router's description, its connection's
// state and external address, and the mapping, each asked in one bounded call of upnp_calls.h.
#include "reach/router/upnp_mapping.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/address_kind.h"
#include "reach/router/upnp_calls.h"

namespace {

using Clock = std::chrono::steady_clock;

// The UPnP errors that the mapping's steps tell apart.
constexpr int NoSuchEntry = 714;
constexpr int ConflictInMappingEntry = 718;
constexpr int SamePortValuesRequired = 724;
constexpr int OnlyPermanentLeasesSupported = 725;
// The discovery's multicast goes no further than the router.
constexpr unsigned char SearchTtl = 2;

// What looking through the devices that answered the search came to.
enum class GatewaySearch {
    Found,
    // No device describes an internet connection service.
    NoneFound,
    // None does, and one of them misbehaved while it was asked for its description.
    Misbehaved,
};

// The first of the devices found that offers an internet connection service, read from its
// description. The library's own choice (UPNP_GetValidIGD) asks each router's state in ways that
// it lumps together, so the game asks them itself.
GatewaySearch FindGateway(UPNPDev* devices, UPNPUrls& urls, IGDdatas& data,
                          std::string& lanAddress, const ExchangeEnd& end) {
    bool misbehaved = false;
    for (UPNPDev* device = devices; device != nullptr; device = device->pNext) {
        const DescriptionRead read =
            ReadDescription(device->descURL, device->scope_id, urls, data, lanAddress, end);
        misbehaved = misbehaved || read == DescriptionRead::Misbehaved;
        if (read != DescriptionRead::Read) continue;
        if (data.first.servicetype[0] != '\0' && urls.controlURL != nullptr) {
            return GatewaySearch::Found;
        }
        FreeUPNPUrls(&urls);
    }
    return misbehaved ? GatewaySearch::Misbehaved : GatewaySearch::NoneFound;
}

// The value of a successful answer that gives each of the values required; nothing otherwise.
std::optional<std::string> ValueTold(const UpnpReply& reply, const char* name,
                                     std::initializer_list<const char*> required) {
    if (reply.Code(required) != UpnpSuccess) return std::nullopt;
    return reply.Value(name);
}

// What the router says of its connection and its address outside, as the mapping's outcome;
// Mapped where the mapping may be asked for on `external`.
MappingAttempt::Outcome AskGatewayState(const UPNPUrls& urls, const IGDdatas& data,
                                        std::string& external, const ExchangeEnd& end) {
    const std::optional<std::string> status =
        ValueTold(CallUpnp(urls.controlURL, data.first.servicetype, "GetStatusInfo", {}, end),
                  "NewConnectionStatus", {"NewConnectionStatus", "NewUptime"});
    std::optional<std::string> address;
    if (status) {
        address = ValueTold(CallUpnp(urls.controlURL, data.first.servicetype,
                                     "GetExternalIPAddress", {}, end),
                            "NewExternalIPAddress", {"NewExternalIPAddress"});
    }
    external = address.value_or(std::string());
    const RouterReport report = JudgeRouterReport(
        status ? std::optional<std::string_view>(*status) : std::nullopt,
        address ? std::optional<std::string_view>(external) : std::nullopt);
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

// A port number written in full; nothing for any other text.
std::optional<int> PortOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    int port = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, port);
    if (error != std::errc() || stop != end) return std::nullopt;
    return port;
}

class UpnpMapping : public HeldMapping {
  public:
    UpnpMapping(UPNPUrls urls, IGDdatas data, std::string lanAddress, std::uint16_t port,
                std::stop_token letGo)
        : urls_(urls),
          data_(data),
          lanAddress_(std::move(lanAddress)),
          port_(port),
          letGo_(std::move(letGo)) {}
    ~UpnpMapping() override { FreeUPNPUrls(&urls_); }
    UpnpMapping(const UpnpMapping&) = delete;
    UpnpMapping& operator=(const UpnpMapping&) = delete;

    // Maps the port on the first external port that no other program holds and the router
    // grants, by the exchange's end; gives that port, or 0.
    std::uint16_t Add(const ExchangeEnd& end) {
        end_ = end;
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

    std::chrono::milliseconds RenewAfter() const override {
        return permanent_ ? std::chrono::seconds{0} : LeaseAskedFor / 2;
    }

    // A look and a renewal are one exchange with the router each, and bounded as one.
    bool Renew() override {
        end_ = {Clock::now() + RouterExchangeBound, letGo_};
        return OwnerOfEntry() != EntryOwner::Another && AddEntry() == 0;
    }

    bool StillHeld() override {
        end_ = {Clock::now() + RouterExchangeBound, letGo_};
        return OwnerOfEntry() == EntryOwner::ThisGame;
    }

    void Remove() override {
        end_ = {Clock::now() + MappingRemovalBound, {}};
        if (OwnerOfEntry() != EntryOwner::ThisGame) return;
        CallUpnp(urls_.controlURL, data_.first.servicetype, "DeletePortMapping",
                 {{"NewRemoteHost", ""}, {"NewExternalPort", std::to_string(externalPort_)},
                  {"NewProtocol", "TCP"}},
                 end_);
    }

  private:
    EntryOwner OwnerOfEntry() const {
        const UpnpReply entry =
            CallUpnp(urls_.controlURL, data_.first.servicetype, "GetSpecificPortMappingEntry",
                     {{"NewRemoteHost", ""}, {"NewExternalPort", std::to_string(externalPort_)},
                      {"NewProtocol", "TCP"}},
                     end_);
        const int found = entry.Code({"NewInternalClient"});
        if (found == NoSuchEntry) return EntryOwner::Nobody;
        // A router that cannot tell whose the port is may hold another program's mapping on it.
        if (found != UpnpSuccess) return EntryOwner::Another;
        const bool ours = entry.Value("NewInternalClient") == lanAddress_ &&
                          PortOf(entry.Value("NewInternalPort")) == port_;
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
        const std::string lease = std::to_string(permanent_ ? 0 : LeaseAskedFor.count());
        return CallUpnp(urls_.controlURL, data_.first.servicetype, "AddPortMapping",
                        {{"NewRemoteHost", ""},
                         {"NewExternalPort", std::to_string(externalPort_)},
                         {"NewProtocol", "TCP"},
                         {"NewInternalPort", std::to_string(port_)},
                         {"NewInternalClient", lanAddress_},
                         {"NewEnabled", "1"},
                         {"NewPortMappingDescription", MappingDescription},
                         {"NewLeaseDuration", lease}},
                        end_)
            .Code();
    }

    UPNPUrls urls_;
    IGDdatas data_;
    std::string lanAddress_;
    std::uint16_t port_;
    std::uint16_t externalPort_ = 0;
    bool permanent_ = false;
    // The game's letting go, which ends a look or a renewal but not the removal.
    std::stop_token letGo_;
    // When the exchange going on with the router is to end.
    ExchangeEnd end_;
};

}  // namespace

MappingAttempt MapWithUpnp(std::uint16_t port, const std::string& lanAddress,
                           std::atomic<bool>& heard, const ExchangeEnd& end) {
    MappingAttempt result;
    UPNPDev* devices = SearchForRouter(UpnpDiscoveryDelayMs,
                                       lanAddress.empty() ? nullptr : lanAddress.c_str(), 0,
                                       SearchTtl, end);
    if (devices == nullptr) return result;
    heard = true;
    UPNPUrls urls{};
    IGDdatas data{};
    std::string gatewayLanAddress;
    const GatewaySearch found = FindGateway(devices, urls, data, gatewayLanAddress, end);
    freeUPNPDevlist(devices);
    // A device that answers the search and then misbehaves is a router that will not open the
    // port, as one that keeps the game waiting is.
    if (found == GatewaySearch::Misbehaved) result.outcome = MappingAttempt::Outcome::Refused;
    if (found != GatewaySearch::Found) return result;
    std::string external;
    result.outcome = AskGatewayState(urls, data, external, end);
    if (result.outcome != MappingAttempt::Outcome::Mapped) {
        FreeUPNPUrls(&urls);
        return result;
    }
    auto mapping = std::make_unique<UpnpMapping>(urls, data, gatewayLanAddress, port, end.letGo);
    result.externalPort = mapping->Add(end);
    if (result.externalPort == 0) {
        result.outcome = MappingAttempt::Outcome::Refused;
        return result;
    }
    result.externalAddress = external;
    result.mapping = std::move(mapping);
    return result;
}
