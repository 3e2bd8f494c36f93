// SPDX-License-Identifier: MIT
// A STUN message read from the stream, header and then its length.
#include "reach/relay/stun_stream.h"

#include <optional>

#include "link/tcp_socket.h"
#include "protocol/stun_message.h"

StunStream::Outcome StunStream::Read(TcpSocket& socket) {
    for (;;) {
        const std::size_t wanted = (whole_ == 0 ? StunHeaderBytes : whole_) - pending_.size();
        const std::size_t had = pending_.size();
        pending_.resize(had + wanted);
        const qint64 received = socket.Receive(pending_.data() + had, static_cast<qint64>(wanted));
        pending_.resize(had + static_cast<std::size_t>(received > 0 ? received : 0));
        if (received < 0) return Outcome::Ended;
        if (received == 0) return Outcome::Waiting;
        if (whole_ == 0 && pending_.size() == StunHeaderBytes) {
            const std::optional<std::size_t> length = StunMessageLength(pending_);
            if (!length) return Outcome::Malformed;
            whole_ = *length;
        }
        if (whole_ != 0 && pending_.size() == whole_) {
            message_ = std::move(pending_);
            pending_.clear();
            whole_ = 0;
            return Outcome::Message;
        }
    }
}
