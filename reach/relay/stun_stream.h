// SPDX-License-Identifier: MIT
// Reading STUN messages from a TCP connection one at a time and exactly: the header first, then
// as many bytes as its length gives, never a byte more, so that what follows the last message on
// a relay's data connection stays in the system for the link to read.
#pragma once

#include <string>

class TcpSocket;

class StunStream {
  public:
    enum class Outcome {
        // A whole message is in Message().
        Message,
        // Nothing more has arrived yet.
        Waiting,
        // The connection ended or failed.
        Ended,
        // The bytes are no STUN message.
        Malformed,
    };

    // Reads as much of the next message as has arrived; after Message, the next call begins the
    // next message.
    Outcome Read(TcpSocket& socket);
    const std::string& Message() const { return message_; }

  private:
    std::string pending_;
    std::string message_;
    std::size_t whole_ = 0;
};
