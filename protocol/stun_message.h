// SPDX-License-Identifier: MIT
// The STUN and TURN messages that the host exchanges with a relay (RFC 8489, RFC 8656, and
// RFC 6062 for TCP relays), read strictly and within bounds:
//
//     header     = type(2) length(2) magic-cookie(4) transaction-id(12)
//     type       = 00 M11..M7 C1 M6..M4 C0 M3..M0   (method M, class C)
//     attributes = *(type(2) length(2) value(length) padding-to-4)
//
// The length counts the attributes' bytes and is a multiple of 4. MESSAGE-INTEGRITY, if there,
// is followed by FINGERPRINT alone, if anything; FINGERPRINT is last. The integrity's HMAC-SHA1
// is computed by the caller, which holds the key: this layer knows no cryptography.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr std::uint32_t StunMagicCookie = 0x2112A442;
constexpr std::size_t StunHeaderBytes = 20;
// A relay's answers are a few hundred bytes; a longer message is no answer of a relay to us.
constexpr std::size_t MaxStunMessageBytes = 2048;
// The longest USERNAME (RFC 8489 section 14.3) and REALM, NONCE or reason phrase (763 bytes
// each) that a message may carry.
constexpr std::size_t MaxStunUsernameBytes = 513;
constexpr std::size_t MaxStunTextBytes = 763;
constexpr std::size_t StunIntegrityBytes = 20;
// FINGERPRINT is the CRC-32 of the message before it, xored with this ("STUN").
constexpr std::uint32_t StunFingerprintXor = 0x5354554E;

namespace StunMethod {
constexpr std::uint16_t Binding = 0x001;
constexpr std::uint16_t Allocate = 0x003;
constexpr std::uint16_t Refresh = 0x004;
constexpr std::uint16_t CreatePermission = 0x008;
constexpr std::uint16_t Connect = 0x00A;
constexpr std::uint16_t ConnectionBind = 0x00B;
constexpr std::uint16_t ConnectionAttempt = 0x00C;
}  // namespace StunMethod

namespace StunAttr {
constexpr std::uint16_t MappedAddress = 0x0001;
constexpr std::uint16_t Username = 0x0006;
constexpr std::uint16_t MessageIntegrity = 0x0008;
constexpr std::uint16_t ErrorCode = 0x0009;
constexpr std::uint16_t XorPeerAddress = 0x0012;
constexpr std::uint16_t Lifetime = 0x000D;
constexpr std::uint16_t Realm = 0x0014;
constexpr std::uint16_t Nonce = 0x0015;
constexpr std::uint16_t XorRelayedAddress = 0x0016;
constexpr std::uint16_t RequestedTransport = 0x0019;
constexpr std::uint16_t XorMappedAddress = 0x0020;
constexpr std::uint16_t ConnectionId = 0x002A;
constexpr std::uint16_t Software = 0x8022;
constexpr std::uint16_t Fingerprint = 0x8028;
}  // namespace StunAttr

// The protocol number of TCP, as REQUESTED-TRANSPORT names it for an RFC 6062 relay.
constexpr std::uint8_t StunTransportTcp = 6;

enum class StunClass : std::uint8_t { Request = 0, Indication = 1, Success = 2, Error = 3 };

using StunTransaction = std::array<std::uint8_t, 12>;

// One attribute, its value as on the wire without the padding (an XOR address still xored).
struct StunAttribute {
    std::uint16_t type = 0;
    std::string value;
};

struct StunMessage {
    std::uint16_t method = 0;
    StunClass messageClass = StunClass::Request;
    StunTransaction transaction{};
    // In the order of the wire; MESSAGE-INTEGRITY and FINGERPRINT are among them once read.
    std::vector<StunAttribute> attributes;
};

// An address and port as the XOR address attributes carry them: four bytes for IPv4, sixteen
// for IPv6, in network order.
struct StunEndpoint {
    bool ipv6 = false;
    std::array<std::uint8_t, 16> address{};
    std::uint16_t port = 0;

    bool operator==(const StunEndpoint&) const = default;
};

struct StunError {
    int code = 0;
    std::string reason;
};

// The HMAC-SHA1 of the bytes given, under the key that the caller holds.
using StunHmac = std::function<std::array<std::uint8_t, StunIntegrityBytes>(std::string_view)>;

// The whole message's length in bytes, header included, read from its first StunHeaderBytes;
// nothing when those are no STUN header: the two top bits set, another cookie, a length that is
// no multiple of 4, or a message longer than MaxStunMessageBytes. Lets a stream reader take
// exactly one message and never a byte of what follows it.
std::optional<std::size_t> StunMessageLength(std::string_view header);

// The message at the start of the bytes, which hold it whole; nothing when it breaks a rule: a
// header as StunMessageLength reads it, a length beyond the bytes given, an attribute that runs
// past the end or whose padding does, a known attribute of the wrong size or an unknown address
// family, a text longer than its bound, anything but FINGERPRINT after MESSAGE-INTEGRITY, or
// anything after FINGERPRINT.
std::optional<StunMessage> ParseStunMessage(std::string_view bytes);

// Whether the message at the start of the bytes holds a MESSAGE-INTEGRITY that the HMAC of the
// bytes before it (the length counting up to its end) gives.
bool StunIntegrityHolds(std::string_view bytes, const StunHmac& hmac);
// Whether the message at the start of the bytes ends with a FINGERPRINT of what comes before it.
bool StunFingerprintHolds(std::string_view bytes);

// The message's bytes, each attribute padded with the byte given (RFC 5769's samples pad with
// spaces; a padding's bytes carry no meaning).
std::string BuildStunMessage(const StunMessage& message, char padding = '\0');
// The built message with MESSAGE-INTEGRITY appended, and its length counting it.
std::string WithStunIntegrity(std::string built, const StunHmac& hmac);
// The built message with FINGERPRINT appended, and its length counting it.
std::string WithStunFingerprint(std::string built);

// The first attribute of the type, if any.
const StunAttribute* FindStunAttribute(const StunMessage& message, std::uint16_t type);

StunAttribute StunUint32Attribute(std::uint16_t type, std::uint32_t value);
std::optional<std::uint32_t> StunUint32(const StunMessage& message, std::uint16_t type);
StunAttribute StunTextAttribute(std::uint16_t type, std::string_view text);
std::optional<std::string> StunText(const StunMessage& message, std::uint16_t type);
StunAttribute StunXorAddressAttribute(std::uint16_t type, const StunEndpoint& endpoint,
                                      const StunTransaction& transaction);
std::optional<StunEndpoint> StunXorAddress(const StunMessage& message, std::uint16_t type);
StunAttribute StunRequestedTransport(std::uint8_t protocol);
StunAttribute StunErrorAttribute(const StunError& error);
std::optional<StunError> StunErrorOf(const StunMessage& message);

// The CRC-32 of ISO 3309, as FINGERPRINT takes it before the xor.
std::uint32_t StunCrc32(std::string_view bytes);
