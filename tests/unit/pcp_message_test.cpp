// SPDX-License-Identifier: MIT
// Tests of the PCP MAP packets: the request's bytes as RFC 6887 lays them out, and which answers
// from the router the reader takes, each packet written out by hand field by field.
#include "protocol/pcp_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// 2001:db8::10, the host's address, and 2001:db8::10 again as the router assigns it.
const PcpAddress Host{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
const PcpNonce Nonce{0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab, 0xac};

PcpMapRequest Asked() {
    return {.lifetime = 3600, .client = Host, .nonce = Nonce, .protocol = PcpProtocolTcp,
            .internalPort = 4321, .suggestedExternalPort = 4321,
            .suggestedExternalAddress = Host};
}

Bytes Append(Bytes bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

// An answer's header: version, R and opcode, reserved, result, lifetime, epoch, 96 reserved bits.
Bytes Header(std::uint8_t version, std::uint8_t opcode, std::uint8_t result) {
    return {version, opcode, 0, result,
            0x00, 0x00, 0x0e, 0x10,  // lifetime 3600
            0x00, 0x00, 0x00, 0x2a,  // epoch 42
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// The MAP part: nonce, protocol, 24 reserved bits, internal port, external port and address.
Bytes MapPart(const PcpNonce& nonce, std::uint8_t protocol, std::uint16_t internalPort) {
    Bytes part(nonce.begin(), nonce.end());
    part.insert(part.end(), {protocol, 0, 0, 0,
                             static_cast<std::uint8_t>(internalPort >> 8),
                             static_cast<std::uint8_t>(internalPort), 0x10, 0xe2});
    part.insert(part.end(), Host.begin(), Host.end());
    return part;
}

Bytes Answer(std::uint8_t result = 0) { return Append(Header(2, 0x81, result), MapPart(Nonce, 6, 4321)); }

// Checks the request's 60 bytes: version 2, opcode MAP with R clear, the lifetime, the client's
// address, the nonce, TCP, the internal and the suggested port and address.
TEST(PcpMessage, BuildsTheMapRequestByteForByte) {
    const Bytes expected = Append(
        Append({2, 1, 0, 0, 0x00, 0x00, 0x0e, 0x10}, Bytes(Host.begin(), Host.end())),
        {0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab, 0xac,
         6, 0, 0, 0, 0x10, 0xe1, 0x10, 0xe1,
         0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10});
    const auto built = BuildPcpMapRequest(Asked());
    EXPECT_EQ(Bytes(built.begin(), built.end()), expected);
}

struct AnswerCase {
    const char* what;
    Bytes datagram;
    // Nothing where the reader refuses the datagram.
    std::optional<std::uint8_t> result;
};

// Checks which datagrams are taken for the answer to the request, and with which result.
TEST(PcpMessage, TakesOnlyTheAnswerToItsOwnRequest) {
    PcpNonce otherNonce = Nonce;
    otherNonce[11] = 0xad;
    // An optional option of 2 bytes of data, padded.
    const Bytes option = {0x80, 0, 0x00, 0x02, 0xbe, 0xef, 0, 0};
    // THIRD_PARTY: the mapping is 2001:db8::99's, not the asker's.
    const Bytes thirdParty = {0x01, 0, 0x00, 0x10, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0,
                              0,    0, 0,    0,    0,    0,    0,    0x99};
    // FILTER: only 2001:db8::99, any port, may come in.
    const Bytes filter = {0x03, 0, 0x00, 0x14, 0, 128, 0, 0, 0x20, 0x01, 0x0d, 0xb8,
                          0,    0, 0,    0,    0, 0,   0, 0, 0,    0,    0,    0x99};
    const Bytes answer = Answer();
    const AnswerCase cases[] = {
        {"success", answer, 0},
        {"not authorized", Answer(static_cast<std::uint8_t>(PcpResult::NotAuthorized)), 2},
        {"no resources", Answer(8), 8},
        {"an optional option", Append(answer, option), 0},
        {"THIRD_PARTY naming another host", Append(answer, thirdParty), std::nullopt},
        {"PREFER_FAILURE, which the request did not send", Append(answer, {0x02, 0, 0, 0}),
         std::nullopt},
        {"FILTER, which the request did not send", Append(answer, filter), std::nullopt},
        {"an unknown option mandatory to process", Append(answer, {0x7f, 0, 0, 0}),
         std::nullopt},
        {"an unknown mandatory option after an optional one",
         Append(Append(answer, option), {0x40, 0, 0, 0}), std::nullopt},
        {"THIRD_PARTY in a refusal", Append(Answer(2), thirdParty), std::nullopt},
        {"options up to 1100 bytes", Append(answer, Append({0x80, 0, 0x04, 0x0c}, Bytes(1036, 0))),
         0},
        {"empty", {}, std::nullopt},
        {"header alone", Header(2, 0x81, 0), std::nullopt},
        {"one byte short", Bytes(answer.begin(), answer.end() - 1), std::nullopt},
        {"not a multiple of four", Append(answer, {0, 0}), std::nullopt},
        {"beyond 1100 bytes", Append(answer, Append({0x80, 0, 0x04, 0x10}, Bytes(1040, 0))),
         std::nullopt},
        {"version 1", Append(Header(1, 0x81, 0), MapPart(Nonce, 6, 4321)), std::nullopt},
        {"NAT-PMP's version 0", Append(Header(0, 0x81, 0), MapPart(Nonce, 6, 4321)),
         std::nullopt},
        {"R bit clear: our own request coming back", Append(Header(2, 0x01, 0),
                                                            MapPart(Nonce, 6, 4321)),
         std::nullopt},
        {"opcode PEER", Append(Header(2, 0x82, 0), MapPart(Nonce, 6, 4321)), std::nullopt},
        {"ANNOUNCE", Append(Header(2, 0x80, 0), MapPart(Nonce, 6, 4321)), std::nullopt},
        {"another nonce", Append(Header(2, 0x81, 0), MapPart(otherNonce, 6, 4321)),
         std::nullopt},
        {"UDP instead of TCP", Append(Header(2, 0x81, 0), MapPart(Nonce, 17, 4321)),
         std::nullopt},
        {"another internal port", Append(Header(2, 0x81, 0), MapPart(Nonce, 6, 4322)),
         std::nullopt},
        {"option longer than the datagram", Append(answer, {0x80, 0, 0x00, 0x08, 1, 2, 3, 4}),
         std::nullopt},
        {"option padded past the end", Append(answer, {0x80, 0, 0x00, 0x05, 1, 2, 3, 4}),
         std::nullopt},
    };
    for (const AnswerCase& c : cases) {
        const std::optional<PcpMapAnswer> read = ReadPcpMapAnswer(c.datagram, Asked());
        EXPECT_EQ(read.has_value(), c.result.has_value()) << c.what;
        if (read && c.result) {
            EXPECT_EQ(read->result, *c.result) << c.what;
        }
    }
}

// Checks the fields of an answer taken: the granted lifetime, the epoch and where it opened.
TEST(PcpMessage, ReadsTheGrantedLifetimeAndTheAssignedPortAndAddress) {
    const std::optional<PcpMapAnswer> read = ReadPcpMapAnswer(Answer(), Asked());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->lifetime, 3600u);
    EXPECT_EQ(read->epoch, 42u);
    EXPECT_EQ(read->externalPort, 0x10e2);
    EXPECT_EQ(read->externalAddress, Host);
}

struct OpenedCase {
    const char* what;
    PcpAddress client;
    PcpAddress opened;
    bool asAsked;
};

// Checks which granted answers opened the client's own address, the one a pinhole opens: not
// another, not none, and never a loopback one, even where the client asked for that.
TEST(PcpMessage, AnOpeningCountsOnlyOnTheClientsOwnAddress) {
    PcpAddress other = Host;
    other[15] = 0x99;
    PcpAddress loopback{};
    loopback[15] = 1;
    const PcpAddress ipv4Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};
    const PcpAddress ipv4Public{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 198, 51, 100, 7};
    const OpenedCase cases[] = {
        {"the client's own address", Host, Host, true},
        {"another host's address", Host, other, false},
        {"no address at all", Host, PcpAddress{}, false},
        {"loopback, which the client asked for", loopback, loopback, false},
        {"IPv4 loopback, which the client asked for", ipv4Loopback, ipv4Loopback, false},
        {"an IPv4 address, the client's own", ipv4Public, ipv4Public, true},
    };
    for (const OpenedCase& c : cases) {
        SCOPED_TRACE(c.what);
        PcpMapRequest asked = Asked();
        asked.client = c.client;
        asked.suggestedExternalAddress = c.client;
        PcpMapAnswer answer{.result = 0, .lifetime = 3600, .epoch = 42, .externalPort = 4321,
                            .externalAddress = c.opened};
        EXPECT_EQ(PcpOpenedTheClient(answer, asked), c.asAsked);
    }
}

}  // namespace
