// Tests of the checks made on the setup window's fields at Ok and of reading the port number.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "setup_input.h"

namespace {

constexpr char NoServer[] = "You must enter a server to connect to.";
constexpr char NoPort[] = "You must enter a portnumber to use.";
constexpr char NoName[] = "You must enter a name to use.";
constexpr char BadPort[] = "The port must be a number from 1 to 65535.";

constexpr bool Client = false;
constexpr bool Server = true;

struct ProblemCase {
    bool isServer;
    std::string_view server;
    std::string_view port;
    std::string_view name;
    std::optional<std::string> expected;
};

// Checks that the first failing check wins: server, then port, then name, then the port's value,
// and that only the client needs a server.
TEST(FindSetupProblem, ReportsTheFirstFailingCheckInOrder) {
    const ProblemCase cases[] = {
        {Client, "", "", "", NoServer},
        {Client, "", "abc", "Ann", NoServer},
        {Client, "far.example", "", "", NoPort},
        {Client, "far.example", "", "Ann", NoPort},
        {Client, "far.example", "43", "", NoName},
        {Client, "far.example", "abc", "", NoName},  // a missing name comes before a bad port
        {Client, "far.example", "abc", "Ann", BadPort},
        {Client, "far.example", "0", "Ann", BadPort},
        {Client, "far.example", "70000", "Ann", BadPort},
        {Client, "far.example", "43", "Ann", std::nullopt},
        {Server, "", "", "", NoPort},
        {Server, "", "43", "", NoName},
        {Server, "", "65536", "Ann", BadPort},
        {Server, "", "43", "Ann", std::nullopt},
        {Server, "far.example", "4321", "Ann", std::nullopt},
    };
    for (const ProblemCase& c : cases) {
        EXPECT_EQ(FindSetupProblem(c.isServer, c.server, c.port, c.name), c.expected)
            << (c.isServer ? "server" : "client") << " role, server \"" << c.server << "\", port \""
            << c.port << "\", name \"" << c.name << "\"";
    }
}

// Checks that a field holding only spaces counts as filled in; a port of spaces is then no number.
TEST(FindSetupProblem, SpacesAreNotEmpty) {
    const ProblemCase cases[] = {
        {Client, " ", "43", "Ann", std::nullopt},
        {Client, "far.example", "43", "   ", std::nullopt},
        {Client, " ", " 43 ", " ", std::nullopt},
        {Client, "far.example", "   ", "Ann", BadPort},
        {Client, "far.example", "   ", "", NoName},
    };
    for (const ProblemCase& c : cases) {
        EXPECT_EQ(FindSetupProblem(c.isServer, c.server, c.port, c.name), c.expected)
            << "server \"" << c.server << "\", port \"" << c.port << "\", name \"" << c.name
            << "\"";
    }
}

struct PortCase {
    std::string_view text;
    std::optional<std::int32_t> expected;
};

// Checks that a port is a decimal number, spaces around it allowed, rounded with halves to the
// even neighbour, and from 1 to 65535 once rounded.
TEST(ReadPort, ReadsRoundsAndBoundsThePort) {
    const PortCase cases[] = {
        {"43", 43},
        {" 4321 ", 4321},
        {"   43", 43},
        {"43.5", 44},
        {"44.5", 44},
        {"43.4", 43},
        {"1", 1},
        {"65535", 65535},
        {"0", std::nullopt},
        {"0.5", std::nullopt},  // rounds to 0
        {"0.6", 1},
        {"65535.4", 65535},
        {"65535.5", std::nullopt},  // rounds to 65536
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {"abc", std::nullopt},
        {"43abc", std::nullopt},
        {"4 3", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const PortCase& c : cases) {
        EXPECT_EQ(ReadPort(c.text), c.expected) << "text \"" << c.text << "\"";
    }
}

}  // namespace
