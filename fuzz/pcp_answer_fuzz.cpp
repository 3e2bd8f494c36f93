// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes, as a datagram that anyone on the home network could send to the host's
// PCP socket, to the reader of the router's MAP answer, and checks that what it accepts is the
// answer to the request asked: 60 to 1100 bytes, a whole number of four-byte words, version 2
// with the answer bit and opcode MAP, the request's nonce, protocol and internal port, and no
// option mandatory to process; and that an opening counts only on the client's own address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "protocol/pcp_message.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// The request that the corpus's answers answer: its nonce is twelve bytes 0xa1 to 0xac.
PcpMapRequest Asked() {
    PcpMapRequest request{.lifetime = 3600, .protocol = PcpProtocolTcp, .internalPort = 4321,
                          .suggestedExternalPort = 4321};
    for (std::size_t i = 0; i < request.nonce.size(); ++i) {
        request.nonce[i] = static_cast<std::uint8_t>(0xa1 + i);
    }
    request.client[15] = 0x10;
    return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    const PcpMapRequest asked = Asked();
    const std::optional<PcpMapAnswer> answer = ReadPcpMapAnswer(datagram, asked);
    if (!answer) return 0;
    Check(size >= PcpMapAnswerLeastBytes && size <= PcpMostBytes && size % 4 == 0);
    Check(data[0] == PcpVersion && data[1] == (PcpAnswerBit | PcpOpcodeMap));
    for (std::size_t i = 0; i < asked.nonce.size(); ++i) Check(data[24 + i] == asked.nonce[i]);
    Check(data[36] == asked.protocol && (data[40] << 8 | data[41]) == asked.internalPort);
    Check(answer->result == data[3] && answer->externalPort == (data[42] << 8 | data[43]));
    for (std::size_t at = PcpMapAnswerLeastBytes; at < size;) {
        Check(data[at] >= PcpFirstOptionalOption);
        at += 4 + (static_cast<std::size_t>(data[at + 2] << 8 | data[at + 3]) + 3) / 4 * 4;
    }
    if (PcpOpenedTheClient(*answer, asked)) Check(answer->externalAddress == asked.client);
    return 0;
}
