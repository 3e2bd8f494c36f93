// SPDX-License-Identifier: MIT
// Tests of what a control call's answer comes to, read by libminiupnpc's parser as the mapping
// and the pinhole read it: the router's UPnP error code from a SOAP fault (606, 718, ...), a
// success only where the values asked for are given, and no success from an HTTP error or from
// no answer at all.
#include "reach/router/upnp_calls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Envelope(const std::string& inside) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/"
           "envelope/\"><s:Body>" + inside + "</s:Body></s:Envelope>";
}

std::string Fault(const std::string& code) {
    return Envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError"
                    "</faultstring><detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">"
                    "<errorCode>" + code + "</errorCode><errorDescription>x</errorDescription>"
                    "</UPnPError></detail></s:Fault>");
}

const std::string Address = Envelope(
    "<u:GetExternalIPAddressResponse xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">"
    "<NewExternalIPAddress>93.184.216.34</NewExternalIPAddress>"
    "</u:GetExternalIPAddressResponse>");

struct Case {
    const char* name;
    bool answered;
    int status;
    std::string body;
    int code;
};

const Case Cases[] = {
    {"the values asked for", true, 200, Address, UpnpSuccess},
    {"a value missing", true, 200, Envelope("<u:GetExternalIPAddressResponse/>"),
     UpnpUnknownError},
    {"718, a conflict", true, 500, Fault("718"), 718},
    {"606, not authorized", true, 500, Fault("606"), 606},
    {"a fault with a 200", true, 200, Fault("714"), 714},
    {"a fault whose code is no number", true, 500, Fault("many"), UpnpUnknownError},
    {"a fault whose code is zero", true, 500, Fault("0"), UpnpUnknownError},
    {"an HTTP error without a fault", true, 404, Address, UpnpUnknownError},
    {"no XML", true, 200, "not xml at all", UpnpUnknownError},
    {"no answer", false, 0, "", UpnpNoAnswer},
};

// Checks each answer's code when NewExternalIPAddress is required, and its address where told.
TEST(UpnpReply, ComesToTheRoutersCodeOrASuccessWithItsValues) {
    for (const Case& c : Cases) {
        const UpnpReply reply(c.answered, c.status, c.body);
        EXPECT_EQ(reply.Code({"NewExternalIPAddress"}), c.code) << c.name;
        if (c.code == UpnpSuccess) {
            EXPECT_EQ(reply.Value("NewExternalIPAddress"), "93.184.216.34") << c.name;
        }
    }
}

}  // namespace
