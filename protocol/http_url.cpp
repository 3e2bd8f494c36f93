// SPDX-License-Identifier: MIT
// Splitting an http URL into host, zone, port and path, character by character.
#include "protocol/http_url.h"

#include <algorithm>

namespace {

constexpr std::string_view Scheme = "http://";
// RFC 6874 writes the zone's "%" as "%25"; some devices write it bare.
constexpr std::string_view EncodedZone = "%25";
constexpr unsigned MostPort = 65535;

bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsNameCharacter(char c) { return IsAsciiLetterOrDigit(c) || c == '.' || c == '-'; }

bool IsIpv6Character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
           c == ':' || c == '.';
}

bool IsZoneCharacter(char c) {
    return IsAsciiLetterOrDigit(c) || c == '.' || c == '_' || c == '~' || c == '-';
}

// Visible ASCII only: a space or a control character would end the request line early.
bool IsPathCharacter(char c) { return c > ' ' && c < 0x7f; }

bool StartsWithScheme(std::string_view url) {
    if (url.size() < Scheme.size()) return false;
    for (std::size_t i = 0; i < Scheme.size(); ++i) {
        const char c = url[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != Scheme[i]) return false;
    }
    return true;
}

std::optional<std::uint16_t> ReadPort(std::string_view digits) {
    if (digits.empty()) return HttpDefaultPort;
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(),
                                          [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    unsigned port = 0;
    for (const char digit : digits) port = port * 10 + static_cast<unsigned>(digit - '0');
    if (port == 0 || port > MostPort) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

}  // namespace

std::optional<HttpUrl> SplitHttpUrl(std::string_view url) {
    if (!StartsWithScheme(url)) return std::nullopt;
    url.remove_prefix(Scheme.size());
    url = url.substr(0, url.find('#'));
    const std::size_t authorityEnd = url.find_first_of("/?");
    std::string_view authority = url.substr(0, authorityEnd);
    const std::string_view rest =
        authorityEnd == std::string_view::npos ? std::string_view() : url.substr(authorityEnd);
    HttpUrl parts;
    std::string_view portText;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view inside = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':')) return std::nullopt;
        if (!after.empty()) portText = after.substr(1);
        const std::size_t percent = inside.find('%');
        if (percent != std::string_view::npos) {
            std::string_view zone = inside.substr(percent);
            zone.remove_prefix(zone.starts_with(EncodedZone) ? EncodedZone.size() : 1);
            if (zone.empty() || !std::all_of(zone.begin(), zone.end(), IsZoneCharacter)) {
                return std::nullopt;
            }
            parts.zone = zone;
            inside = inside.substr(0, percent);
        }
        if (inside.empty() || !std::all_of(inside.begin(), inside.end(), IsIpv6Character)) {
            return std::nullopt;
        }
        parts.host = inside;
        parts.bracketed = true;
    } else {
        const std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            authority = authority.substr(0, colon);
        }
        if (authority.empty() || !std::all_of(authority.begin(), authority.end(), IsNameCharacter)) {
            return std::nullopt;
        }
        parts.host = authority;
    }
    const std::optional<std::uint16_t> port = ReadPort(portText);
    if (!port) return std::nullopt;
    parts.port = *port;
    if (!std::all_of(rest.begin(), rest.end(), IsPathCharacter)) return std::nullopt;
    if (rest.starts_with('/')) {
        parts.path = rest;
    } else if (!rest.empty()) {
        parts.path = "/" + std::string(rest);
    }
    return parts;
}
