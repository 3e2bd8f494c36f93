// SPDX-License-Identifier: MIT
// The relay client's exchanges: the Allocate and its long-term credential, the Refresh, the
// ConnectionBind of each joiner's connection, and the release.
#include "reach/relay/turn_relay.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>
#include <string_view>
#include <utility>

#include "link/tcp_socket.h"
#include "protocol/address_kind.h"
#include "reach/reach_log.h"
#include "reach/relay/stun_integrity.h"

namespace {

// 401: the request lacked the credential, or the credential is wrong; 438: the nonce is stale.
constexpr int UnauthorizedCode = 401;
constexpr int StaleNonceCode = 438;
constexpr int QuotaReachedCode = 486;
constexpr std::int64_t MsPerSecond = 1000;

StunTransaction NewTransaction() {
    StunTransaction transaction{};
    for (std::uint8_t& byte : transaction) {
        byte = static_cast<std::uint8_t>(QRandomGenerator::system()->bounded(256));
    }
    return transaction;
}

// The MD5 of "user:realm:password", fed to the hash piece by piece, so that no joined copy of the
// password is made, and taken from it straight into the key's one buffer.
SecretText LongTermKey(std::string_view user, std::string_view realm, std::string_view password) {
    const auto view = [](std::string_view text) {
        return QByteArrayView(text.data(), static_cast<qsizetype>(text.size()));
    };
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(view(user));
    hash.addData(view(":"));
    hash.addData(view(realm));
    hash.addData(view(":"));
    hash.addData(view(password));
    const QByteArrayView key = hash.resultView();
    return SecretText(std::string_view(key.data(), static_cast<std::size_t>(key.size())));
}

QHostAddress AddressOf(const StunEndpoint& endpoint) {
    if (!endpoint.ipv6) {
        return QHostAddress((quint32{endpoint.address[0]} << 24) |
                            (quint32{endpoint.address[1]} << 16) |
                            (quint32{endpoint.address[2]} << 8) | endpoint.address[3]);
    }
    return QHostAddress(endpoint.address.data());
}

// The request for a relayed TCP address, asked for RelayLifetimeAskedS.
StunMessage AllocateRequest() {
    return {StunMethod::Allocate, StunClass::Request, NewTransaction(),
            {StunRequestedTransport(StunTransportTcp),
             StunUint32Attribute(StunAttr::Lifetime, RelayLifetimeAskedS)}};
}

// The request for more time on the allocation held, or with 0 its release.
StunMessage RefreshRequest(std::uint32_t lifetimeS) {
    return {StunMethod::Refresh, StunClass::Request, NewTransaction(),
            {StunUint32Attribute(StunAttr::Lifetime, lifetimeS)}};
}

// The request that binds a joiner's connection, by the id that the relay's ConnectionAttempt gave.
StunMessage ConnectionBindRequest(std::uint32_t connectionId) {
    return {StunMethod::ConnectionBind, StunClass::Request, NewTransaction(),
            {StunUint32Attribute(StunAttr::ConnectionId, connectionId)}};
}

// When the allocation is refreshed after a grant of `grantedS` seconds: at half of the lifetime
// taken, so that a refresh that is lost or slow still has the other half; a relay that grants
// more than `longestS` is taken at that, and one that grants less than two seconds is asked no
// more often than RelayShortestRefreshMs all the same.
int RefreshDelayMs(std::uint32_t grantedS, std::uint32_t longestS) {
    const std::int64_t takenS = std::min(grantedS, longestS);
    return static_cast<int>(
        std::max<std::int64_t>(takenS * MsPerSecond / 2, RelayShortestRefreshMs));
}

// Whether a joiner on the internet could connect to the relayed address: a relay that reports
// one of its own networks', a reserved one or port 0 has given nothing to connect to.
bool ReachableFromTheInternet(const StunEndpoint& endpoint) {
    if (endpoint.port == 0) return false;
    if (endpoint.ipv6) return ClassifyIpv6(endpoint.address) == AddressKind::Public;
    return ClassifyIpv4(AddressOf(endpoint).toIPv4Address()) == AddressKind::Public;
}

}  // namespace

struct TurnRelay::Binding {
    TcpSocket* socket = nullptr;
    StunStream stream;
    StunTransaction transaction{};
    std::uint32_t connectionId = 0;
    QString joiner;
    // The bind's bound; a timer of its own, so that it may go while it times out.
    QTimer* timer = nullptr;
};

TurnRelay::TurnRelay(std::shared_ptr<const RelayAccount> account, RelayTimes times,
                     QObject* parent)
    : QObject(parent),
      account_(std::move(account)),
      exchangeMs_(times.exchangeMs),
      bindMs_(times.bindMs),
      longestLifetimeS_(std::min(times.longestLifetimeS, RelayLifetimeLongestS)) {
    exchangeTimer_.setSingleShot(true);
    connect(&exchangeTimer_, &QTimer::timeout, this, [this] {
        if (step_ == Step::Releasing) {
            qCInfo(lcReach) << "relay did not confirm the release within" << RelayReleaseMs
                            << "ms; closing";
            CloseAll();
            return;
        }
        Fail(RelayFailure::NoAnswer,
             QStringLiteral("relay did not answer within %1 ms").arg(exchangeMs_));
    });
    refreshTimer_.setSingleShot(true);
    // A coarse timer may fire up to a twentieth early; the relay is never asked sooner than due.
    refreshTimer_.setTimerType(Qt::PreciseTimer);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { SendRequest(Request::Refresh); });
}

TurnRelay::~TurnRelay() {
    if (step_ == Step::Allocated && control_ && control_->IsConnected()) {
        // The release is handed to the system before the close, which sends it first.
        SendRequest(Request::Release);
        qCInfo(lcReach) << "relay released on the way out";
    }
    CloseAll();
}

void TurnRelay::Allocate() {
    if (step_ != Step::Idle) return;
    since_.start();
    exchangeTimer_.start(exchangeMs_);
    const QString host = QString::fromStdString(account_->host);
    qCInfo(lcReach).noquote() << "relay: asking" << host << "port" << account_->port
                              << "for an address, as" << QString::fromStdString(account_->user);
    // An address is taken as it is written: a lookup would ask the resolver for its name.
    if (QHostAddress address; address.setAddress(host)) {
        ConnectControl({address});
        return;
    }
    step_ = Step::LookingUp;
    qCInfo(lcReach).noquote() << "relay: looking up" << host;
    lookupId_ = QHostInfo::lookupHost(host, this, &TurnRelay::OnHostFound);
}

void TurnRelay::OnHostFound(const QHostInfo& host) {
    if (host.lookupId() != lookupId_) return;
    lookupId_ = -1;
    if (step_ != Step::LookingUp) return;
    if (host.error() != QHostInfo::NoError || host.addresses().isEmpty()) {
        Fail(RelayFailure::Unreachable, QStringLiteral("relay unreachable: its name was not found"));
        return;
    }
    ConnectControl(host.addresses());
}

void TurnRelay::ConnectControl(const QList<QHostAddress>& addresses) {
    step_ = Step::Connecting;
    control_ = new TcpSocket(this);
    connect(control_, &TcpSocket::connectFailed, this, [this](const QString& reason) {
        Fail(RelayFailure::Unreachable, QStringLiteral("relay unreachable: %1").arg(reason));
    });
    connect(control_, &TcpSocket::connected, this, [this] {
        // Each joiner's connection goes to the very server that holds the allocation.
        server_ = control_->ReachedAddress();
        qCInfo(lcReach).noquote() << "relay connected:" << control_->PeerText() << "in"
                                  << since_.elapsed() << "ms";
        step_ = Step::Allocating;
        since_.start();
        SendRequest(Request::Allocate);
    });
    connect(control_, &TcpSocket::readable, this, &TurnRelay::ReadControl);
    control_->ConnectTo(addresses, account_->port);
}

StunHmac TurnRelay::Hmac() const {
    return StunHmacWithKey(key_.View());
}

std::string TurnRelay::Signed(StunMessage message) const {
    message.attributes.push_back(StunTextAttribute(StunAttr::Username, account_->user));
    message.attributes.push_back(StunTextAttribute(StunAttr::Realm, realm_));
    message.attributes.push_back(StunTextAttribute(StunAttr::Nonce, nonce_));
    return WithStunIntegrity(BuildStunMessage(message), Hmac());
}

void TurnRelay::SendRequest(Request request) {
    if (!control_) return;
    StunMessage message = request == Request::Allocate ? AllocateRequest()
                          : request == Request::Refresh  ? RefreshRequest(RelayLifetimeAskedS)
                                                         : RefreshRequest(0);
    // The first Allocate goes unsigned: the relay's 401 names the realm and the nonce to sign with.
    const std::string bytes = authenticated_ ? Signed(message) : BuildStunMessage(message);
    if (pending_ != request) retried_ = false;
    pending_ = request;
    pendingTransaction_ = message.transaction;
    control_->Send(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (request != Request::Release || step_ == Step::Releasing) {
        exchangeTimer_.start(request == Request::Release ? RelayReleaseMs : exchangeMs_);
    }
}

void TurnRelay::ReadControl() {
    while (control_) {
        switch (controlStream_.Read(*control_)) {
            case StunStream::Outcome::Waiting:
                return;
            case StunStream::Outcome::Ended:
                if (step_ == Step::Releasing) {
                    CloseAll();
                } else {
                    Fail(step_ == Step::Allocated ? RelayFailure::Lost : RelayFailure::Refused,
                         QStringLiteral("relay closed the connection"));
                }
                return;
            case StunStream::Outcome::Malformed:
                Fail(RelayFailure::Refused, QStringLiteral("relay sent what is no TURN message"));
                return;
            case StunStream::Outcome::Message:
                break;
        }
        const std::string bytes = controlStream_.Message();
        const std::optional<StunMessage> message = ParseStunMessage(bytes);
        if (!message) {
            Fail(RelayFailure::Refused, QStringLiteral("relay sent what is no TURN message"));
            return;
        }
        OnAnswer(*message, bytes);
    }
}

// A relay signs what it answers to a signed request; an answer that does not hold under the
// key is not the relay's.
bool TurnRelay::AnswerIsGenuine(const std::string& bytes) const {
    const std::optional<StunMessage> message = ParseStunMessage(bytes);
    if (!authenticated_ || !message || !FindStunAttribute(*message, StunAttr::MessageIntegrity)) {
        return true;
    }
    return StunIntegrityHolds(bytes, Hmac());
}

void TurnRelay::OnAnswer(const StunMessage& message, const std::string& bytes) {
    if (message.messageClass == StunClass::Indication &&
        message.method == StunMethod::ConnectionAttempt) {
        OnConnectionAttempt(message);
        return;
    }
    const bool answer = message.messageClass == StunClass::Success ||
                        message.messageClass == StunClass::Error;
    if (!answer || pending_ == Request::None || message.transaction != pendingTransaction_) {
        qCInfo(lcReach) << "relay: a message that answers nothing asked, let pass";
        return;
    }
    if (message.messageClass == StunClass::Success && !AnswerIsGenuine(bytes)) {
        qCInfo(lcReach) << "relay: an answer whose integrity does not hold, let pass";
        return;
    }
    exchangeTimer_.stop();
    const Request request = std::exchange(pending_, Request::None);
    if (request == Request::Allocate) {
        OnAllocateAnswer(message);
    } else if (request == Request::Refresh) {
        OnRefreshAnswer(message);
    } else {
        qCInfo(lcReach) << "relay released in" << since_.elapsed() << "ms";
        CloseAll();
    }
}

// Takes the nonce of a 401 or 438 answer, and the realm with it, for asking once more; false
// when the answer holds neither or the request was asked again already.
bool TurnRelay::TakeNewNonce(const StunMessage& message) {
    const std::optional<std::string> nonce = StunText(message, StunAttr::Nonce);
    const std::optional<std::string> realm = StunText(message, StunAttr::Realm);
    if (!nonce || (!realm && realm_.empty()) || std::exchange(retried_, true)) return false;
    nonce_ = *nonce;
    if (realm && *realm != realm_) {
        realm_ = *realm;
        key_ = LongTermKey(account_->user, realm_, account_->password.View());
    }
    authenticated_ = true;
    return true;
}

void TurnRelay::OnAllocateAnswer(const StunMessage& message) {
    if (message.messageClass == StunClass::Error) {
        const std::optional<StunError> error = StunErrorOf(message);
        const int code = error ? error->code : 0;
        if (code == UnauthorizedCode && !authenticated_ && TakeNewNonce(message)) {
            qCInfo(lcReach) << "relay asked for the credential in" << since_.elapsed() << "ms";
            retried_ = false;
            pending_ = Request::Allocate;
            SendRequest(Request::Allocate);
            return;
        }
        if (code == StaleNonceCode && TakeNewNonce(message)) {
            qCInfo(lcReach) << "relay: the nonce went stale, asking once more";
            pending_ = Request::Allocate;
            SendRequest(Request::Allocate);
            return;
        }
        if (code == UnauthorizedCode) {
            Fail(RelayFailure::CredentialsRefused, QStringLiteral("relay refused the credentials"));
        } else if (code == QuotaReachedCode) {
            Fail(RelayFailure::NoQuota, QStringLiteral("relay has no quota left"));
        } else {
            Fail(RelayFailure::Refused,
                 QStringLiteral("relay refused the allocation: %1 %2")
                     .arg(code)
                     .arg(error ? QString::fromStdString(error->reason) : QString()));
        }
        return;
    }
    const std::optional<StunEndpoint> relayed =
        StunXorAddress(message, StunAttr::XorRelayedAddress);
    if (!relayed) {
        Fail(RelayFailure::Refused, QStringLiteral("relay allocated no address"));
        return;
    }
    const QString address = AddressOf(*relayed).toString();
    const std::uint32_t granted = StunUint32(message, StunAttr::Lifetime).value_or(RelayLifetimeAskedS);
    qCInfo(lcReach).noquote() << "relay allocated:" << address << "port" << relayed->port << "in"
                              << since_.elapsed() << "ms, for" << granted << "s";
    // An allocation that lasts no time is none, whatever the answer's class says.
    if (granted == 0) {
        Fail(RelayFailure::Refused, QStringLiteral("relay granted the allocation for 0 s"));
        return;
    }
    if (!ReachableFromTheInternet(*relayed)) {
        Fail(RelayFailure::UnusableAddress,
             QStringLiteral("relay allocated %1 port %2, which the internet cannot reach")
                 .arg(address)
                 .arg(relayed->port));
        return;
    }
    step_ = Step::Allocated;
    RefreshIn(granted);
    emit allocated(address, relayed->port);
}

void TurnRelay::OnRefreshAnswer(const StunMessage& message) {
    if (message.messageClass == StunClass::Error) {
        const std::optional<StunError> error = StunErrorOf(message);
        if (error && error->code == StaleNonceCode && TakeNewNonce(message)) {
            pending_ = Request::Refresh;
            SendRequest(Request::Refresh);
            return;
        }
        Fail(RelayFailure::Lost, QStringLiteral("relay refused the refresh: %1")
                                      .arg(error ? error->code : 0));
        return;
    }
    const std::uint32_t granted = StunUint32(message, StunAttr::Lifetime).value_or(RelayLifetimeAskedS);
    if (granted == 0) {
        Fail(RelayFailure::Lost, QStringLiteral("relay ended the allocation: refreshed for 0 s"));
        return;
    }
    qCInfo(lcReach) << "relay refreshed for" << granted << "s";
    RefreshIn(granted);
}

void TurnRelay::RefreshIn(std::uint32_t granted) {
    const int inMs = RefreshDelayMs(granted, longestLifetimeS_);
    qCInfo(lcReach) << "relay: the next refresh in" << inMs << "ms";
    refreshTimer_.start(inMs);
}

// Each joiner gets a connection of its own to the relay, bound to the joiner's by the id that
// the relay gave; the relay drops the joiner if no bind comes within its own 30 seconds.
void TurnRelay::OnConnectionAttempt(const StunMessage& message) {
    const std::optional<std::uint32_t> id = StunUint32(message, StunAttr::ConnectionId);
    if (!id || step_ != Step::Allocated) return;
    const std::optional<StunEndpoint> peer = StunXorAddress(message, StunAttr::XorPeerAddress);
    const QString joiner = peer ? QStringLiteral("%1 port %2").arg(AddressOf(*peer).toString()).arg(peer->port)
                                : QStringLiteral("an unnamed peer");
    if (bindings_.size() >= MostBindingAtOnce) {
        DropBinding(bindings_.front().get(), "a newer one takes its place");
    }
    qCInfo(lcReach).noquote() << "relay: a connection from" << joiner << "comes; binding it";
    auto binding = std::make_unique<Binding>();
    Binding* bound = binding.get();
    bound->connectionId = *id;
    bound->joiner = joiner;
    bound->socket = new TcpSocket(this);
    bound->timer = new QTimer(this);
    bound->timer->setSingleShot(true);
    connect(bound->timer, &QTimer::timeout, this,
            [this, bound] { DropBinding(bound, "the relay did not answer in time"); });
    connect(bound->socket, &TcpSocket::connectFailed, this,
            [this, bound](const QString&) { DropBinding(bound, "the second connection failed"); });
    connect(bound->socket, &TcpSocket::connected, this, [this, bound] {
        const StunMessage bind = ConnectionBindRequest(bound->connectionId);
        bound->transaction = bind.transaction;
        const std::string bytes = Signed(bind);
        bound->socket->Send(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    });
    connect(bound->socket, &TcpSocket::readable, this, [this, bound] { ReadBinding(bound); });
    bound->timer->start(bindMs_);
    bindings_.push_back(std::move(binding));
    bound->socket->ConnectTo({server_}, account_->port);
}

void TurnRelay::ReadBinding(Binding* binding) {
    switch (binding->stream.Read(*binding->socket)) {
        case StunStream::Outcome::Waiting:
            return;
        case StunStream::Outcome::Ended:
            DropBinding(binding, "the relay closed it");
            return;
        case StunStream::Outcome::Malformed:
            DropBinding(binding, "the relay sent what is no TURN message");
            return;
        case StunStream::Outcome::Message:
            break;
    }
    const std::optional<StunMessage> answer = ParseStunMessage(binding->stream.Message());
    if (!answer || answer->method != StunMethod::ConnectionBind ||
        answer->transaction != binding->transaction) {
        DropBinding(binding, "the relay's answer did not answer the bind");
        return;
    }
    if (answer->messageClass != StunClass::Success) {
        const std::optional<StunError> error = StunErrorOf(*answer);
        qCInfo(lcReach) << "relay refused the bind:" << (error ? error->code : 0);
        DropBinding(binding, "the relay refused it");
        return;
    }
    TcpSocket* socket = binding->socket;
    socket->disconnect(this);
    qCInfo(lcReach).noquote() << "relay: the connection from" << binding->joiner
                              << "is bound; it goes on trial";
    binding->socket = nullptr;
    DropBinding(binding, nullptr);
    emit visitorBound(socket);
}

void TurnRelay::DropBinding(Binding* binding, const char* why) {
    const auto found = std::find_if(bindings_.begin(), bindings_.end(),
                                    [binding](const auto& b) { return b.get() == binding; });
    if (found == bindings_.end()) return;
    if (why) qCInfo(lcReach).noquote() << "relay: the connection from" << binding->joiner << "dropped:" << why;
    if (TcpSocket* socket = binding->socket) {
        socket->disconnect(this);
        socket->Close();
        socket->deleteLater();
    }
    // The timer and the socket may be the ones whose signal brought us here.
    binding->timer->disconnect(this);
    binding->timer->stop();
    binding->timer->deleteLater();
    bindings_.erase(found);
}

void TurnRelay::Release() {
    if (step_ == Step::Allocated && control_ && control_->IsConnected()) {
        step_ = Step::Releasing;
        since_.start();
        refreshTimer_.stop();
        SendRequest(Request::Release);
        return;
    }
    if (step_ != Step::Releasing) CloseAll();
}

void TurnRelay::Fail(RelayFailure failure, const QString& logged) {
    if (step_ == Step::Closed) return;
    qCInfo(lcReach).noquote() << logged;
    CloseAll();
    emit failed(failure);
}

void TurnRelay::CloseAll() {
    step_ = Step::Closed;
    exchangeTimer_.stop();
    refreshTimer_.stop();
    pending_ = Request::None;
    if (lookupId_ >= 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    while (!bindings_.empty()) DropBinding(bindings_.back().get(), nullptr);
    if (control_) {
        TcpSocket* control = control_;
        control_ = nullptr;
        control->disconnect(this);
        control->Close();
        control->deleteLater();
    }
}
