// SPDX-License-Identifier: MIT
// The scripted peer's socket calls.
#include "tests/integration/raw_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <array>
#include <cerrno>

namespace {

// A game that has read nothing for this long has stopped reading: the send fails.
constexpr int LongestSendMs = 10'000;
// A game that has taken no connection for this long takes none: the connect fails.
constexpr int LongestConnectMs = 2'000;

}  // namespace

RawPeer::RawPeer(int port, int receiveBufferBytes) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    if (receiveBufferBytes > 0) {
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    }
    // The connect gives up soon, rather than wait on a host whose queue of connections is full.
    const timeval connectTimeout{LongestConnectMs / 1000, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &connectTimeout, sizeof connectTimeout);
    // Each write goes out as it is, so that one byte per write reaches the game as one byte.
    const int noDelay = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On loopback the system completes the handshake itself, before the game accepts.
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // A blocking write gives up too, rather than wait for ever on a game that stopped reading.
    const timeval sendTimeout{LongestSendMs / 1000, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
}

std::unique_ptr<RawPeer> RawPeer::Accept(int listening) {
    pollfd waiting{listening, POLLIN, 0};
    if (::poll(&waiting, 1, 5'000) != 1) return nullptr;
    std::unique_ptr<RawPeer> peer(new RawPeer());
    peer->fd_ = ::accept(listening, nullptr, nullptr);
    peer->connected_ = peer->fd_ >= 0;
    const timeval sendTimeout{LongestSendMs / 1000, 0};
    ::setsockopt(peer->fd_, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    return peer;
}

RawListener::RawListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
}

RawListener::~RawListener() {
    if (fd_ >= 0) ::close(fd_);
}

RawPeer::~RawPeer() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawPeer::Send(std::string_view bytes) {
    QElapsedTimer waiting;
    waiting.start();
    while (!bytes.empty()) {
        const ssize_t written =
            ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
                   waiting.elapsed() < LongestSendMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        } else {
            ending = Ending::Reset;
            return false;
        }
    }
    return true;
}

bool RawPeer::SendBlocking(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool RawPeer::WaitUntilTaken(std::chrono::milliseconds most) {
    constexpr timespec step{0, 100'000};
    const auto deadline = std::chrono::steady_clock::now() + most;
    while (!AllAcknowledged()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::nanosleep(&step, nullptr);
    }
    return true;
}

RawPeer::Ending RawPeer::Receive() {
    std::array<char, 65536> chunk{};
    while (ending == Ending::Open) {
        const ssize_t got = ::recv(fd_, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (got > 0) {
            received.append(chunk.data(), static_cast<std::size_t>(got));
        } else if (got == 0) {
            ending = Ending::Closed;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else {
            ending = Ending::Reset;
        }
    }
    return ending;
}

void RawPeer::Reset() {
    // A zero linger time makes the close a reset.
    const linger abortive{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    Close();
}

void RawPeer::StopSending() { ::shutdown(fd_, SHUT_WR); }

bool RawPeer::AllAcknowledged() const {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (fd_ < 0 || ::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
    // A reset leaves the connection closed; an orderly end from the other side leaves it in one
    // of the closing states, which count as standing.
    const bool standing = info.tcpi_state != TCP_CLOSE;
    // What the system still holds to send or to see acknowledged; the FIN counts in unacked.
    int held = 0;
    if (::ioctl(fd_, TIOCOUTQ, &held) != 0) return false;
    return standing && info.tcpi_unacked == 0 && held == 0;
}

void RawPeer::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
