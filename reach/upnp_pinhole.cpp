// SPDX-License-Identifier: MIT
// IGDv2 pinholes through libminiupnpc: the firewall's state, the pinhole, its renewal, its
// packet count as the look at whether it is still there, and its removal.
#include "reach/upnp_pinhole.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <string>

#include "reach/upnp_mapping.h"

namespace {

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
// The library writes a pinhole's id into a buffer of this size.
constexpr std::size_t PinholeIdBytes = 8;

// The first device found that describes an IPv6 firewall control service; false when none does.
bool FindFirewallControl(UPNPDev* devices, UPNPUrls& urls, IGDdatas& data) {
    for (UPNPDev* device = devices; device != nullptr; device = device->pNext) {
        char lan[64] = {};
        if (UPNP_GetIGDFromUrl(device->descURL, &urls, &data, lan, sizeof lan) != 1) continue;
        if (data.IPv6FC.servicetype[0] != '\0' && urls.controlURL_6FC != nullptr &&
            urls.controlURL_6FC[0] != '\0') {
            return true;
        }
        FreeUPNPUrls(&urls);
    }
    return false;
}

class UpnpPinhole : public HeldMapping {
  public:
    UpnpPinhole(UPNPUrls urls, IGDdatas data, std::string id)
        : urls_(urls), data_(data), id_(std::move(id)) {}
    ~UpnpPinhole() override { FreeUPNPUrls(&urls_); }
    UpnpPinhole(const UpnpPinhole&) = delete;
    UpnpPinhole& operator=(const UpnpPinhole&) = delete;

    std::chrono::seconds RenewAfter() const override { return LeaseAskedFor / 2; }

    bool Renew() override {
        const std::string lease = std::to_string(LeaseAskedFor.count());
        return UPNP_UpdatePinhole(urls_.controlURL_6FC, data_.IPv6FC.servicetype, id_.c_str(),
                                  lease.c_str()) == UPNPCOMMAND_SUCCESS;
    }

    // The packet count is asked only for the answer that the pinhole is there; a router that
    // cannot count is taken at its word that the pinhole lasts its lease.
    bool StillHeld() override {
        int packets = 0;
        const int asked = UPNP_GetPinholePackets(urls_.controlURL_6FC, data_.IPv6FC.servicetype,
                                                 id_.c_str(), &packets);
        return asked == UPNPCOMMAND_SUCCESS || asked == InvalidAction ||
               asked == ActionNotImplemented;
    }

    void Remove() override {
        UPNP_DeletePinhole(urls_.controlURL_6FC, data_.IPv6FC.servicetype, id_.c_str());
    }

  private:
    UPNPUrls urls_;
    IGDdatas data_;
    std::string id_;
};

}  // namespace

MappingAttempt OpenPinholeWithUpnp(const QHostAddress& client, std::uint16_t port,
                                   std::atomic<bool>& heard) {
    MappingAttempt result;
    int error = 0;
    // The router is searched for over IPv6, so that its control calls come from this machine's
    // IPv6 address: a router lets a client open pinholes to its own address only.
    UPNPDev* devices = upnpDiscover(UpnpDiscoveryDelayMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY,
                                    SearchOverIpv6, SearchTtl, &error);
    if (devices == nullptr) return result;
    heard = true;
    UPNPUrls urls{};
    IGDdatas data{};
    const bool found = FindFirewallControl(devices, urls, data);
    freeUPNPDevlist(devices);
    if (!found) return result;
    int firewallEnabled = 0;
    int inboundAllowed = 0;
    result.outcome = MappingAttempt::Outcome::Refused;
    if (UPNP_GetFirewallStatus(urls.controlURL_6FC, data.IPv6FC.servicetype, &firewallEnabled,
                               &inboundAllowed) != UPNPCOMMAND_SUCCESS ||
        (firewallEnabled != 0 && inboundAllowed == 0)) {
        FreeUPNPUrls(&urls);
        return result;
    }
    const std::string address = client.toString().toStdString();
    result.externalAddress = address;
    result.externalPort = port;
    // A router whose IPv6 firewall is off lets every connection in: there is nothing to open.
    if (firewallEnabled == 0) {
        FreeUPNPUrls(&urls);
        result.outcome = MappingAttempt::Outcome::Mapped;
        return result;
    }
    const std::string internalPort = std::to_string(port);
    const std::string lease = std::to_string(LeaseAskedFor.count());
    char id[PinholeIdBytes] = {};
    if (UPNP_AddPinhole(urls.controlURL_6FC, data.IPv6FC.servicetype, AnyRemoteHost, AnyRemotePort,
                        address.c_str(), internalPort.c_str(), TcpProtocolNumber, lease.c_str(),
                        id) != UPNPCOMMAND_SUCCESS) {
        FreeUPNPUrls(&urls);
        result.externalPort = 0;
        result.externalAddress.clear();
        return result;
    }
    result.outcome = MappingAttempt::Outcome::Mapped;
    result.mapping = std::make_unique<UpnpPinhole>(urls, data, id);
    return result;
}
