// SPDX-License-Identifier: MIT
// The listening socket on the link's own descriptor.
#include "link/tcp_listener.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "link/tcp_socket.h"

namespace {

// Connections that the system completes before the game takes them: enough that a crowd that
// comes at once, as a port scan does, is taken in one turn rather than turned away, which would
// turn the player away too.
constexpr int Backlog = 64;

// Gives the listening descriptor, or -1 with errno set.
int ListenOn(int family, std::uint16_t port) {
    const int descriptor = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    const int on = 1;
    const int off = 0;
    // The port may still hold the closed connection of a visitor whose trial ended.
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (family == AF_INET6) {
        // One socket for both families: IPv4 clients arrive as IPv4-mapped addresses.
        ::setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        auto* any = reinterpret_cast<sockaddr_in6*>(&storage);
        any->sin6_family = AF_INET6;
        any->sin6_port = htons(port);
        any->sin6_addr = in6addr_any;
        length = sizeof *any;
    } else {
        auto* any = reinterpret_cast<sockaddr_in*>(&storage);
        any->sin_family = AF_INET;
        any->sin_port = htons(port);
        any->sin_addr.s_addr = htonl(INADDR_ANY);
        length = sizeof *any;
    }
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&storage), length) != 0 ||
        ::listen(descriptor, Backlog) != 0) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

}  // namespace

TcpListener::TcpListener(QObject* parent) : QObject(parent) {
    notifier_.setEnabled(false);
    connect(&notifier_, &QSocketNotifier::activated, this, &TcpListener::incoming);
}

TcpListener::~TcpListener() { Close(); }

int TcpListener::Listen(std::uint16_t port) {
    Close();
    int descriptor = ListenOn(AF_INET6, port);
    // A system without IPv6 has no such family, or no IPv6 address to bind to.
    if (descriptor < 0 && (errno == EAFNOSUPPORT || errno == EADDRNOTAVAIL)) {
        descriptor = ListenOn(AF_INET, port);
    }
    if (descriptor < 0) return errno;
    descriptor_ = descriptor;
    notifier_.setSocket(descriptor);
    notifier_.setEnabled(true);
    return 0;
}

TcpSocket* TcpListener::Accept(QObject* parent) {
    if (descriptor_ < 0) return nullptr;
    const int connection = ::accept4(descriptor_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) return nullptr;
    return new TcpSocket(connection, parent);
}

void TcpListener::Close() {
    if (descriptor_ < 0) return;
    notifier_.setEnabled(false);
    ::close(descriptor_);
    descriptor_ = -1;
}
