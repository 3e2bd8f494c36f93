// SPDX-License-Identifier: MIT
// A scripted other player on a bare POSIX socket over loopback: it connects or is connected to,
// writes and reads
// exactly what a test tells it to, and can end its side in ways that Qt's sockets hide, such as a
// reset, a half-close or never reading at all.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

class RawPeer {
  public:
    // How the game's side of the link stands, as the peer last saw it.
    enum class Ending { Open, Closed, Reset };

    // Connects to 127.0.0.1 on the port, giving up after 2 s. A receive buffer size other than 0
    // is set before connecting, so that a peer that never reads fills up soon.
    explicit RawPeer(int port, int receiveBufferBytes = 0);
    // Waits, at most 5 s, for one connection to the listening descriptor and takes it.
    static std::unique_ptr<RawPeer> Accept(int listening);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool IsConnected() const { return connected_; }

    // Writes all the bytes, turning the event loop while the system's buffer is full, so that a
    // game in the same process reads meanwhile. False once the link has failed, or when the
    // buffer has stayed full for 10 s.
    bool Send(std::string_view bytes);
    // Writes the bytes with blocking writes, each given up after 10 s; for a peer on a thread of
    // its own.
    bool SendBlocking(std::string_view bytes);
    // Whether the game's side has acknowledged all that this side sent, its FIN included, and no
    // reset has come: then the bytes wait in the game's socket. Asks the system once.
    bool AllAcknowledged() const;
    // Waits, checking every 100 us but at most for the time given, until the other side's
    // system has taken all that this side sent, which then waits there for the game; false if
    // it has not by then. Only calls to the system, so a forked child may call it.
    bool WaitUntilTaken(std::chrono::milliseconds most);
    // Appends what is waiting to received, without waiting, and says how the link stands.
    Ending Receive();
    // Ends with a reset, as a program that aborts its link does.
    void Reset();
    // Ends with an orderly close.
    void Close();
    // Ends its sending side only, and goes on reading and taking what arrives.
    void StopSending();

    std::string received;
    Ending ending = Ending::Open;

  private:
    RawPeer() = default;

    int fd_ = -1;
    bool connected_ = false;
};

// A listening socket on 127.0.0.1 for a client game to connect to, on a port that was free.
class RawListener {
  public:
    RawListener();
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    int Port() const { return port_; }
    // The client that connected, or nothing if none did within 5 s.
    std::unique_ptr<RawPeer> Accept() { return RawPeer::Accept(fd_); }

  private:
    int fd_ = -1;
    int port_ = 0;
};
