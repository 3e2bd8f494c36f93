// SPDX-License-Identifier: MIT
// A TCP relay on a TURN server (RFC 6062) for a host that no router can open: the host connects
// to the server and allocates a relayed address with its long-term credential, refreshes it while
// it waits, and for each player who connects to that address opens a second connection bound to
// the player's, which then carries the player's bytes unchanged and goes to the link's trial as
// a connection that the listener accepted would. Everything runs on the link's own non-blocking
// sockets in the event loop; each exchange with the server is bounded, and the allocation is
// released on every way out.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/relay_account.h"
#include "core/secret_text.h"
#include "protocol/stun_message.h"
#include "reach/relay/stun_stream.h"

class TcpSocket;

// What came of asking the relay, when no address came of it.
enum class RelayFailure {
    // Its name was not found, or nothing answered on its port.
    Unreachable,
    // It refused the user name or the password.
    CredentialsRefused,
    // 486: the user, or the server, holds all the allocations allowed.
    NoQuota,
    // It did not answer within the exchange's bound.
    NoAnswer,
    // It refused the allocation for another reason, granted it for no time, or spoke no TURN.
    Refused,
    // It allocated an address that no one on the internet can reach: loopback, unspecified,
    // private, shared, reserved, or port 0.
    UnusableAddress,
    // It closed the connection while the allocation was held, or refused or ended its renewal.
    Lost,
};

// The longest that one exchange with the relay may take, from the name lookup or the connect to
// the last answer: a relay that is there answers in milliseconds.
constexpr int RelayExchangeMs = 5000;
// How long the relayed address is asked for; it is refreshed at half of what the relay grants.
constexpr std::uint32_t RelayLifetimeAskedS = 600;
// The longest lifetime taken from a relay, whatever it grants: RFC 8656's recommended maximum,
// which also keeps the refresh's milliseconds well within an int.
constexpr std::uint32_t RelayLifetimeLongestS = 3600;
// A relay that grants less than two seconds is refreshed no more often than this all the same.
constexpr int RelayShortestRefreshMs = 1000;
// The longest that binding one joiner's connection may take: a connection to the relay and one
// exchange on it, which a relay that is there answers within milliseconds.
constexpr int RelayBindMs = 5000;
// How long the way out waits for the relay to confirm the release before it closes anyway.
constexpr int RelayReleaseMs = 1000;
// Joiners whose connections are being bound at once; one more takes the place of the one that
// has waited longest, so that connections made only to hold the places cannot keep a real joiner
// out.
constexpr std::size_t MostBindingAtOnce = 8;

// The relay's bounds in time, today's defaults unless a test sets them shorter.
struct RelayTimes {
    int exchangeMs = RelayExchangeMs;
    int bindMs = RelayBindMs;
    // The longest lifetime taken from the relay; at most RelayLifetimeLongestS.
    std::uint32_t longestLifetimeS = RelayLifetimeLongestS;
};

class TurnRelay : public QObject {
    Q_OBJECT

  public:
    // The account is shared with whoever made it, not copied: the password stays in one place.
    explicit TurnRelay(std::shared_ptr<const RelayAccount> account, RelayTimes times = {},
                       QObject* parent = nullptr);
    // Releases the allocation if it is still held: the release goes out before the connection
    // closes, unanswered.
    ~TurnRelay() override;
    TurnRelay(const TurnRelay&) = delete;
    TurnRelay& operator=(const TurnRelay&) = delete;

    // Looks up the relay's name, connects and allocates; once only. Returns at once.
    void Allocate();
    // Gives the allocation back and closes, waiting for the relay's word at most RelayReleaseMs;
    // tells nothing more. Joiners' connections already handed on stay the link's.
    void Release();

  signals:
    // The relay's address and port, for the joining player to type in.
    void allocated(const QString& address, std::uint16_t port);
    // No address came of it, or the one held was lost; told once, and nothing after it.
    void failed(RelayFailure failure);
    // A joiner's connection, bound and carrying the joiner's bytes, for the link's trial; the
    // receiver owns it from now on.
    void visitorBound(TcpSocket* socket);

  private:
    enum class Step { Idle, LookingUp, Connecting, Allocating, Allocated, Releasing, Closed };
    enum class Request { None, Allocate, Refresh, Release };
    struct Binding;

    void OnHostFound(const QHostInfo& host);
    void ConnectControl(const QList<QHostAddress>& addresses);
    void SendRequest(Request request);
    void ReadControl();
    void OnAnswer(const StunMessage& message, const std::string& bytes);
    void OnAllocateAnswer(const StunMessage& message);
    void OnRefreshAnswer(const StunMessage& message);
    void OnConnectionAttempt(const StunMessage& message);
    // Starts the refresh's timer for a lifetime of `granted` seconds, which is more than zero.
    void RefreshIn(std::uint32_t granted);
    void ReadBinding(Binding* binding);
    void DropBinding(Binding* binding, const char* why);
    bool AnswerIsGenuine(const std::string& bytes) const;
    bool TakeNewNonce(const StunMessage& message);
    void Fail(RelayFailure failure, const QString& logged);
    void CloseAll();
    StunHmac Hmac() const;
    // The request's bytes with the long-term credential: user, realm, nonce and the integrity.
    std::string Signed(StunMessage message) const;

    const std::shared_ptr<const RelayAccount> account_;
    const int exchangeMs_;
    const int bindMs_;
    const std::uint32_t longestLifetimeS_;
    Step step_ = Step::Idle;
    int lookupId_ = -1;
    QPointer<TcpSocket> control_;
    StunStream controlStream_;
    // The relay's address that the control connection reached, of those its lookup gave; each
    // joiner's connection goes to it.
    QHostAddress server_;
    QTimer exchangeTimer_;
    QTimer refreshTimer_;
    QElapsedTimer since_;
    Request pending_ = Request::None;
    StunTransaction pendingTransaction_{};
    // Whether the request going on was sent again with a fresh nonce already.
    bool retried_ = false;
    bool authenticated_ = false;
    std::string realm_;
    std::string nonce_;
    // The long-term credential's key, the MD5 of "user:realm:password", held once as well.
    SecretText key_;
    std::vector<std::unique_ptr<Binding>> bindings_;
};
