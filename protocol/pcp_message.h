// SPDX-License-Identifier: MIT
// The PCP (Port Control Protocol) MAP packets with which the host asks its router to let TCP
// connections in to its IPv6 address: the request, 60 bytes, and the strict reader of the
// router's answer, which takes nothing that is not the answer to that request.
//
// A MAP request, as the router reads it (every number in network order):
//   0 version (2) | 1 R = 0, opcode MAP (1) | 2-3 reserved | 4-7 lifetime asked for, seconds
//   8-23 the client's address (an IPv4 one as ::ffff:a.b.c.d)
//   24-35 nonce | 36 protocol (6, TCP) | 37-39 reserved | 40-41 internal port
//   42-43 suggested external port | 44-59 suggested external address
// Its answer has the same MAP part, with the assigned port and address, behind a header of its
// own:
//   0 version (2) | 1 R = 1, opcode MAP | 2 reserved | 3 result code | 4-7 lifetime granted
//   8-11 the router's epoch time | 12-23 reserved
// then options (code, reserved, length, data padded to four bytes) up to 1100 bytes in all. The
// request carries no option.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The UDP port on which routers listen for PCP.
constexpr std::uint16_t PcpServerPort = 5351;
constexpr std::uint8_t PcpVersion = 2;
constexpr std::uint8_t PcpOpcodeMap = 1;
// Set in the second byte of every answer, beside the opcode.
constexpr std::uint8_t PcpAnswerBit = 0x80;
constexpr std::uint8_t PcpProtocolTcp = 6;
constexpr std::size_t PcpMapRequestBytes = 60;
// The common header and the MAP part.
constexpr std::size_t PcpMapAnswerLeastBytes = 24 + 36;
// The largest PCP message that a router may send.
constexpr std::size_t PcpMostBytes = 1100;
// RFC 6887's options: the host for which a mapping is made, when it is not the asker; no other
// mapping than the one suggested; the remote peers that the mapping lets in. Each may come back
// only in the answer to a request that carried it.
constexpr std::uint8_t PcpOptionThirdParty = 1;
constexpr std::uint8_t PcpOptionPreferFailure = 2;
constexpr std::uint8_t PcpOptionFilter = 3;
// Options from here up may be passed over by whoever does not know them; those below are
// mandatory to process.
constexpr std::uint8_t PcpFirstOptionalOption = 128;

using PcpAddress = std::array<std::uint8_t, 16>;
using PcpNonce = std::array<std::uint8_t, 12>;

// The result codes of a MAP answer that the game names; every one but Success is a refusal.
enum class PcpResult : std::uint8_t {
    Success = 0,
    // The router will not open this address for this client, or the nonce is not the opening's.
    NotAuthorized = 2,
};

struct PcpMapRequest {
    // Zero removes the mapping that the same nonce made.
    std::uint32_t lifetime = 0;
    PcpAddress client{};
    PcpNonce nonce{};
    std::uint8_t protocol = PcpProtocolTcp;
    std::uint16_t internalPort = 0;
    std::uint16_t suggestedExternalPort = 0;
    // All zeros: no suggestion.
    PcpAddress suggestedExternalAddress{};
};

struct PcpMapAnswer {
    std::uint8_t result = 0;
    std::uint32_t lifetime = 0;
    std::uint32_t epoch = 0;
    std::uint16_t externalPort = 0;
    PcpAddress externalAddress{};
};

std::array<std::uint8_t, PcpMapRequestBytes> BuildPcpMapRequest(const PcpMapRequest& request);

// The router's answer to `asked`; nothing for a datagram that is not a well-formed MAP answer of
// version 2, that does not echo the request's nonce, protocol and internal port, or that carries
// an option mandatory to process. The request sends none, and THIRD_PARTY, PREFER_FAILURE and
// FILTER come back only to a request that sent them (RFC 6887 section 13); an unknown one may
// change what the router opened in a way that the game cannot read, so it is not taken on trust
// (stricter than section 7.3, which lets a client pass over it). Optional options are passed over.
std::optional<PcpMapAnswer> ReadPcpMapAnswer(std::span<const std::uint8_t> datagram,
                                             const PcpMapRequest& asked);

// Whether a granted answer opened what a pinhole opens, the client's own address, and that is no
// loopback address: anything else is no way in for the other player.
bool PcpOpenedTheClient(const PcpMapAnswer& answer, const PcpMapRequest& asked);
