// SPDX-License-Identifier: MIT
// The router's UPnP description and its control calls, each one bounded HTTP exchange
// (router_http.h), read with libminiupnpc's own parsers: the library parses and builds the
// control URLs, and never opens a connection of its own. The calls block: they run on the
// router's own thread.
#pragma once

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpreplyparse.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "reach/router/exchange_end.h"

// The longest that fetching a description or one control call may take: as long as the game
// waits for a whole exchange with the router, since no answer is of use after that.
constexpr std::chrono::milliseconds UpnpCallBound = RouterExchangeBound;

// A control call's outcome, where it is not one of the router's own UPnP error codes (401 and
// above), numbered as libminiupnpc numbers them.
constexpr int UpnpSuccess = 0;
// An answer with no use in it: no values where some were due, or an HTTP error.
constexpr int UpnpUnknownError = -1;
// No whole answer came.
constexpr int UpnpNoAnswer = -3;

// What reading a device's description came to.
enum class DescriptionRead {
    // The description is read: urls (to be freed with FreeUPNPUrls), data and lanAddress are set.
    Read,
    // There is nothing to read: the URL names no address, nothing listens there, or it answers
    // with an HTTP error.
    NotThere,
    // The device sent more than any description takes, kept the game waiting past its bound, or
    // sent something that is no HTTP answer: a router that misbehaves.
    Misbehaved,
};

// Fetches and reads the description at url, by UpnpCallBound and by the exchange's end;
// lanAddress is this machine's address as the device sees it. scopeId names the interface of a
// link-local IPv6 address that the URL leaves out.
DescriptionRead ReadDescription(const char* url, unsigned scopeId, UPNPUrls& urls, IGDdatas& data,
                                std::string& lanAddress, const ExchangeEnd& end = {});

// The answer to one control call, read by the library's parser.
class UpnpReply {
  public:
    // answered: whether a whole HTTP answer came, with the status and the body.
    UpnpReply(bool answered, int status, const std::string& body);
    ~UpnpReply() { ClearNameValueList(&values_); }
    UpnpReply(UpnpReply&& other) noexcept
        : answered_(other.answered_), status_(other.status_), values_(other.values_) {
        other.values_ = NameValueParserData{};
    }
    UpnpReply(const UpnpReply&) = delete;
    UpnpReply& operator=(const UpnpReply&) = delete;
    UpnpReply& operator=(UpnpReply&&) = delete;

    // The call's outcome: UpnpSuccess for a successful answer that gives each of the values
    // required, the router's UPnP error code where it answered with a fault, UpnpUnknownError
    // for any other answer and UpnpNoAnswer when none came.
    int Code(std::initializer_list<const char*> required = {}) const;
    // A value that the answer gives; nothing where it gives none.
    std::optional<std::string> Value(const char* name) const;

  private:
    bool answered_;
    int status_;
    // The library's lookup takes no const list.
    mutable NameValueParserData values_{};
};

// Searches the home network for a router as the library's upnpDiscover does, for one kind of
// device after another until one answers, waiting delayMs for each, but looks between the kinds
// whether the exchange is over: the library's own search keeps the thread for all four kinds
// (about 4 s where nothing answers) whatever the game does meanwhile. To be freed with
// freeUPNPDevlist; null where nothing answered.
UPNPDev* SearchForRouter(int delayMs, const char* multicastIf, int ipv6, unsigned char ttl,
                         const ExchangeEnd& end);

// Asks the service at controlUrl for an action, with its arguments in their order, by
// UpnpCallBound and by the exchange's end; once the exchange is over the router is not asked at
// all, so that nothing is opened that the game no longer waits for.
UpnpReply CallUpnp(const char* controlUrl, const char* service, const char* action,
                   std::initializer_list<std::pair<const char*, std::string>> arguments = {},
                   const ExchangeEnd& end = {});
