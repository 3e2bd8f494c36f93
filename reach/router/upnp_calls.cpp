// SPDX-License-Identifier: MIT
// The description fetched with a GET and each control call posted as a SOAP envelope, as the UPnP
// Device Architecture writes them, each logged with its answer and time; the answers go to
// parserootdesc and GetUPNPUrls, or to ParseNameValue.
#include "reach/router/upnp_calls.h"

#include <QByteArray>

#include <algorithm>
#include <cstdlib>

#include "reach/reach_log.h"
#include "reach/router/router_http.h"

namespace {

using Clock = std::chrono::steady_clock;

// Longer texts from the router are cut short in the log.
constexpr int LoggedUrlBytes = 200;
// The kinds of device that libminiupnpc's own search asks for, in its order.
constexpr const char* SearchedKinds[] = {
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
    "urn:schemas-upnp-org:service:WANIPConnection:1",
    "urn:schemas-upnp-org:service:WANPPPConnection:1",
    "upnp:rootdevice",
};

// CallUpnp puts the action's element between this text and EnvelopeEnd. The prefix s declared here
// is the one that the closing tags use, so the two must change together.
constexpr char EnvelopeStart[] =
    "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>";
constexpr char EnvelopeEnd[] = "</s:Body></s:Envelope>\r\n";

qint64 MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Redirects count as failures too: 299 passes, 302 does not.
bool Successful(int status) { return status >= 200 && status < 300; }

// Each character is replaced in a single pass, so the ampersand of an entity just written is not
// escaped again: a&b<c becomes a&amp;b&lt;c. Bytes beyond ASCII pass unchanged, which keeps UTF-8
// text whole.
std::string EscapedXml(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// A service type from the description goes into a header field and an attribute: it must hold
// visible characters only, and no quote.
bool FitForHeader(std::string_view text) {
    // A line break would end the header field early, and a quote would close the attribute. Bytes
    // above 0x7f fail whether char is signed, being negative then, or unsigned.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c > ' ' && c < 0x7f && c != '"';
    });
}

// The number in a fault's errorCode, read as the library reads it; UpnpUnknownError for one
// that is no error code.
int ErrorCodeOf(const std::string& text) {
    // Leading blanks and trailing text are tolerated: "718 x" gives 718, while "" and "abc" leave
    // end at the start. Zero and negative numbers must not get through, as Code's callers would
    // take 0 for UpnpSuccess and -3 for UpnpNoAnswer. A number too long for a long is clamped, and
    // so fails the upper limit.
    char* end = nullptr;
    const long code = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || code <= 0 || code > 9999) return UpnpUnknownError;
    return static_cast<int>(code);
}

// The log's words for an exchange that brought no whole answer, or for the answer's status.
QString AnswerWords(const RouterHttpAnswer& answer) {
    if (answer.outcome != RouterHttpAnswer::Outcome::Answered) {
        return QString::fromLatin1(RouterHttpOutcomeWords(answer.outcome));
    }
    return QStringLiteral("answered %1").arg(answer.status);
}

}  // namespace

UPNPDev* SearchForRouter(int delayMs, const char* multicastIf, int ipv6, unsigned char ttl,
                         const ExchangeEnd& end) {
    for (const char* kind : SearchedKinds) {
        if (end.Over()) return nullptr;
        // The library takes a list closed by a null pointer; with a single kind in it, each call
        // waits for that kind alone and control comes back here in between.
        const char* const kinds[] = {kind, nullptr};
        // The error is not looked at: a search that fails counts as one without an answer, and the
        // next kind is tried.
        int error = 0;
        UPNPDev* devices = upnpDiscoverDevices(kinds, delayMs, multicastIf, nullptr,
                                               UPNP_LOCAL_PORT_ANY, ipv6, ttl, &error, 0);
        if (devices != nullptr) return devices;
    }
    return nullptr;
}

DescriptionRead ReadDescription(const char* url, unsigned scopeId, UPNPUrls& urls, IGDdatas& data,
                                std::string& lanAddress, const ExchangeEnd& end) {
    const Clock::time_point began = Clock::now();
    // Whichever comes first ends the fetch, this call's own bound or the whole exchange's
    // deadline; letGo is passed on so that it can end the fetch sooner.
    const RouterHttpAnswer answer = ExchangeWithRouter(
        url, RouterHttpRequest{"GET", {}, {}},
        ExchangeEnd{std::min(began + UpnpCallBound, end.deadline), end.letGo}, scopeId);
    qCInfo(lcReach).nospace().noquote()
        << "router UPnP description at " << QByteArray(url).left(LoggedUrlBytes) << ": "
        << AnswerWords(answer) << ", " << answer.received << " bytes, in " << MsSince(began)
        << " ms";
    // The early returns leave urls and data as they were, so the caller has nothing to free after
    // them.
    switch (answer.outcome) {
        case RouterHttpAnswer::Outcome::Answered:
            break;
        case RouterHttpAnswer::Outcome::NotFetched:
        case RouterHttpAnswer::Outcome::Unreachable:
            return DescriptionRead::NotThere;
        case RouterHttpAnswer::Outcome::OutOfTime:
        case RouterHttpAnswer::Outcome::TooLarge:
        case RouterHttpAnswer::Outcome::Malformed:
            return DescriptionRead::Misbehaved;
    }
    if (!Successful(answer.status)) return DescriptionRead::NotThere;
    // FindGateway and FindFirewallControl pass the same data for one device after another, so what
    // an earlier description left in it must go first.
    data = IGDdatas{};
    parserootdesc(answer.body.data(), static_cast<int>(answer.body.size()), &data);
    // This drops the old pointers without freeing them: a caller that reads again into the same
    // urls must call FreeUPNPUrls first, as the search loops do.
    urls = UPNPUrls{};
    GetUPNPUrls(&urls, &data, url, scopeId);
    lanAddress = answer.localAddress;
    return DescriptionRead::Read;
}

UpnpReply::UpnpReply(bool answered, int status, const std::string& body)
    : answered_(answered), status_(status) {
    // Without a whole answer the list stays empty, so Value finds nothing and a partial body is
    // never parsed.
    if (answered_) ParseNameValue(body.data(), static_cast<int>(body.size()), &values_);
}

int UpnpReply::Code(std::initializer_list<const char*> required) const {
    if (!answered_) return UpnpNoAnswer;
    // The fault is looked for before the status, since SOAP sends faults with HTTP status 500: a
    // 500 with errorCode 718 gives 718, a 500 without one UpnpUnknownError.
    if (const std::optional<std::string> error = Value("errorCode")) return ErrorCodeOf(*error);
    if (!Successful(status_)) return UpnpUnknownError;
    // With nothing required this holds at once, so a successful status is enough, as for
    // AddPortMapping.
    const bool given = std::all_of(required.begin(), required.end(),
                                   [this](const char* name) { return Value(name).has_value(); });
    return given ? UpnpSuccess : UpnpUnknownError;
}

std::optional<std::string> UpnpReply::Value(const char* name) const {
    const char* value = GetValueFromNameValueList(&values_, name);
    if (value == nullptr) return std::nullopt;
    // The text is copied out of the list, so it outlives a reply that is only a temporary.
    return std::string(value);
}

UpnpReply CallUpnp(const char* controlUrl, const char* service, const char* action,
                   std::initializer_list<std::pair<const char*, std::string>> arguments,
                   const ExchangeEnd& end) {
    const Clock::time_point began = Clock::now();
    if (end.Over()) {
        qCInfo(lcReach).nospace() << "router UPnP " << action
                                  << ": not asked, as the exchange is over";
        // Code gives UpnpNoAnswer for this reply, just as when the router stays silent; the status
        // 0 is not consulted.
        return UpnpReply(false, 0, {});
    }
    if (!FitForHeader(service)) {
        qCInfo(lcReach).nospace() << "router UPnP " << action
                                  << ": not asked, as the service's type is unfit to send";
        return UpnpReply(false, 0, {});
    }
    std::string body = EnvelopeStart;
    body += "<u:" + std::string(action) + " xmlns:u=\"" + service + "\">";
    for (const auto& [name, value] : arguments) {
        // Values are escaped because some, such as a pinhole's UniqueID, come from the router;
        // names and actions go in as they are, so callers must pass plain element names.
        body += "<" + std::string(name) + ">" + EscapedXml(value) + "</" + name + ">";
    }
    body += "</u:" + std::string(action) + ">";
    body += EnvelopeEnd;
    const RouterHttpRequest request{
        "POST",
        {{"Content-Type", "text/xml; charset=\"utf-8\""},
         {"SOAPAction", "\"" + std::string(service) + "#" + action + "\""}},
        std::move(body)};
    const RouterHttpAnswer answer =
        ExchangeWithRouter(controlUrl, request,
                           ExchangeEnd{std::min(began + UpnpCallBound, end.deadline), end.letGo});
    const bool answered = answer.outcome == RouterHttpAnswer::Outcome::Answered;
    UpnpReply reply(answered, answer.status, answer.body);
    // Read here for the log only; callers get the fault through Code. An errorCode that is no
    // valid number is logged as error -1.
    const std::optional<std::string> fault = reply.Value("errorCode");
    qCInfo(lcReach).nospace().noquote()
        << "router UPnP " << action << ": " << AnswerWords(answer)
        << (fault ? QStringLiteral(", error %1").arg(ErrorCodeOf(*fault)) : QString()) << ", "
        << answer.received << " bytes, in " << MsSince(began) << " ms";
    return reply;
}
