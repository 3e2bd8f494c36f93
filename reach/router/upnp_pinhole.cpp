// SPDX-License-Identifier: MIT
// IGDv2 pinholes: the search through libminiupnpc, then the firewall's state, the pinhole, its
// renewal, its packet count as the look at whether it is still there, and its removal, each
// asked in one bounded call of upnp_calls.h.
#include "reach/router/upnp_pinhole.h"

#include <optional>
#include <string>

#include "reach/router/upnp_calls.h"
#include "reach/router/upnp_mapping.h"

namespace {

using Clock = std::chrono::steady_clock;

// The UPnP errors of a router that has no way to count a pinhole's packets; any other error
// (704 for one, no such pinhole) says that it is gone.
constexpr int InvalidAction = 401;
constexpr int ActionNotImplemented = 602;
// IGDv2 names the protocol by its number.
constexpr char TcpProtocolNumber[] = "6";
// Any remote host and port: an empty host, as "::" would be taken for that address itself.
constexpr char AnyRemoteHost[] = "";
constexpr char AnyRemotePort[] = "0";
// The discovery's multicast goes no further than the router.
constexpr unsigned char SearchTtl = 2;
// The library's flag for a search on IPv6's multicast group.
constexpr int SearchOverIpv6 = 1;
// What looking through the devices that answered the search came to.
enum class FirewallSearch {
    Found,
    // No device describes an IPv6 firewall control service.
    NoneFound,
    // None does, and one of them misbehaved while it was asked for its description.
    Misbehaved,
};

// The first device found that describes an IPv6 firewall control service.
FirewallSearch FindFirewallControl(UPNPDev* devices, UPNPUrls& urls, IGDdatas& data,
                                   const ExchangeEnd& end) {
    bool misbehaved = false;
    for (UPNPDev* device = devices; device != nullptr; device = device->pNext) {
        std::string lanAddress;
        const DescriptionRead read =
            ReadDescription(device->descURL, device->scope_id, urls, data, lanAddress, end);
        misbehaved = misbehaved || read == DescriptionRead::Misbehaved;
        if (read != DescriptionRead::Read) continue;
        if (data.IPv6FC.servicetype[0] != '\0' && urls.controlURL_6FC != nullptr &&
            urls.controlURL_6FC[0] != '\0') {
            return FirewallSearch::Found;
        }
        FreeUPNPUrls(&urls);
    }
    return misbehaved ? FirewallSearch::Misbehaved : FirewallSearch::NoneFound;
}

// The value of a successful answer that gives it; nothing otherwise.
std::optional<std::string> ValueOfSuccess(const UpnpReply& reply, const char* name) {
    if (reply.Code({name}) != UpnpSuccess) return std::nullopt;
    return reply.Value(name);
}

// A UPnP boolean as IGDv2 writes it, "1" or "0", or as the UPnP Device Architecture allows
// beside them; anything but a plain no counts as yes, so that a router that writes its firewall's
// state oddly is asked for the pinhole and says itself whether it opens it.
bool BooleanOf(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text != "0" && text != "false" && text != "no";
}

class UpnpPinhole : public HeldMapping {
  public:
    UpnpPinhole(UPNPUrls urls, IGDdatas data, std::string id, std::stop_token letGo)
        : urls_(urls), data_(data), id_(std::move(id)), letGo_(std::move(letGo)) {}
    ~UpnpPinhole() override { FreeUPNPUrls(&urls_); }
    UpnpPinhole(const UpnpPinhole&) = delete;
    UpnpPinhole& operator=(const UpnpPinhole&) = delete;

    std::chrono::milliseconds RenewAfter() const override { return LeaseAskedFor / 2; }

    bool Renew() override {
        return CallUpnp(urls_.controlURL_6FC, data_.IPv6FC.servicetype, "UpdatePinhole",
                        {{"UniqueID", id_}, {"NewLeaseTime", std::to_string(LeaseAskedFor.count())}},
                        ExchangeEnd{Clock::now() + RouterExchangeBound, letGo_})
                   .Code() == UpnpSuccess;
    }

    // The packet count is asked only for the answer that the pinhole is there; a router that
    // cannot count is taken at its word that the pinhole lasts its lease.
    bool StillHeld() override {
        const int asked = CallUpnp(urls_.controlURL_6FC, data_.IPv6FC.servicetype,
                                   "GetPinholePackets", {{"UniqueID", id_}},
                                   ExchangeEnd{Clock::now() + RouterExchangeBound, letGo_})
                              .Code({"PinholePackets"});
        return asked == UpnpSuccess || asked == InvalidAction || asked == ActionNotImplemented;
    }

    void Remove() override {
        CallUpnp(urls_.controlURL_6FC, data_.IPv6FC.servicetype, "DeletePinhole",
                 {{"UniqueID", id_}}, ExchangeEnd{Clock::now() + MappingRemovalBound, {}});
    }

  private:
    UPNPUrls urls_;
    IGDdatas data_;
    std::string id_;
    // The game's letting go, which ends a look or a renewal but not the removal.
    std::stop_token letGo_;
};

}  // namespace

MappingAttempt OpenPinholeWithUpnp(const QHostAddress& client, std::uint16_t port,
                                   std::atomic<bool>& heard, const ExchangeEnd& end) {
    MappingAttempt result;
    // The router is searched for over IPv6, so that its control calls come from this machine's
    // IPv6 address: a router lets a client open pinholes to its own address only.
    UPNPDev* devices =
        SearchForRouter(UpnpDiscoveryDelayMs, nullptr, SearchOverIpv6, SearchTtl, end);
    if (devices == nullptr) return result;
    heard = true;
    UPNPUrls urls{};
    IGDdatas data{};
    const FirewallSearch found = FindFirewallControl(devices, urls, data, end);
    freeUPNPDevlist(devices);
    // A device that answers the search and then misbehaves is a router that will not let the
    // address in, as one that keeps the game waiting is.
    if (found == FirewallSearch::Misbehaved) result.outcome = MappingAttempt::Outcome::Refused;
    if (found != FirewallSearch::Found) return result;
    result.outcome = MappingAttempt::Outcome::Refused;
    const UpnpReply firewall =
        CallUpnp(urls.controlURL_6FC, data.IPv6FC.servicetype, "GetFirewallStatus", {}, end);
    const bool told = firewall.Code({"FirewallEnabled", "InboundPinholeAllowed"}) == UpnpSuccess;
    const bool firewallEnabled = told && BooleanOf(*firewall.Value("FirewallEnabled"));
    const bool inboundAllowed = told && BooleanOf(*firewall.Value("InboundPinholeAllowed"));
    if (!told || (firewallEnabled && !inboundAllowed)) {
        FreeUPNPUrls(&urls);
        return result;
    }
    const std::string address = client.toString().toStdString();
    result.externalAddress = address;
    result.externalPort = port;
    // A router whose IPv6 firewall is off lets every connection in: there is nothing to open.
    if (!firewallEnabled) {
        FreeUPNPUrls(&urls);
        result.outcome = MappingAttempt::Outcome::Mapped;
        return result;
    }
    const std::optional<std::string> id = ValueOfSuccess(
        CallUpnp(urls.controlURL_6FC, data.IPv6FC.servicetype, "AddPinhole",
                 {{"RemoteHost", AnyRemoteHost},
                  {"RemotePort", AnyRemotePort},
                  {"InternalClient", address},
                  {"InternalPort", std::to_string(port)},
                  {"Protocol", TcpProtocolNumber},
                  {"LeaseTime", std::to_string(LeaseAskedFor.count())}},
                 end),
        "UniqueID");
    if (!id) {
        FreeUPNPUrls(&urls);
        result.externalPort = 0;
        result.externalAddress.clear();
        return result;
    }
    result.outcome = MappingAttempt::Outcome::Mapped;
    result.mapping = std::make_unique<UpnpPinhole>(urls, data, *id, end.letGo);
    return result;
}
