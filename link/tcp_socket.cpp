// SPDX-License-Identifier: MIT
// The TCP connection on the link's own descriptor.
#include "link/tcp_socket.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>
#include <QNetworkInterface>
#include <array>
#include <cerrno>
#include <cstring>

#include "link/link_log.h"
#include "link/socket_error_text.h"

namespace {

// The system takes a new record only while it holds nothing that it has not sent yet, so that a
// message that the next one replaces waits on our side, where the next one can take its place.
constexpr int UnsentBytesLowWater = 1;
// Linux 6.15 and later let a connection bound how long the system waits before it sends again
// what was not acknowledged; older headers do not name the option, and older kernels refuse it.
constexpr int RetransmissionWaitMaxOption = 44;  // TCP_RTO_MAX_MS
// The shortest bound the system takes. A link that comes back after a cut of 8 s then carries
// data again within a second, or two when that try is lost on the way, within the 10 s of
// silence after which the other side gives up.
constexpr int RetransmissionWaitMaxMs = 1000;

// The game's messages are small and each one is due now: none waits to be joined to the next,
// and none waits in the system behind another (UnsentBytesLowWater). While nothing is
// acknowledged the system sends the oldest again on a timer that it doubles each time, so that
// after a cut of a few seconds the first try that gets through can come later than the other
// side's patience; the last two options keep that timer short where the kernel can. Gives
// whether the kernel bounds it.
bool TuneForTheGame(int descriptor) {
    const int on = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &UnsentBytesLowWater,
                 sizeof UnsentBytesLowWater);
    // A stream with fewer than four segments in flight is sent again at an even pace for its
    // first six tries, where its congestion control lets it count as thin (cubic and reno do,
    // BBR does not); over a slow link the game's stream has more in flight, so this helps
    // only on a quick one.
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_THIN_LINEAR_TIMEOUTS, &on, sizeof on);
    return ::setsockopt(descriptor, IPPROTO_TCP, RetransmissionWaitMaxOption,
                        &RetransmissionWaitMaxMs, sizeof RetransmissionWaitMaxMs) == 0;
}

void LogRetransmissionBound(bool bounded) {
    if (!bounded) {
        qCInfo(lcLink) << "this system does not bound the wait between retransmissions; it "
                          "backs them off as it will";
    }
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// The address as the system takes it; its length is 0 for an address of neither family.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

SocketAddress SocketAddressOf(const QHostAddress& address, std::uint16_t port) {
    SocketAddress result;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&result.storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
        result.length = sizeof *v4;
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6->sin6_addr, &bytes, sizeof bytes);
        // A link-local address names the interface that it is reached through.
        const QString scope = address.scopeId();
        if (!scope.isEmpty()) {
            bool isNumber = false;
            const uint index = scope.toUInt(&isNumber);
            v6->sin6_scope_id =
                isNumber ? index
                         : static_cast<uint>(QNetworkInterface::interfaceIndexFromName(scope));
        }
        result.length = sizeof *v6;
    }
    return result;
}

}  // namespace

TcpSocket::TcpSocket(QObject* parent) : QObject(parent) {
    readNotifier_.setEnabled(false);
    writeNotifier_.setEnabled(false);
    connect(&readNotifier_, &QSocketNotifier::activated, this, &TcpSocket::readable);
    connect(&writeNotifier_, &QSocketNotifier::activated, this, &TcpSocket::OnWritable);
}

TcpSocket::TcpSocket(int descriptor, QObject* parent) : TcpSocket(parent) {
    LogRetransmissionBound(TuneForTheGame(descriptor));
    Adopt(descriptor);
}

TcpSocket::~TcpSocket() { Close(); }

void TcpSocket::Adopt(int descriptor) {
    descriptor_ = descriptor;
    handedOver_ = 0;
    readNotifier_.setSocket(descriptor);
    writeNotifier_.setSocket(descriptor);
    UpdateWatches();
}

void TcpSocket::ConnectTo(const QList<QHostAddress>& addresses, std::uint16_t port) {
    Close();
    addresses_ = addresses;
    port_ = port;
    lastError_ = EADDRNOTAVAIL;
    connecting_ = true;
    TryNextAddress();
}

void TcpSocket::TryNextAddress() {
    while (!addresses_.isEmpty()) {
        trying_ = addresses_.takeFirst();
        const SocketAddress address = SocketAddressOf(trying_, port_);
        if (address.length == 0) continue;
        qCInfo(lcLink).nospace().noquote()
            << "connecting to " << trying_.toString() << " port " << port_;
        const int descriptor =
            ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (descriptor < 0) {
            lastError_ = errno;
            continue;
        }
        LogRetransmissionBound(TuneForTheGame(descriptor));
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address.storage),
                      address.length) == 0 ||
            errno == EINPROGRESS) {
            // Writable once the attempt has ended, either way.
            Adopt(descriptor);
            return;
        }
        lastError_ = errno;
        qCInfo(lcLink).nospace().noquote() << "connect to " << trying_.toString()
                                           << " failed at once: " << SocketErrorText(lastError_);
        ::close(descriptor);
    }
    connecting_ = false;
    // A failure that ConnectTo meets at once is reported after its caller has returned, as every
    // other outcome is.
    const QString reason = SocketErrorText(lastError_);
    QMetaObject::invokeMethod(
        this, [this, reason] { emit connectFailed(reason); }, Qt::QueuedConnection);
}

void TcpSocket::OnWritable() {
    if (connecting_) {
        FinishConnecting();
    } else {
        SendUnsent();
    }
}

void TcpSocket::FinishConnecting() {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
        lastError_ = error;
        qCInfo(lcLink).nospace().noquote()
            << "connect to " << trying_.toString() << " failed: " << SocketErrorText(error);
        readNotifier_.setEnabled(false);
        writeNotifier_.setEnabled(false);
        ::close(descriptor_);
        descriptor_ = -1;
        TryNextAddress();
        return;
    }
    connecting_ = false;
    addresses_.clear();
    UpdateWatches();
    emit connected();
}

// Each message is a record of its own, so that the system looks at what it has not sent yet
// before it takes each one, and takes none while it holds anything unsent.
qint64 TcpSocket::HandOver(QByteArrayView bytes) {
    const ssize_t sent = ::send(descriptor_, bytes.data(), static_cast<std::size_t>(bytes.size()),
                                MSG_DONTWAIT | MSG_NOSIGNAL | MSG_EOR);
    if (sent >= 0) {
        handedOver_ += static_cast<std::uint64_t>(sent);
        return sent;
    }
    return WouldBlock(errno) ? 0 : -1;
}

void TcpSocket::Send(QByteArrayView bytes) {
    if (!IsConnected() || sendFailed_ || shutDownWhenSent_) return;
    // The message in the slot came first, so it goes first.
    if (!latest_.isEmpty()) {
        unsent_.append(latest_);
        latest_.truncate(0);
    }
    if (unsent_.isEmpty()) {
        const qint64 sent = HandOver(bytes);
        if (sent == bytes.size()) return;
        if (sent < 0) {
            sendFailed_ = true;
            return;
        }
        bytes = bytes.sliced(sent);
    }
    unsent_.append(bytes.data(), bytes.size());
    UpdateWatches();
}

void TcpSocket::SendLatest(QByteArrayView bytes) {
    if (!IsConnected() || sendFailed_ || shutDownWhenSent_) return;
    if (unsent_.isEmpty() && latest_.isEmpty()) {
        const qint64 sent = HandOver(bytes);
        if (sent == bytes.size()) return;
        if (sent < 0) {
            sendFailed_ = true;
            return;
        }
        if (sent > 0) {
            // The system took a part of it: the rest must follow, whatever comes next.
            unsent_.append(bytes.data() + sent, bytes.size() - sent);
            UpdateWatches();
            return;
        }
    }
    // In place of the one that waited, in the room that it had.
    latest_.truncate(0);
    latest_.append(bytes.data(), bytes.size());
    UpdateWatches();
}

// Writable once the system has sent all that it held: what must arrive goes first, then the
// newest of the messages that replace one another.
void TcpSocket::SendUnsent() {
    if (!unsent_.isEmpty()) {
        const qint64 sent = HandOver(unsent_);
        if (sent > 0) unsent_.remove(0, sent);
        if (sent < 0) sendFailed_ = true;
    }
    if (unsent_.isEmpty() && !latest_.isEmpty() && !sendFailed_) {
        const qint64 sent = HandOver(latest_);
        if (sent > 0) {
            unsent_.append(latest_.constData() + sent, latest_.size() - sent);
            latest_.truncate(0);
        }
        if (sent < 0) sendFailed_ = true;
    }
    if (sendFailed_) {
        unsent_.clear();
        latest_.clear();
    }
    if (BytesToSend() == 0 && shutDownWhenSent_) ::shutdown(descriptor_, SHUT_WR);
    UpdateWatches();
}

// The system's send queue holds what it was handed until the other side acknowledges it, so
// all that was handed over less what it still holds has been acknowledged.
std::optional<TcpSocket::SendingProgress> TcpSocket::Progress() const {
    if (!IsConnected()) return std::nullopt;
    int held = 0;
    if (::ioctl(descriptor_, SIOCOUTQ, &held) != 0 || held < 0) return std::nullopt;
    const auto heldBytes = static_cast<std::uint64_t>(held);
    if (heldBytes > handedOver_) return std::nullopt;
    return SendingProgress{.bytesAcknowledged = handedOver_ - heldBytes,
                           .awaitingAcknowledgement = heldBytes > 0};
}

qint64 TcpSocket::Receive(char* into, qint64 size) {
    if (!IsConnected()) return -1;
    const ssize_t received =
        ::recv(descriptor_, into, static_cast<std::size_t>(size), MSG_DONTWAIT);
    if (received > 0) return received;
    if (received < 0 && WouldBlock(errno)) return 0;
    return -1;
}

void TcpSocket::WatchArrivals(bool watch) {
    watchArrivals_ = watch;
    UpdateWatches();
}

void TcpSocket::ShutDownSendingOnceSent() {
    if (!IsConnected() || shutDownWhenSent_) return;
    shutDownWhenSent_ = true;
    if (BytesToSend() == 0) ::shutdown(descriptor_, SHUT_WR);
}

// A level-triggered watch wakes the loop for as long as its condition holds, so each is on only
// while it has something to say: arrivals while watched, writability while connecting or while
// bytes wait to be sent, which the system's low water mark for what it has not sent yet holds
// off until it has sent all it had.
void TcpSocket::UpdateWatches() {
    if (descriptor_ < 0) return;
    readNotifier_.setEnabled(!connecting_ && watchArrivals_);
    writeNotifier_.setEnabled(connecting_ || (!sendFailed_ && BytesToSend() > 0));
}

void TcpSocket::Close() {
    addresses_.clear();
    connecting_ = false;
    unsent_.clear();
    latest_.clear();
    if (descriptor_ < 0) return;
    readNotifier_.setEnabled(false);
    writeNotifier_.setEnabled(false);
    // Unread data at the close would make the system reset the link instead of closing it, and a
    // reset can cost the other side the goodbye that was just sent. A peer that floods on is
    // left to the reset after a bounded drain.
    std::array<char, 16 * 1024> drained{};
    for (int piece = 0; piece < 64; ++piece) {
        if (::recv(descriptor_, drained.data(), drained.size(), MSG_DONTWAIT) <= 0) break;
    }
    ::close(descriptor_);
    descriptor_ = -1;
}

QString TcpSocket::PeerText() const {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (descriptor_ < 0 ||
        ::getpeername(descriptor_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        return {};
    }
    const auto port = storage.ss_family == AF_INET6
                          ? ntohs(reinterpret_cast<const sockaddr_in6&>(storage).sin6_port)
                          : ntohs(reinterpret_cast<const sockaddr_in&>(storage).sin_port);
    QHostAddress address(reinterpret_cast<const sockaddr*>(&storage));
    // A listener on every address meets IPv4 clients as IPv4-mapped IPv6 ones.
    bool mapped = false;
    if (const quint32 ipv4 = address.toIPv4Address(&mapped); mapped) address.setAddress(ipv4);
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        return QStringLiteral("[%1]:%2").arg(address.toString()).arg(port);
    }
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}
