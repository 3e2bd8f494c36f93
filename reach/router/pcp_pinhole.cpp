// SPDX-License-Identifier: MIT
// PCP's MAP exchange over a UDP socket of our own, bound to the address being opened (the router
// checks that the request comes from the address it names), and connected to the router, so that
// a router where nothing listens on PCP's port is known at once from its ICMP answer.
#include "reach/router/pcp_pinhole.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <random>

#include "protocol/pcp_message.h"
#include "reach/router/exchange_end.h"

namespace {

using Clock = std::chrono::steady_clock;

// Where the RFC's resend time stops doubling.
constexpr std::chrono::milliseconds PcpLongestResend{1024000};
// The RFC's spread of each resend time, a tenth either way, so that many clients do not resend
// in step.
constexpr double PcpResendSpread = 0.1;
// The routing table's flags of a usable route through a gateway.
constexpr unsigned RouteUp = 0x0001;
constexpr unsigned RouteThroughGateway = 0x0002;

PcpAddress BytesOf(const QHostAddress& address) {
    const Q_IPV6ADDR raw = address.toIPv6Address();
    PcpAddress bytes{};
    std::copy(std::begin(raw.c), std::end(raw.c), bytes.begin());
    return bytes;
}

sockaddr_in6 SocketAddress(const QHostAddress& address, std::uint16_t port) {
    sockaddr_in6 socketAddress{};
    socketAddress.sin6_family = AF_INET6;
    socketAddress.sin6_port = htons(port);
    const PcpAddress bytes = BytesOf(address);
    std::copy(bytes.begin(), bytes.end(), socketAddress.sin6_addr.s6_addr);
    if (!address.scopeId().isEmpty()) {
        socketAddress.sin6_scope_id = if_nametoindex(address.scopeId().toLocal8Bit().constData());
    }
    return socketAddress;
}

std::chrono::milliseconds Spread(std::chrono::milliseconds time, std::mt19937& random) {
    std::uniform_real_distribution<double> factor(1 - PcpResendSpread, 1 + PcpResendSpread);
    return std::chrono::milliseconds(static_cast<long>(time.count() * factor(random)));
}

// What one request came to.
enum class Exchanged { Answered, Silent, NothingListens };

// A UDP socket bound to the opened address and connected to the router, with the request's
// nonce, which renewals and the removal must repeat.
class PcpExchange {
  public:
    PcpExchange(const PcpServer& server, const QHostAddress& client, std::uint16_t port)
        : random_(std::random_device{}()) {
        TakeNewNonce();
        request_.client = BytesOf(client);
        request_.protocol = PcpProtocolTcp;
        request_.internalPort = port;
        request_.suggestedExternalPort = port;
        request_.suggestedExternalAddress = request_.client;
        socket_ = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (socket_ < 0) return;
        const sockaddr_in6 from = SocketAddress(client, 0);
        const sockaddr_in6 to = SocketAddress(server.address, server.port);
        if (bind(socket_, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
            connect(socket_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            close(socket_);
            socket_ = -1;
        }
    }
    ~PcpExchange() {
        if (socket_ >= 0) close(socket_);
    }
    PcpExchange(const PcpExchange&) = delete;
    PcpExchange& operator=(const PcpExchange&) = delete;

    // Sends the request with the lifetime and waits for its answer, resending as the RFC says,
    // until it comes, `bound` passes or the game lets go; datagrams that are not its answer are
    // passed over.
    Exchanged Ask(std::uint32_t lifetime, std::chrono::milliseconds bound, PcpMapAnswer& answer,
                  const std::stop_token& letGo = {}) {
        if (socket_ < 0) return Exchanged::NothingListens;
        request_.lifetime = lifetime;
        const auto bytes = BuildPcpMapRequest(request_);
        const Clock::time_point deadline = Clock::now() + bound;
        const ExchangeEnd end{deadline, letGo};
        std::chrono::milliseconds resend = Spread(PcpInitialResend, random_);
        Clock::time_point resendAt = Clock::now();
        while (true) {
            const Clock::time_point now = Clock::now();
            if (end.Over()) return Exchanged::Silent;
            if (now >= resendAt) {
                if (send(socket_, bytes.data(), bytes.size(), 0) < 0 && errno == ECONNREFUSED) {
                    return Exchanged::NothingListens;
                }
                resendAt = now + resend;
                resend = std::min(Spread(resend * 2, random_), PcpLongestResend);
            }
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
                std::min(deadline, resendAt) - Clock::now());
            pollfd watched{.fd = socket_, .events = POLLIN, .revents = 0};
            const long waitMs = std::min<long>(wait.count(), end.WaitMs());
            if (poll(&watched, 1, static_cast<int>(std::max<long>(waitMs, 1))) <= 0) {
                continue;
            }
            std::array<std::uint8_t, PcpMostBytes + 1> datagram{};
            const ssize_t got = recv(socket_, datagram.data(), datagram.size(), MSG_DONTWAIT);
            if (got < 0 && errno == ECONNREFUSED) return Exchanged::NothingListens;
            if (got <= 0) continue;
            // A router that speaks only NAT-PMP answers in its own version 0: it has no PCP.
            if (datagram[0] == 0) return Exchanged::NothingListens;
            const std::optional<PcpMapAnswer> read = ReadPcpMapAnswer(
                std::span<const std::uint8_t>(datagram.data(), static_cast<std::size_t>(got)),
                request_);
            if (!read) continue;
            answer = *read;
            return Exchanged::Answered;
        }
    }

    // Whether a granted answer opened the address asked for.
    bool OpenedAsAsked(const PcpMapAnswer& answer) const {
        return PcpOpenedTheClient(answer, request_);
    }

    // The nonce names the opening to the router: a new one asks for an opening of its own.
    void TakeNewNonce() {
        for (std::uint8_t& byte : request_.nonce) {
            byte = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(random_));
        }
    }

  private:
    std::mt19937 random_;
    PcpMapRequest request_;
    int socket_ = -1;
};

bool Granted(const PcpMapAnswer& answer) {
    return answer.result == static_cast<std::uint8_t>(PcpResult::Success) && answer.lifetime > 0;
}

class PcpPinhole : public HeldMapping {
  public:
    PcpPinhole(std::unique_ptr<PcpExchange> exchange, std::uint32_t lifetime,
               std::stop_token letGo)
        : exchange_(std::move(exchange)), lifetime_(lifetime), letGo_(std::move(letGo)) {}

    std::chrono::milliseconds RenewAfter() const override {
        return std::chrono::seconds(std::max<std::uint32_t>(lifetime_ / 2, 1));
    }

    // The opening is removed and made anew under a new nonce, rather than asked for again under
    // the same one: miniupnpd 2.3.1 on nftables forgets the nonce of an opening it renews, and
    // then refuses its removal, which would leave it open for up to an hour after the game. The
    // address is closed for the few milliseconds between the two; connections already made stay.
    bool Renew() override {
        PcpMapAnswer answer;
        exchange_->Ask(0, PcpRemovalBound, answer);
        exchange_->TakeNewNonce();
        if (exchange_->Ask(LeaseAskedFor.count(), PcpBound - PcpRemovalBound, answer, letGo_) !=
                Exchanged::Answered ||
            !Granted(answer)) {
            return false;
        }
        if (!exchange_->OpenedAsAsked(answer)) {
            exchange_->Ask(0, PcpRemovalBound, answer);
            return false;
        }
        lifetime_ = answer.lifetime;
        return true;
    }

    // PCP has no question for an opening's state: making it anew is how it is looked at.
    bool StillHeld() override { return Renew(); }

    // A lifetime of zero with the same nonce removes this opening, and no other.
    void Remove() override {
        PcpMapAnswer answer;
        exchange_->Ask(0, PcpRemovalBound, answer);
    }

  private:
    std::unique_ptr<PcpExchange> exchange_;
    std::uint32_t lifetime_;
    // The game's letting go, which ends a renewal's new opening but not a removal.
    std::stop_token letGo_;
};

}  // namespace

std::optional<PcpServer> DefaultIpv6RouterIn(const QByteArray& routes) {
    std::optional<PcpServer> best;
    unsigned bestMetric = 0;
    // Each line: destination, its prefix length, source, its prefix length, gateway, metric,
    // reference count, use count, flags, interface.
    for (const QByteArray& line : routes.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 10 || fields[1] != "00" || fields[0] != QByteArray(32, '0')) continue;
        const unsigned flags = fields[8].toUInt(nullptr, 16);
        const unsigned metric = fields[5].toUInt(nullptr, 16);
        if ((flags & (RouteUp | RouteThroughGateway)) != (RouteUp | RouteThroughGateway)) continue;
        const QByteArray gateway = QByteArray::fromHex(fields[4]);
        if (gateway.size() != 16 || (best && metric >= bestMetric)) continue;
        QHostAddress address(reinterpret_cast<const quint8*>(gateway.constData()));
        if (address.isLinkLocal()) address.setScopeId(QString::fromLatin1(fields[9]));
        best = PcpServer{address, PcpServerPort};
        bestMetric = metric;
    }
    return best;
}

std::optional<PcpServer> DefaultIpv6Router() {
    QFile routes(QStringLiteral("/proc/net/ipv6_route"));
    if (!routes.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    // Read whole: the system gives the file no size, so Qt would take it for ended at once.
    return DefaultIpv6RouterIn(routes.readAll());
}

MappingAttempt OpenPinholeWithPcp(const PcpServer& server, const QHostAddress& client,
                                  std::uint16_t port, std::atomic<bool>& heard,
                                  std::chrono::milliseconds bound, std::stop_token letGo) {
    MappingAttempt result;
    auto exchange = std::make_unique<PcpExchange>(server, client, port);
    PcpMapAnswer answer;
    if (exchange->Ask(LeaseAskedFor.count(), bound, answer, letGo) != Exchanged::Answered) {
        return result;
    }
    heard = true;
    if (!Granted(answer)) {
        result.outcome = MappingAttempt::Outcome::Refused;
        return result;
    }
    const QHostAddress external(answer.externalAddress.data());
    result.externalAddress = external.toString().toStdString();
    result.externalPort = answer.externalPort != 0 ? answer.externalPort : port;
    // An opening elsewhere lets nobody in to this game: it is refused, and removed at once rather
    // than left open for its lifetime.
    if (!exchange->OpenedAsAsked(answer)) {
        exchange->Ask(0, PcpRemovalBound, answer);
        result.outcome = MappingAttempt::Outcome::Refused;
        return result;
    }
    result.outcome = MappingAttempt::Outcome::Mapped;
    result.mapping = std::make_unique<PcpPinhole>(std::move(exchange), answer.lifetime, letGo);
    return result;
}
