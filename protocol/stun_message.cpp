// SPDX-License-Identifier: MIT
// Reading and writing STUN and TURN messages, strictly and within bounds.
#include "protocol/stun_message.h"

#include <algorithm>

namespace {

constexpr std::size_t AttributeHeaderBytes = 4;
constexpr std::uint8_t FamilyIpv4 = 0x01;
constexpr std::uint8_t FamilyIpv6 = 0x02;
constexpr std::size_t Ipv4AddressValueBytes = 8;
constexpr std::size_t Ipv6AddressValueBytes = 20;
// ERROR-CODE's class is the hundreds of the code, 3 to 6; its number the rest, below 100.
constexpr int LowestErrorClass = 3;
constexpr int HighestErrorClass = 6;
constexpr int ErrorNumbersPerClass = 100;

std::uint16_t Read16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[at]) << 8) |
                                      static_cast<std::uint8_t>(bytes[at + 1]));
}

std::uint32_t Read32(std::string_view bytes, std::size_t at) {
    return (static_cast<std::uint32_t>(Read16(bytes, at)) << 16) | Read16(bytes, at + 2);
}

void Append16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xFF));
}

void Append32(std::string& out, std::uint32_t value) {
    Append16(out, static_cast<std::uint16_t>(value >> 16));
    Append16(out, static_cast<std::uint16_t>(value & 0xFFFF));
}

void Write16(std::string& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<char>(value >> 8);
    out[at + 1] = static_cast<char>(value & 0xFF);
}

std::size_t Padded(std::size_t length) { return (length + 3) & ~std::size_t{3}; }

bool IsAddressAttribute(std::uint16_t type) {
    return type == StunAttr::MappedAddress || type == StunAttr::XorPeerAddress ||
           type == StunAttr::XorRelayedAddress || type == StunAttr::XorMappedAddress;
}

// Whether a known attribute's value has the size and form that its type gives it; an unknown
// attribute may hold anything.
bool ValueIsWellFormed(std::uint16_t type, std::string_view value) {
    if (IsAddressAttribute(type)) {
        if (value.size() < 2) return false;
        const auto family = static_cast<std::uint8_t>(value[1]);
        return (family == FamilyIpv4 && value.size() == Ipv4AddressValueBytes) ||
               (family == FamilyIpv6 && value.size() == Ipv6AddressValueBytes);
    }
    switch (type) {
        case StunAttr::Lifetime:
        case StunAttr::ConnectionId:
        case StunAttr::Fingerprint:
        case StunAttr::RequestedTransport:
            return value.size() == 4;
        case StunAttr::MessageIntegrity:
            return value.size() == StunIntegrityBytes;
        case StunAttr::Username:
            return value.size() <= MaxStunUsernameBytes;
        case StunAttr::Realm:
        case StunAttr::Nonce:
        case StunAttr::Software:
            return value.size() <= MaxStunTextBytes;
        case StunAttr::ErrorCode: {
            if (value.size() < 4 || value.size() > 4 + MaxStunTextBytes) return false;
            const int errorClass = static_cast<std::uint8_t>(value[2]) & 0x07;
            const int number = static_cast<std::uint8_t>(value[3]);
            return errorClass >= LowestErrorClass && errorClass <= HighestErrorClass &&
                   number < ErrorNumbersPerClass;
        }
        default:
            return true;
    }
}

std::uint16_t MessageType(std::uint16_t method, StunClass messageClass) {
    const auto c = static_cast<std::uint16_t>(messageClass);
    return static_cast<std::uint16_t>(((method & 0x0F80) << 2) | ((method & 0x0070) << 1) |
                                      (method & 0x000F) | ((c & 0x2) << 7) | ((c & 0x1) << 4));
}

// Where the attribute of the type begins in a message that parsed, or nothing.
std::optional<std::size_t> AttributeOffset(std::string_view bytes, std::uint16_t type) {
    const std::size_t end = StunHeaderBytes + Read16(bytes, 2);
    for (std::size_t at = StunHeaderBytes; at + AttributeHeaderBytes <= end;) {
        if (Read16(bytes, at) == type) return at;
        at += AttributeHeaderBytes + Padded(Read16(bytes, at + 2));
    }
    return std::nullopt;
}

// The message's bytes before `at`, its length counting up to `at` and `following` more bytes.
std::string Before(std::string_view bytes, std::size_t at, std::size_t following) {
    std::string before(bytes.substr(0, at));
    Write16(before, 2, static_cast<std::uint16_t>(at - StunHeaderBytes + following));
    return before;
}

std::string AppendAttribute(std::string built, std::uint16_t type, std::string_view value) {
    Write16(built, 2,
            static_cast<std::uint16_t>(built.size() - StunHeaderBytes + AttributeHeaderBytes +
                                       value.size()));
    Append16(built, type);
    Append16(built, static_cast<std::uint16_t>(value.size()));
    built.append(value);
    return built;
}

}  // namespace

std::optional<std::size_t> StunMessageLength(std::string_view header) {
    if (header.size() < StunHeaderBytes) return std::nullopt;
    if ((static_cast<std::uint8_t>(header[0]) & 0xC0) != 0) return std::nullopt;
    if (Read32(header, 4) != StunMagicCookie) return std::nullopt;
    const std::size_t length = Read16(header, 2);
    if (length % 4 != 0 || StunHeaderBytes + length > MaxStunMessageBytes) return std::nullopt;
    return StunHeaderBytes + length;
}

std::optional<StunMessage> ParseStunMessage(std::string_view bytes) {
    const std::optional<std::size_t> length = StunMessageLength(bytes);
    if (!length || *length > bytes.size()) return std::nullopt;
    const std::uint16_t type = Read16(bytes, 0);
    StunMessage message;
    message.method = static_cast<std::uint16_t>(((type & 0x3E00) >> 2) | ((type & 0x00E0) >> 1) |
                                                (type & 0x000F));
    message.messageClass = static_cast<StunClass>(((type & 0x0100) >> 7) | ((type & 0x0010) >> 4));
    std::copy_n(bytes.begin() + 8, message.transaction.size(), message.transaction.begin());
    bool integritySeen = false;
    bool fingerprintSeen = false;
    for (std::size_t at = StunHeaderBytes; at < *length;) {
        if (fingerprintSeen || at + AttributeHeaderBytes > *length) return std::nullopt;
        const std::uint16_t attributeType = Read16(bytes, at);
        const std::size_t valueLength = Read16(bytes, at + 2);
        if (at + AttributeHeaderBytes + Padded(valueLength) > *length) return std::nullopt;
        const std::string_view value = bytes.substr(at + AttributeHeaderBytes, valueLength);
        if (!ValueIsWellFormed(attributeType, value)) return std::nullopt;
        if (integritySeen && attributeType != StunAttr::Fingerprint) return std::nullopt;
        integritySeen = integritySeen || attributeType == StunAttr::MessageIntegrity;
        fingerprintSeen = attributeType == StunAttr::Fingerprint;
        message.attributes.push_back({attributeType, std::string(value)});
        at += AttributeHeaderBytes + Padded(valueLength);
    }
    return message;
}

bool StunIntegrityHolds(std::string_view bytes, const StunHmac& hmac) {
    if (!ParseStunMessage(bytes)) return false;
    const std::optional<std::size_t> at = AttributeOffset(bytes, StunAttr::MessageIntegrity);
    if (!at) return false;
    const auto mac = hmac(Before(bytes, *at, AttributeHeaderBytes + StunIntegrityBytes));
    return std::equal(mac.begin(), mac.end(), bytes.begin() + static_cast<std::ptrdiff_t>(*at) +
                                                  AttributeHeaderBytes,
                      [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

bool StunFingerprintHolds(std::string_view bytes) {
    if (!ParseStunMessage(bytes)) return false;
    const std::optional<std::size_t> at = AttributeOffset(bytes, StunAttr::Fingerprint);
    if (!at) return false;
    const std::uint32_t crc = StunCrc32(Before(bytes, *at, AttributeHeaderBytes + 4));
    return (crc ^ StunFingerprintXor) == Read32(bytes, *at + AttributeHeaderBytes);
}

std::string BuildStunMessage(const StunMessage& message, char padding) {
    std::string out;
    Append16(out, MessageType(message.method, message.messageClass));
    Append16(out, 0);
    Append32(out, StunMagicCookie);
    out.append(message.transaction.begin(), message.transaction.end());
    for (const StunAttribute& attribute : message.attributes) {
        Append16(out, attribute.type);
        Append16(out, static_cast<std::uint16_t>(attribute.value.size()));
        out.append(attribute.value);
        out.append(Padded(attribute.value.size()) - attribute.value.size(), padding);
    }
    Write16(out, 2, static_cast<std::uint16_t>(out.size() - StunHeaderBytes));
    return out;
}

std::string WithStunIntegrity(std::string built, const StunHmac& hmac) {
    const std::string signedPart = Before(built, built.size(), AttributeHeaderBytes + StunIntegrityBytes);
    const auto mac = hmac(signedPart);
    return AppendAttribute(std::move(built), StunAttr::MessageIntegrity,
                           std::string(mac.begin(), mac.end()));
}

std::string WithStunFingerprint(std::string built) {
    const std::uint32_t crc = StunCrc32(Before(built, built.size(), AttributeHeaderBytes + 4));
    std::string value;
    Append32(value, crc ^ StunFingerprintXor);
    return AppendAttribute(std::move(built), StunAttr::Fingerprint, value);
}

const StunAttribute* FindStunAttribute(const StunMessage& message, std::uint16_t type) {
    const auto found = std::find_if(message.attributes.begin(), message.attributes.end(),
                                    [type](const StunAttribute& a) { return a.type == type; });
    return found == message.attributes.end() ? nullptr : &*found;
}

StunAttribute StunUint32Attribute(std::uint16_t type, std::uint32_t value) {
    StunAttribute attribute{type, {}};
    Append32(attribute.value, value);
    return attribute;
}

std::optional<std::uint32_t> StunUint32(const StunMessage& message, std::uint16_t type) {
    const StunAttribute* attribute = FindStunAttribute(message, type);
    if (!attribute || attribute->value.size() != 4) return std::nullopt;
    return Read32(attribute->value, 0);
}

StunAttribute StunTextAttribute(std::uint16_t type, std::string_view text) {
    return {type, std::string(text)};
}

std::optional<std::string> StunText(const StunMessage& message, std::uint16_t type) {
    const StunAttribute* attribute = FindStunAttribute(message, type);
    if (!attribute) return std::nullopt;
    return attribute->value;
}

// The address is xored with the cookie and, for IPv6, the transaction after it; the port with
// the cookie's top half.
StunAttribute StunXorAddressAttribute(std::uint16_t type, const StunEndpoint& endpoint,
                                      const StunTransaction& transaction) {
    StunAttribute attribute{type, {}};
    attribute.value.push_back('\0');
    attribute.value.push_back(static_cast<char>(endpoint.ipv6 ? FamilyIpv6 : FamilyIpv4));
    Append16(attribute.value, static_cast<std::uint16_t>(endpoint.port ^ (StunMagicCookie >> 16)));
    std::array<std::uint8_t, 16> key{};
    for (std::size_t i = 0; i < 4; ++i) {
        key[i] = static_cast<std::uint8_t>(StunMagicCookie >> (24 - 8 * i));
    }
    std::copy(transaction.begin(), transaction.end(), key.begin() + 4);
    const std::size_t size = endpoint.ipv6 ? 16 : 4;
    for (std::size_t i = 0; i < size; ++i) {
        attribute.value.push_back(static_cast<char>(endpoint.address[i] ^ key[i]));
    }
    return attribute;
}

std::optional<StunEndpoint> StunXorAddress(const StunMessage& message, std::uint16_t type) {
    const StunAttribute* attribute = FindStunAttribute(message, type);
    if (!attribute || !ValueIsWellFormed(StunAttr::XorMappedAddress, attribute->value)) {
        return std::nullopt;
    }
    // Xoring again undoes the xor.
    StunEndpoint xored;
    xored.ipv6 = attribute->value.size() == Ipv6AddressValueBytes;
    xored.port = Read16(attribute->value, 2);
    for (std::size_t i = 4; i < attribute->value.size(); ++i) {
        xored.address[i - 4] = static_cast<std::uint8_t>(attribute->value[i]);
    }
    const StunAttribute plain = StunXorAddressAttribute(type, xored, message.transaction);
    StunEndpoint endpoint;
    endpoint.ipv6 = xored.ipv6;
    endpoint.port = Read16(plain.value, 2);
    for (std::size_t i = 4; i < plain.value.size(); ++i) {
        endpoint.address[i - 4] = static_cast<std::uint8_t>(plain.value[i]);
    }
    return endpoint;
}

StunAttribute StunRequestedTransport(std::uint8_t protocol) {
    return {StunAttr::RequestedTransport, std::string{static_cast<char>(protocol), 0, 0, 0}};
}

StunAttribute StunErrorAttribute(const StunError& error) {
    StunAttribute attribute{StunAttr::ErrorCode, std::string(2, '\0')};
    attribute.value.push_back(static_cast<char>(error.code / ErrorNumbersPerClass));
    attribute.value.push_back(static_cast<char>(error.code % ErrorNumbersPerClass));
    attribute.value.append(error.reason);
    return attribute;
}

std::optional<StunError> StunErrorOf(const StunMessage& message) {
    const StunAttribute* attribute = FindStunAttribute(message, StunAttr::ErrorCode);
    if (!attribute || !ValueIsWellFormed(StunAttr::ErrorCode, attribute->value)) {
        return std::nullopt;
    }
    const int code = (static_cast<std::uint8_t>(attribute->value[2]) & 0x07) * ErrorNumbersPerClass +
                     static_cast<std::uint8_t>(attribute->value[3]);
    return StunError{code, attribute->value.substr(4)};
}

std::uint32_t StunCrc32(std::string_view bytes) {
    constexpr std::uint32_t ReflectedPolynomial = 0xEDB88320;
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (ReflectedPolynomial & (0U - (crc & 1U)));
    }
    return ~crc;
}
