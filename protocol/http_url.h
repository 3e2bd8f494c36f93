// SPDX-License-Identifier: MIT
// The parts of an http URL as a router writes them (its search answer's LOCATION, its
// description's URLBase and control URLs): the host as written, an IPv6 address without its
// brackets and with its zone apart, the port, and the path with its query, ready for a request
// line. Nothing is looked up here; whether the host is an address is for the caller to judge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The port of a URL that names none.
constexpr std::uint16_t HttpDefaultPort = 80;

struct HttpUrl {
    // "192.168.1.1", "fe80::1" (written in brackets), or a name.
    std::string host;
    // The interface of a link-local IPv6 address, from "[fe80::1%25eth0]" (RFC 6874) or
    // "[fe80::1%eth0]"; empty when none is written.
    std::string zone;
    // Whether the host was written in brackets, as an IPv6 address is.
    bool bracketed = false;
    std::uint16_t port = HttpDefaultPort;
    // From the first "/" on, the fragment left out; "/" when the URL has none.
    std::string path = "/";
};

// The parts of an "http://" URL; nothing for any other scheme, a user name, a port outside 1 to
// 65535, or characters that have no place in a host or in a request line.
std::optional<HttpUrl> SplitHttpUrl(std::string_view url);
