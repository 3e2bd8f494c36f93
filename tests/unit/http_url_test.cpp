// SPDX-License-Identifier: MIT
// Tests of splitting the URLs that a router writes into host, zone, port and path, and of which
// URLs are refused before anything is sent.
#include "protocol/http_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Case {
    const char* url;
    // Nothing where the URL is refused.
    std::optional<HttpUrl> parts;
};

HttpUrl Parts(std::string host, std::string zone, bool bracketed, std::uint16_t port,
              std::string path) {
    return {std::move(host), std::move(zone), bracketed, port, std::move(path)};
}

const Case Cases[] = {
    {"http://192.168.1.1:5000/rootDesc.xml",
     Parts("192.168.1.1", "", false, 5000, "/rootDesc.xml")},
    {"HTTP://10.0.0.138/ctl/IPConn", Parts("10.0.0.138", "", false, 80, "/ctl/IPConn")},
    {"http://192.168.1.1:49000", Parts("192.168.1.1", "", false, 49000, "/")},
    {"http://192.168.1.1:/desc", Parts("192.168.1.1", "", false, 80, "/desc")},
    {"http://192.168.1.1:80?x=1", Parts("192.168.1.1", "", false, 80, "/?x=1")},
    {"http://192.168.1.1/a?b=c#part", Parts("192.168.1.1", "", false, 80, "/a?b=c")},
    {"http://[2001:db8::1]:5000/rootDesc.xml",
     Parts("2001:db8::1", "", true, 5000, "/rootDesc.xml")},
    {"http://[fe80::1%25eth0]:5000/d", Parts("fe80::1", "eth0", true, 5000, "/d")},
    {"http://[fe80::1%3]/d", Parts("fe80::1", "3", true, 80, "/d")},
    {"http://[::ffff:192.168.1.1]:1/", Parts("::ffff:192.168.1.1", "", true, 1, "/")},
    // A name is split as written: that it is no address is judged where it would be reached.
    {"http://router.home:5000/d", Parts("router.home", "", false, 5000, "/d")},

    {"https://192.168.1.1/d", std::nullopt},
    {"ftp://192.168.1.1/d", std::nullopt},
    {"http:/192.168.1.1/d", std::nullopt},
    {"http://user@192.168.1.1/d", std::nullopt},
    {"http:///d", std::nullopt},
    {"http://192.168.1.1:0/d", std::nullopt},
    {"http://192.168.1.1:65536/d", std::nullopt},
    {"http://192.168.1.1:5x/d", std::nullopt},
    {"http://192.168.1.1:000005000/d", std::nullopt},
    {"http://[2001:db8::1/d", std::nullopt},
    {"http://[2001:db8::1]x/d", std::nullopt},
    {"http://[]/d", std::nullopt},
    {"http://[fe80::1%25]/d", std::nullopt},
    {"http://[fe80::1%25e th0]/d", std::nullopt},
    {"http://[router]/d", std::nullopt},
    {"http://192.168.1.1/a b", std::nullopt},
    {"http://192.168.1.1/a\r\nHost: elsewhere", std::nullopt},
    {"http://192.168.1.1/\x7f", std::nullopt},
};

// Checks each URL's parts, or that it is refused, one case at a time.
TEST(HttpUrl, SplitsWhatARouterWritesAndRefusesTheRest) {
    for (const Case& c : Cases) {
        const std::optional<HttpUrl> parts = SplitHttpUrl(c.url);
        ASSERT_EQ(parts.has_value(), c.parts.has_value()) << c.url;
        if (!parts) continue;
        EXPECT_EQ(parts->host, c.parts->host) << c.url;
        EXPECT_EQ(parts->zone, c.parts->zone) << c.url;
        EXPECT_EQ(parts->bracketed, c.parts->bracketed) << c.url;
        EXPECT_EQ(parts->port, c.parts->port) << c.url;
        EXPECT_EQ(parts->path, c.parts->path) << c.url;
    }
}

}  // namespace
