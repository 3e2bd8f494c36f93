// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes, as a relay or anyone posing as one may send them, to the STUN and TURN
// reader, and checks that what it accepts keeps to its bounds: a whole message no longer than
// MaxStunMessageBytes whose length the header gives, attributes within their sizes, an error code
// from 300 to 699, addresses that read back as written, and a message that, written again, reads
// back with the same attributes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/stun_message.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr std::uint16_t AddressTypes[] = {StunAttr::XorMappedAddress, StunAttr::XorPeerAddress,
                                          StunAttr::XorRelayedAddress};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<std::size_t> length = StunMessageLength(bytes);
    const std::optional<StunMessage> message = ParseStunMessage(bytes);
    if (!message) return 0;
    Check(length.has_value() && *length <= bytes.size() && *length <= MaxStunMessageBytes);
    Check(*length % 4 == 0);
    for (const StunAttribute& attribute : message->attributes) {
        Check(attribute.value.size() + 4 <= *length - StunHeaderBytes);
        if (attribute.type == StunAttr::Username) Check(attribute.value.size() <= MaxStunUsernameBytes);
    }
    if (const std::optional<StunError> error = StunErrorOf(*message)) {
        Check(error->code >= 300 && error->code <= 699);
    }
    for (const std::uint16_t type : AddressTypes) {
        const std::optional<StunEndpoint> endpoint = StunXorAddress(*message, type);
        if (!endpoint) continue;
        const StunAttribute again = StunXorAddressAttribute(type, *endpoint, message->transaction);
        Check(again.value.substr(1) == FindStunAttribute(*message, type)->value.substr(1));
    }
    const std::string written = BuildStunMessage(*message);
    Check(written.size() == *length);
    const std::optional<StunMessage> reread = ParseStunMessage(written);
    Check(reread.has_value());
    Check(reread->method == message->method && reread->messageClass == message->messageClass &&
          reread->transaction == message->transaction);
    Check(reread->attributes.size() == message->attributes.size());
    for (std::size_t i = 0; i < message->attributes.size(); ++i) {
        Check(reread->attributes[i].type == message->attributes[i].type &&
              reread->attributes[i].value == message->attributes[i].value);
    }
    return 0;
}
