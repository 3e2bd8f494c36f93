// SPDX-License-Identifier: MIT
// Tests of the STUN and TURN codec: RFC 5769's sample messages read, checked and written again
// byte for byte, the relay's messages read back as written, and malformed messages refused. The
// HMAC-SHA1 and MD5 come from nettle here, a second implementation beside the game's own.
#include "protocol/stun_message.h"

#include <gtest/gtest.h>
#include <nettle/hmac.h>
#include <nettle/md5.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Takes ints so that values from 0x80 up can be listed without a narrowing error; the cast keeps
// their low eight bits. Zero bytes are kept too, whereas a string made from a plain literal would
// end at the first of them.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values) bytes.push_back(static_cast<char>(value));
    return bytes;
}

// The returned function holds its own copy of the key, so it may outlive the string passed in,
// such as the temporary made by adding "x" to a key below. It builds a new context at each call,
// so calls do not affect one another.
StunHmac HmacUnder(const std::string& key) {
    return [key](std::string_view data) {
        hmac_sha1_ctx context;
        hmac_sha1_set_key(&context, key.size(), reinterpret_cast<const std::uint8_t*>(key.data()));
        hmac_sha1_update(&context, data.size(), reinterpret_cast<const std::uint8_t*>(data.data()));
        // SHA-1 gives 20 bytes, and the array's size is also the length asked of nettle, so
        // StunIntegrityBytes must not exceed that.
        std::array<std::uint8_t, StunIntegrityBytes> mac{};
        hmac_sha1_digest(&context, mac.size(), mac.data());
        return mac;
    };
}

// The long-term key: MD5 of user:realm:password.
std::string LongTermKey(const std::string& user, const std::string& realm,
                        const std::string& password) {
    // The colons are part of the hashed text, so the same three parts joined in another way would
    // give another key.
    const std::string joined = user + ":" + realm + ":" + password;
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, joined.size(), reinterpret_cast<const std::uint8_t*>(joined.data()));
    // The string gets its full 16 bytes first because md5_digest writes straight into its storage.
    // The result is the raw digest, not hexadecimal text, and may contain zero bytes.
    std::string digest(MD5_DIGEST_SIZE, '\0');
    md5_digest(&context, digest.size(), reinterpret_cast<std::uint8_t*>(digest.data()));
    return digest;
}

// Shared by the request and both short-term responses below, where it fills bytes 8 to 19 of the
// header. The IPv6 address is also masked with it, so a wrong byte here would break more than the
// comparison of transactions.
const StunTransaction SampleTransaction{0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34,
                                        0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae};
// A short-term password serves as the HMAC key as it stands; only the long-term credential goes
// through LongTermKey.
constexpr char ShortTermPassword[] = "VOgYmcXo6WrTqBz/QlBxDz";

// Later tests patch this sample at fixed offsets and extend it by a known length, so its bytes and
// its size of 108 must stay as they are.
const std::string SampleRequest = Bytes({
    0x00, 0x01, 0x00, 0x58, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6,
    0x86, 0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x10, 0x53, 0x54, 0x55, 0x4e, 0x20, 0x74,
    0x65, 0x73, 0x74, 0x20, 0x63, 0x6c, 0x69, 0x65, 0x6e, 0x74, 0x00, 0x24, 0x00, 0x04, 0x6e,
    0x00, 0x01, 0xff, 0x80, 0x29, 0x00, 0x08, 0x93, 0x2f, 0xf9, 0xb1, 0x51, 0x26, 0x3b, 0x36,
    0x00, 0x06, 0x00, 0x09, 0x65, 0x76, 0x74, 0x6a, 0x3a, 0x68, 0x36, 0x76, 0x59, 0x20, 0x20,
    0x20, 0x00, 0x08, 0x00, 0x14, 0x9a, 0xea, 0xa7, 0x0c, 0xbf, 0xd8, 0xcb, 0x56, 0x78, 0x1e,
    0xf2, 0xb5, 0xb2, 0xd3, 0xf2, 0x49, 0xc1, 0xb5, 0x71, 0xa2, 0x80, 0x28, 0x00, 0x04, 0xe5,
    0x7a, 0x3b, 0xcf});

// Its first 20 bytes also serve as the valid header that WithAttribute puts before a hand-made
// body, and the stream test places the whole sample in front of another message.
const std::string SampleIpv4Response = Bytes({
    0x01, 0x01, 0x00, 0x3c, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6,
    0x86, 0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x0b, 0x74, 0x65, 0x73, 0x74, 0x20, 0x76,
    0x65, 0x63, 0x74, 0x6f, 0x72, 0x20, 0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 0xa1, 0x47, 0xe1,
    0x12, 0xa6, 0x43, 0x00, 0x08, 0x00, 0x14, 0x2b, 0x91, 0xf5, 0x99, 0xfd, 0x9e, 0x90, 0xc3,
    0x8c, 0x74, 0x89, 0xf9, 0x2a, 0xf9, 0xba, 0x53, 0xf0, 0x6b, 0xe7, 0xd7, 0x80, 0x28, 0x00,
    0x04, 0xc0, 0x7d, 0x4c, 0x96});

// Carries the same port as the IPv4 response, but an address long enough for the mask to reach
// into the transaction id.
const std::string SampleIpv6Response = Bytes({
    0x01, 0x01, 0x00, 0x48, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6,
    0x86, 0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x0b, 0x74, 0x65, 0x73, 0x74, 0x20, 0x76,
    0x65, 0x63, 0x74, 0x6f, 0x72, 0x20, 0x00, 0x20, 0x00, 0x14, 0x00, 0x02, 0xa1, 0x47, 0x01,
    0x13, 0xa9, 0xfa, 0xa5, 0xd3, 0xf1, 0x79, 0xbc, 0x25, 0xf4, 0xb5, 0xbe, 0xd2, 0xb9, 0xd9,
    0x00, 0x08, 0x00, 0x14, 0xa3, 0x82, 0x95, 0x4e, 0x4b, 0xe6, 0x7b, 0xf1, 0x17, 0x84, 0xc9,
    0x7c, 0x82, 0x92, 0xc2, 0x75, 0xbf, 0xe3, 0xed, 0x41, 0x80, 0x28, 0x00, 0x04, 0xc8, 0xfb,
    0x0b, 0x4c});

// The long-term sample has a transaction of its own, so it cannot share the constant above.
const StunTransaction LongTermTransaction{0x78, 0xad, 0x34, 0x33, 0xc6, 0xad,
                                          0x72, 0xc0, 0x29, 0xda, 0x41, 0x2e};
// Six katakana, "TheMatrIX" once prepared, in the realm example.org.
constexpr char LongTermUser[] = "\u30de\u30c8\u30ea\u30c3\u30af\u30b9";
// Ends with its integrity and has no fingerprint, which lets the malformed cases append an
// attribute directly after the integrity.
const std::string SampleLongTermRequest = Bytes({
    0x00, 0x01, 0x00, 0x60, 0x21, 0x12, 0xa4, 0x42, 0x78, 0xad, 0x34, 0x33, 0xc6, 0xad, 0x72,
    0xc0, 0x29, 0xda, 0x41, 0x2e, 0x00, 0x06, 0x00, 0x12, 0xe3, 0x83, 0x9e, 0xe3, 0x83, 0x88,
    0xe3, 0x83, 0xaa, 0xe3, 0x83, 0x83, 0xe3, 0x82, 0xaf, 0xe3, 0x82, 0xb9, 0x00, 0x00, 0x00,
    0x15, 0x00, 0x1c, 0x66, 0x2f, 0x2f, 0x34, 0x39, 0x39, 0x6b, 0x39, 0x35, 0x34, 0x64, 0x36,
    0x4f, 0x4c, 0x33, 0x34, 0x6f, 0x4c, 0x39, 0x46, 0x53, 0x54, 0x76, 0x79, 0x36, 0x34, 0x73,
    0x41, 0x00, 0x14, 0x00, 0x0b, 0x65, 0x78, 0x61, 0x6d, 0x70, 0x6c, 0x65, 0x2e, 0x6f, 0x72,
    0x67, 0x00, 0x00, 0x08, 0x00, 0x14, 0xf6, 0x70, 0x24, 0x65, 0x6d, 0xd6, 0x4a, 0x3e, 0x02,
    0xb8, 0xe0, 0x71, 0x2e, 0x85, 0xc9, 0xa2, 0x8c, 0xa8, 0x96, 0x66});

StunEndpoint Ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                  std::uint16_t port) {
    // The address starts zeroed and only its first four bytes are set, in the order in which they
    // are written, so the rest of the array holds no stray values when endpoints are compared.
    StunEndpoint endpoint{.ipv6 = false, .address = {}, .port = port};
    endpoint.address[0] = a;
    endpoint.address[1] = b;
    endpoint.address[2] = c;
    endpoint.address[3] = d;
    return endpoint;
}

// The plain address and port, before masking: the codec must produce the masked form found in the
// IPv6 response and recover this one from it.
const StunEndpoint SampleIpv6{
    .ipv6 = true,
    .address = {0x20, 0x01, 0x0d, 0xb8, 0x12, 0x34, 0x56, 0x78, 0x00, 0x11, 0x22, 0x33, 0x44,
                0x55, 0x66, 0x77},
    .port = 32853};

// One sample with the parts it should be read into. The same parts are used to write it again, so
// a single row tests both directions.
struct SampleCase {
    const char* what;
    std::string bytes;
    // The finished HMAC key: the password itself for the short-term samples, the MD5 digest for
    // the long-term one.
    std::string key;
    std::uint16_t method;
    StunClass messageClass;
    StunTransaction transaction;
    // The attributes before MESSAGE-INTEGRITY, as written again, and their padding byte.
    std::vector<StunAttribute> attributes;
    // Attribute values are filled up to a multiple of four bytes, and the integrity covers the
    // filling. The short-term samples fill with spaces and the long-term one with zeros, so the
    // wrong byte would change the integrity as well.
    char padding;
    // Says whether a fingerprint ends the sample. It is also the expected answer of
    // StunFingerprintHolds, which must be false for a message that has none.
    bool fingerprinted;
};

// Checks each of RFC 5769's samples: it parses into the attributes that it was made of, its
// integrity holds under its key and not under another, its fingerprint holds, and writing the
// same attributes under the same key gives the same bytes.
TEST(StunMessage, RfcSamplesReadCheckAndWriteAgain) {
    // The attributes stand in the order they have on the wire, because the rewritten bytes must
    // match. Their values are unpadded: "evtj:h6vY" has 9 bytes and takes 3 of padding, "test
    // vector" has 11 and takes 1.
    const std::vector<SampleCase> cases = {
        {"request, short-term credential", SampleRequest, ShortTermPassword, StunMethod::Binding,
         StunClass::Request, SampleTransaction,
         {StunTextAttribute(StunAttr::Software, "STUN test client"),
          {0x0024, Bytes({0x6e, 0x00, 0x01, 0xff})},
          {0x8029, Bytes({0x93, 0x2f, 0xf9, 0xb1, 0x51, 0x26, 0x3b, 0x36})},
          StunTextAttribute(StunAttr::Username, "evtj:h6vY")},
         ' ', true},
        {"IPv4 response", SampleIpv4Response, ShortTermPassword, StunMethod::Binding,
         StunClass::Success, SampleTransaction,
         {StunTextAttribute(StunAttr::Software, "test vector"),
          StunXorAddressAttribute(StunAttr::XorMappedAddress, Ipv4(192, 0, 2, 1, 32853),
                                  SampleTransaction)},
         ' ', true},
        {"IPv6 response", SampleIpv6Response, ShortTermPassword, StunMethod::Binding,
         StunClass::Success, SampleTransaction,
         {StunTextAttribute(StunAttr::Software, "test vector"),
          StunXorAddressAttribute(StunAttr::XorMappedAddress, SampleIpv6, SampleTransaction)},
         ' ', true},
        {"request, long-term credential", SampleLongTermRequest,
         LongTermKey(LongTermUser, "example.org", "TheMatrIX"), StunMethod::Binding,
         StunClass::Request, LongTermTransaction,
         {StunTextAttribute(StunAttr::Username, LongTermUser),
          StunTextAttribute(StunAttr::Nonce, "f//499k954d6OL34oL9FSTvy64sA"),
          StunTextAttribute(StunAttr::Realm, "example.org")},
         '\0', false},
    };
    for (const SampleCase& sample : cases) {
        SCOPED_TRACE(sample.what);
        // The header's length must account for every byte of the sample, for example 20 + 88 = 108
        // for the first request.
        ASSERT_EQ(StunMessageLength(sample.bytes), sample.bytes.size());
        const std::optional<StunMessage> parsed = ParseStunMessage(sample.bytes);
        // Stops the test here on failure, since the lines below dereference the result.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->method, sample.method);
        EXPECT_EQ(parsed->messageClass, sample.messageClass);
        EXPECT_EQ(parsed->transaction, sample.transaction);
        // The parser keeps the integrity and the fingerprint in the list too, so the first sample
        // gives 4 + 1 + 1 = 6 attributes and the long-term one 3 + 1 = 4. The assertion also keeps
        // the loop's index within the parsed list.
        ASSERT_EQ(parsed->attributes.size(),
                  sample.attributes.size() + 1 + (sample.fingerprinted ? 1 : 0));
        for (std::size_t i = 0; i < sample.attributes.size(); ++i) {
            EXPECT_EQ(parsed->attributes[i].type, sample.attributes[i].type);
            EXPECT_EQ(parsed->attributes[i].value, sample.attributes[i].value);
        }
        EXPECT_TRUE(StunIntegrityHolds(sample.bytes, HmacUnder(sample.key)));
        // One extra byte in the key must make the check fail; without this, a check that accepted
        // everything would pass.
        EXPECT_FALSE(StunIntegrityHolds(sample.bytes, HmacUnder(sample.key + "x")));
        EXPECT_EQ(StunFingerprintHolds(sample.bytes), sample.fingerprinted);

        // Built from the expected parts and not from the parsed message, so that a mistake made
        // alike in reading and writing cannot cancel itself out.
        StunMessage written{sample.method, sample.messageClass, sample.transaction,
                            sample.attributes};
        // The integrity goes on before the fingerprint because the fingerprint covers it and has
        // to be the last attribute; in the other order the bytes would differ from the sample.
        std::string bytes =
            WithStunIntegrity(BuildStunMessage(written, sample.padding), HmacUnder(sample.key));
        if (sample.fingerprinted) bytes = WithStunFingerprint(bytes);
        EXPECT_EQ(bytes, sample.bytes);
    }
    // The port is masked with the cookie's first two bytes: 32853 is 0x8055, and 0x8055 xor 0x2112
    // gives the 0xa147 in the sample. The address's first byte, 192 or 0xc0, becomes 0xe1 in the
    // same way.
    EXPECT_EQ(StunXorAddress(*ParseStunMessage(SampleIpv4Response), StunAttr::XorMappedAddress),
              Ipv4(192, 0, 2, 1, 32853));
    // The first four address bytes are masked with the cookie and the other twelve with the
    // transaction: the fifth, 0x12, xor 0xb7 gives 0xa5.
    EXPECT_EQ(StunXorAddress(*ParseStunMessage(SampleIpv6Response), StunAttr::XorMappedAddress),
              SampleIpv6);
    EXPECT_EQ(StunText(*ParseStunMessage(SampleLongTermRequest), StunAttr::Realm), "example.org");
}

// Checks that a TURN relay's messages to and from the host read back as written: the
// Allocate's error with its realm and nonce, the success with the relayed address and the
// lifetime, the connection attempt's id and peer over IPv6.
TEST(StunMessage, RelayMessagesReadBackAsWritten) {
    // Twelve different values, so that a byte skipped or swapped in the masking of an address
    // would show.
    const StunTransaction transaction{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // On the wire the code is split into a class and a number, here 4 and 1, which reading must
    // join again as 4 * 100 + 1 = 401.
    const StunMessage error{StunMethod::Allocate, StunClass::Error, transaction,
                            {StunErrorAttribute({401, "Unauthorized"}),
                             StunTextAttribute(StunAttr::Realm, "bixo.example"),
                             StunTextAttribute(StunAttr::Nonce, "abc")}};
    // This message carries neither integrity nor fingerprint: parsing does not demand them, and a
    // caller that needs them has to check for itself.
    const std::optional<StunMessage> readError = ParseStunMessage(BuildStunMessage(error));
    ASSERT_TRUE(readError.has_value());
    EXPECT_EQ(readError->method, StunMethod::Allocate);
    EXPECT_EQ(readError->messageClass, StunClass::Error);
    ASSERT_TRUE(StunErrorOf(*readError).has_value());
    EXPECT_EQ(StunErrorOf(*readError)->code, 401);
    EXPECT_EQ(StunErrorOf(*readError)->reason, "Unauthorized");
    EXPECT_EQ(StunText(*readError, StunAttr::Nonce), "abc");

    const StunMessage success{
        StunMethod::Allocate, StunClass::Success, transaction,
        {StunXorAddressAttribute(StunAttr::XorRelayedAddress, Ipv4(198, 51, 100, 10, 49205),
                                 transaction),
         StunUint32Attribute(StunAttr::Lifetime, 600)}};
    // A fingerprint can also follow a message without an integrity.
    const std::optional<StunMessage> readSuccess =
        ParseStunMessage(WithStunFingerprint(BuildStunMessage(success)));
    ASSERT_TRUE(readSuccess.has_value());
    EXPECT_EQ(StunXorAddress(*readSuccess, StunAttr::XorRelayedAddress),
              Ipv4(198, 51, 100, 10, 49205));
    EXPECT_EQ(StunUint32(*readSuccess, StunAttr::Lifetime), 600U);

    // The id has its top bit set, so a reader that went through a signed type or lost a byte would
    // not give it back. The IPv6 peer is masked with this message's own transaction.
    const StunMessage attempt{
        StunMethod::ConnectionAttempt, StunClass::Indication, transaction,
        {StunUint32Attribute(StunAttr::ConnectionId, 0xdeadbeef),
         StunXorAddressAttribute(StunAttr::XorPeerAddress, SampleIpv6, transaction)}};
    const std::optional<StunMessage> readAttempt = ParseStunMessage(BuildStunMessage(attempt));
    ASSERT_TRUE(readAttempt.has_value());
    EXPECT_EQ(readAttempt->method, StunMethod::ConnectionAttempt);
    EXPECT_EQ(readAttempt->messageClass, StunClass::Indication);
    EXPECT_EQ(StunUint32(*readAttempt, StunAttr::ConnectionId), 0xdeadbeefU);
    EXPECT_EQ(StunXorAddress(*readAttempt, StunAttr::XorPeerAddress), SampleIpv6);
    // Compares raw bytes, which a round trip cannot do. After the 20 header bytes come type
    // 0x0019, length 4, protocol number 6 for TCP and three zero bytes.
    EXPECT_EQ(BuildStunMessage(StunMessage{StunMethod::Allocate, StunClass::Request, transaction,
                                           {StunRequestedTransport(StunTransportTcp)}})
                  .substr(20),
              Bytes({0x00, 0x19, 0x00, 0x04, 0x06, 0x00, 0x00, 0x00}));
}

// The sample request with the bytes from `at` on replaced.
std::string Changed(std::string bytes, std::size_t at, std::initializer_list<int> values) {
    // Overwrites in place and never lengthens, so `at` plus the number of values must stay within
    // the string. The sample itself is unchanged because the text is passed by value.
    for (const int value : values) bytes[at++] = static_cast<char>(value);
    return bytes;
}

// The IPv4 sample's header and its XOR-MAPPED-ADDRESS alone, with its length set to fit.
std::string WithAttribute(std::initializer_list<int> attribute) {
    // Only the 20 header bytes are kept, so the bytes passed in make up the whole body, and any
    // padding must be among them.
    std::string bytes = SampleIpv4Response.substr(0, 20) + Bytes(attribute);
    // The length counts the bytes after the header, high byte first: a body of 12 bytes gives 0x00
    // 0x0c. Setting it to fit lets a case fail for its attribute and not for a body of the wrong
    // size.
    bytes[2] = static_cast<char>((bytes.size() - 20) >> 8);
    bytes[3] = static_cast<char>((bytes.size() - 20) & 0xff);
    return bytes;
}

// Checks that malformed messages are refused: each breaks one rule of the header or of an
// attribute, and none reads as a message.
TEST(StunMessage, MalformedMessagesAreRefused) {
    // The last two rows add an attribute of 8 bytes and raise the header's length to match, from
    // 0x60 to 0x68 and from 0x58 to 0x60. Otherwise they would be refused for their length and
    // would not test the order of attributes.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"shorter than a header", SampleRequest.substr(0, 19)},
        {"cut inside its attributes", SampleRequest.substr(0, SampleRequest.size() - 4)},
        {"the top bits set", Changed(SampleRequest, 0, {0x80})},
        {"another cookie", Changed(SampleRequest, 4, {0x21, 0x12, 0xa4, 0x43})},
        {"a length that is no multiple of 4", Changed(SampleRequest, 2, {0x00, 0x57})},
        {"a length beyond the limit", Changed(SampleRequest, 2, {0x08, 0x00})},
        {"an attribute running past the end", WithAttribute({0x00, 0x06, 0x00, 0x09, 'a', 'b',
                                                             'c', 'd'})},
        {"padding running past the end", WithAttribute({0x00, 0x06, 0x00, 0x03, 'a', 'b', 'c',
                                                        0x00, 0x06, 0x00, 0x01, 'd'})},
        {"an attribute header cut", WithAttribute({0x00, 0x06, 0x00, 0x00, 0x00, 0x06, 0x00,
                                                   0x00, 0x00, 0x06})},
        {"an address of family 3", WithAttribute({0x00, 0x20, 0x00, 0x08, 0x00, 0x03, 0xa1, 0x47,
                                                  0xe1, 0x12, 0xa6, 0x43})},
        {"an IPv4 address of IPv6 length",
         WithAttribute({0x00, 0x20, 0x00, 0x14, 0x00, 0x01, 0xa1, 0x47, 0, 0, 0, 0, 0, 0, 0, 0,
                        0, 0, 0, 0, 0, 0, 0, 0})},
        {"a lifetime of two bytes", WithAttribute({0x00, 0x0d, 0x00, 0x02, 0x02, 0x58, 0, 0})},
        {"an integrity of 16 bytes",
         WithAttribute({0x00, 0x08, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"an error of class 7", WithAttribute({0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x07, 0x00})},
        {"an error numbered 100", WithAttribute({0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x04, 100})},
        {"an attribute after the integrity",
         SampleLongTermRequest.substr(0, 2) + Bytes({0x00, 0x68}) +
             SampleLongTermRequest.substr(4) + Bytes({0x00, 0x0d, 0x00, 0x04, 0, 0, 2, 0x58})},
        {"an attribute after the fingerprint",
         SampleRequest.substr(0, 2) + Bytes({0x00, 0x60}) + SampleRequest.substr(4) +
             Bytes({0x00, 0x0d, 0x00, 0x04, 0, 0, 2, 0x58})},
    };
    for (const auto& malformed : cases) {
        SCOPED_TRACE(malformed.what);
        // Refusal means an empty result, without a partly read message.
        EXPECT_FALSE(ParseStunMessage(malformed.bytes).has_value());
    }
    // One byte over the limit, in a message built by the codec itself, so the text's length is
    // what the reader should object to.
    std::string longRealm = BuildStunMessage(
        {StunMethod::Allocate, StunClass::Error, SampleTransaction,
         {StunTextAttribute(StunAttr::Realm, std::string(MaxStunTextBytes + 1, 'r'))}});
    EXPECT_FALSE(ParseStunMessage(longRealm).has_value());
    // A fingerprint or integrity that a changed byte no longer matches does not hold.
    const std::string changedSoftware = Changed(SampleRequest, 24, {'X'});
    // Offset 24 is the first byte of the first attribute's value, after 20 bytes of message header
    // and 4 of attribute header. Types and lengths stay intact, so only the two checks over the
    // content can notice the change.
    EXPECT_FALSE(StunFingerprintHolds(changedSoftware));
    EXPECT_FALSE(StunIntegrityHolds(changedSoftware, HmacUnder(ShortTermPassword)));
}

// Checks that the length read from a header is the whole message's, so that a stream reader
// takes exactly one message when two come glued together.
TEST(StunMessage, LengthFromTheHeaderTakesOneMessageOfAStream) {
    // 80 bytes of response followed by 108 of request, with nothing between them.
    const std::string glued = SampleIpv4Response + SampleRequest;
    // Passes the header alone, as a stream reader would have it before the body arrives: 20 + 60
    // gives 80.
    const std::optional<std::size_t> first = StunMessageLength(glued.substr(0, StunHeaderBytes));
    ASSERT_EQ(first, SampleIpv4Response.size());
    // Cuts at the length just read; the fingerprint below then confirms that the cut fell neither
    // short nor into the next message.
    const std::optional<StunMessage> message = ParseStunMessage(glued.substr(0, *first));
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(StunFingerprintHolds(glued.substr(0, *first)));
    // The second header starts right where the first message ended, at byte 80, and gives 108.
    EXPECT_EQ(StunMessageLength(glued.substr(*first, StunHeaderBytes)), SampleRequest.size());
    // With 19 bytes the header is incomplete, so there is no length yet and the reader has to wait
    // for more.
    EXPECT_FALSE(StunMessageLength(glued.substr(0, StunHeaderBytes - 1)).has_value());
}

}  // namespace
