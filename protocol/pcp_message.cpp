// SPDX-License-Identifier: MIT
// Writing the PCP MAP request byte for byte and reading the router's answer strictly.
#include "protocol/pcp_message.h"

#include <algorithm>

#include "protocol/address_kind.h"

namespace {

// Where the fields lie, as the header's drawing shows them.
constexpr std::size_t LifetimeAt = 4;
constexpr std::size_t ClientAt = 8;
constexpr std::size_t ResultAt = 3;
constexpr std::size_t EpochAt = 8;
constexpr std::size_t NonceAt = 24;
constexpr std::size_t ProtocolAt = 36;
constexpr std::size_t InternalPortAt = 40;
constexpr std::size_t ExternalPortAt = 42;
constexpr std::size_t ExternalAddressAt = 44;
// An option's code, reserved byte and length before its data.
constexpr std::size_t OptionHeaderBytes = 4;
constexpr std::size_t PcpWord = 4;
// An IPv4 address written in an IPv6 field: ::ffff:a.b.c.d.
constexpr std::size_t Ipv4MappedAt = 12;
constexpr std::array<std::uint8_t, Ipv4MappedAt> Ipv4MappedPrefix{0, 0, 0, 0, 0,    0,
                                                                  0, 0, 0, 0, 0xff, 0xff};

void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::uint16_t Get16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::uint32_t Get32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

// Whether the options after the MAP part fill the rest of the datagram exactly, each within it,
// and all of them may be passed over.
bool OptionsFitAndMayBePassedOver(std::span<const std::uint8_t> options) {
    std::size_t at = 0;
    while (at < options.size()) {
        if (options.size() - at < OptionHeaderBytes) return false;
        if (options[at] < PcpFirstOptionalOption) return false;
        const std::size_t length = Get16(options, at + 2);
        const std::size_t padded = (length + PcpWord - 1) / PcpWord * PcpWord;
        if (options.size() - at - OptionHeaderBytes < padded) return false;
        at += OptionHeaderBytes + padded;
    }
    return true;
}

}  // namespace

std::array<std::uint8_t, PcpMapRequestBytes> BuildPcpMapRequest(const PcpMapRequest& request) {
    std::array<std::uint8_t, PcpMapRequestBytes> bytes{};
    bytes[0] = PcpVersion;
    bytes[1] = PcpOpcodeMap;
    Put32(&bytes[LifetimeAt], request.lifetime);
    std::copy(request.client.begin(), request.client.end(), &bytes[ClientAt]);
    std::copy(request.nonce.begin(), request.nonce.end(), &bytes[NonceAt]);
    bytes[ProtocolAt] = request.protocol;
    Put16(&bytes[InternalPortAt], request.internalPort);
    Put16(&bytes[ExternalPortAt], request.suggestedExternalPort);
    std::copy(request.suggestedExternalAddress.begin(), request.suggestedExternalAddress.end(),
              &bytes[ExternalAddressAt]);
    return bytes;
}

std::optional<PcpMapAnswer> ReadPcpMapAnswer(std::span<const std::uint8_t> datagram,
                                             const PcpMapRequest& asked) {
    if (datagram.size() < PcpMapAnswerLeastBytes || datagram.size() > PcpMostBytes ||
        datagram.size() % PcpWord != 0) {
        return std::nullopt;
    }
    if (datagram[0] != PcpVersion || datagram[1] != (PcpAnswerBit | PcpOpcodeMap)) {
        return std::nullopt;
    }
    if (!std::equal(asked.nonce.begin(), asked.nonce.end(), datagram.begin() + NonceAt) ||
        datagram[ProtocolAt] != asked.protocol ||
        Get16(datagram, InternalPortAt) != asked.internalPort) {
        return std::nullopt;
    }
    if (!OptionsFitAndMayBePassedOver(datagram.subspan(PcpMapAnswerLeastBytes))) {
        return std::nullopt;
    }
    PcpMapAnswer answer;
    answer.result = datagram[ResultAt];
    answer.lifetime = Get32(datagram, LifetimeAt);
    answer.epoch = Get32(datagram, EpochAt);
    answer.externalPort = Get16(datagram, ExternalPortAt);
    std::copy_n(datagram.begin() + ExternalAddressAt, answer.externalAddress.size(),
                answer.externalAddress.begin());
    return answer;
}

bool PcpOpenedTheClient(const PcpMapAnswer& answer, const PcpMapRequest& asked) {
    const PcpAddress& opened = answer.externalAddress;
    if (opened != asked.client || ClassifyIpv6(opened) == AddressKind::Loopback) return false;
    if (!std::equal(Ipv4MappedPrefix.begin(), Ipv4MappedPrefix.end(), opened.begin())) return true;
    return ClassifyIpv4(Get32(opened, Ipv4MappedAt)) != AddressKind::Loopback;
}
