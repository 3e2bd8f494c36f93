// SPDX-License-Identifier: MIT
// NAT-PMP through libnatpmp: the external address, the mapping, its renewal and its removal,
// each waited for at most a bounded time.
#include "reach/router/natpmp_mapping.h"

#include <arpa/inet.h>
#include <natpmp.h>
#include <poll.h>

#include <algorithm>

#include "protocol/address_kind.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the answer to the request just sent, polling the socket between libnatpmp's own resends,
// until it comes, fails or the exchange is over (then NATPMP_TRYAGAIN).
int AwaitAnswer(natpmp_t& natpmp, natpmpresp_t& response, const ExchangeEnd& end) {
    while (true) {
        const int result = readnatpmpresponseorretry(&natpmp, &response);
        if (result != NATPMP_TRYAGAIN) return result;
        if (end.Over()) return NATPMP_TRYAGAIN;
        timeval resend{};
        long waitMs = end.WaitMs();
        if (getnatpmprequesttimeout(&natpmp, &resend) == 0) {
            waitMs = std::min(waitMs, resend.tv_sec * 1000 + resend.tv_usec / 1000 + 1);
        }
        pollfd socket{.fd = natpmp.s, .events = POLLIN, .revents = 0};
        poll(&socket, 1, static_cast<int>(std::max(waitMs, 1L)));
    }
}

int AskForMapping(natpmp_t& natpmp, natpmpresp_t& response, std::uint16_t port,
                  std::uint16_t externalPort, std::uint32_t lifetime, const ExchangeEnd& end) {
    if (sendnewportmappingrequest(&natpmp, NATPMP_PROTOCOL_TCP, port, externalPort, lifetime) <
        0) {
        return NATPMP_ERR_SENDERR;
    }
    return AwaitAnswer(natpmp, response, end);
}

class NatPmpMapping : public HeldMapping {
  public:
    NatPmpMapping(natpmp_t natpmp, std::uint16_t port, std::uint16_t externalPort,
                  std::uint32_t lifetime, std::stop_token letGo)
        : natpmp_(natpmp),
          port_(port),
          externalPort_(externalPort),
          lifetime_(lifetime),
          letGo_(std::move(letGo)) {}
    ~NatPmpMapping() override { closenatpmp(&natpmp_); }
    NatPmpMapping(const NatPmpMapping&) = delete;
    NatPmpMapping& operator=(const NatPmpMapping&) = delete;

    std::chrono::milliseconds RenewAfter() const override {
        return std::chrono::seconds(std::max<std::uint32_t>(lifetime_ / 2, 1));
    }

    bool Renew() override {
        natpmpresp_t response{};
        const int result = AskForMapping(natpmp_, response, port_, externalPort_,
                                         LeaseAskedFor.count(),
                                         ExchangeEnd{Clock::now() + NatPmpBound, letGo_});
        // A mapping moved to another external port is not the one that the player was told of,
        // and one granted for no time is no mapping.
        if (result != 0 || response.pnu.newportmapping.mappedpublicport != externalPort_ ||
            response.pnu.newportmapping.lifetime == 0) {
            return false;
        }
        lifetime_ = response.pnu.newportmapping.lifetime;
        return true;
    }

    // NAT-PMP has no question for a mapping's state: asking for it again is how it is looked at.
    bool StillHeld() override { return Renew(); }

    // A lifetime of zero removes the mapping of this machine's own port, and no other.
    void Remove() override {
        natpmpresp_t response{};
        AskForMapping(natpmp_, response, port_, externalPort_, 0,
                      ExchangeEnd{Clock::now() + MappingRemovalBound, {}});
    }

  private:
    natpmp_t natpmp_;
    std::uint16_t port_;
    std::uint16_t externalPort_;
    std::uint32_t lifetime_;
    // The game's letting go, which ends a look or a renewal but not the removal.
    std::stop_token letGo_;
};

// Whether the answer came from the router, though it may be a refusal: libnatpmp numbers the
// router's own result codes from NATPMP_ERR_UNSUPPORTEDVERSION down; the rest are this machine's
// failures to send or receive, or the silence of the deadline, which libnatpmp numbers below
// them all (NATPMP_TRYAGAIN).
bool FromRouter(int answer) {
    return answer == 0 || (answer <= NATPMP_ERR_UNSUPPORTEDVERSION && answer != NATPMP_TRYAGAIN);
}

}  // namespace

MappingAttempt MapWithNatPmp(std::uint16_t port, std::atomic<bool>& heard,
                             std::stop_token letGo) {
    const ExchangeEnd end{Clock::now() + NatPmpBound, letGo};
    natpmp_t natpmp{};
    if (initnatpmp(&natpmp, 0, 0) != 0) return {};
    MappingAttempt result;
    natpmpresp_t response{};
    int answer = sendpublicaddressrequest(&natpmp) < 0 ? NATPMP_ERR_SENDERR
                                                        : AwaitAnswer(natpmp, response, end);
    if (FromRouter(answer)) {
        heard = true;
        result.outcome = MappingAttempt::Outcome::Refused;
    }
    // The router answers "network failure" when it has no usable address of its own outside.
    if (answer == NATPMP_ERR_NETWORKFAILURE) result.outcome = MappingAttempt::Outcome::SharedAddress;
    if (answer != 0) {
        closenatpmp(&natpmp);
        return result;
    }
    const std::uint32_t external = ntohl(response.pnu.publicaddress.addr.s_addr);
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{.s_addr = htonl(external)};
    inet_ntop(AF_INET, &address, text, sizeof text);
    const ExternalAddressUse use = JudgeExternalAddress(text);
    if (use != ExternalAddressUse::Usable) {
        closenatpmp(&natpmp);
        if (use == ExternalAddressUse::SharedOrPrivate) {
            result.outcome = MappingAttempt::Outcome::SharedAddress;
        }
        return result;
    }
    answer = AskForMapping(natpmp, response, port, port, LeaseAskedFor.count(), end);
    // A lifetime of zero is how NAT-PMP says that a mapping is gone: the port was not opened.
    if (answer != 0 || response.pnu.newportmapping.mappedpublicport == 0 ||
        response.pnu.newportmapping.lifetime == 0) {
        closenatpmp(&natpmp);
        return result;
    }
    result.outcome = MappingAttempt::Outcome::Mapped;
    result.externalAddress = text;
    result.externalPort = response.pnu.newportmapping.mappedpublicport;
    result.mapping = std::make_unique<NatPmpMapping>(natpmp, port, result.externalPort,
                                                     response.pnu.newportmapping.lifetime, letGo);
    return result;
}
