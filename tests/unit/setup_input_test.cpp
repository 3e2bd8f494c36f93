// SPDX-License-Identifier: MIT
// Tests of the checks made on the setup window's fields at Ok and of reading the port number.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/setup_input.h"

namespace {

constexpr char NoServer[] = "You must enter a server to connect to.";
constexpr char NoPort[] = "You must enter a portnumber to use.";
constexpr char NoName[] = "You must enter a name to use.";
constexpr char BadPort[] = "The port must be a number from 1 to 65535.";

constexpr char SeparatorInName[] = "The name cannot contain _#_.";

constexpr bool Client = false;
constexpr bool Server = true;

// The message of the check that failed, or nothing when all passed.
std::optional<std::string> ProblemOf(bool isServer, std::string_view server, std::string_view port,
                                     std::string_view name) {
    const auto outcome = CheckSetupInput(isServer, server, port, name);
    if (const auto* problem = std::get_if<SetupProblem>(&outcome)) return problem->message;
    return std::nullopt;
}

struct ProblemCase {
    bool isServer;
    std::string_view server;
    std::string_view port;
    std::string_view name;
    std::optional<std::string> expected;
};

// Checks that the first failing check wins: server, then port, then name, then the port's value,
// then the separator in the name, and that only the client needs a server.
TEST(CheckSetupInput, ReportsTheFirstFailingCheckInOrder) {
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
        {Client, "far.example", "43", "Ann_#_Bob", SeparatorInName},
        {Server, "", "43", "_#_", SeparatorInName},
        {Client, "far.example", "abc", "_#_", BadPort},  // the separator is checked last
        {Client, "", "43", "_#_", NoServer},
        {Client, "far.example", "43", "Ann_#", std::nullopt},
        {Client, "far.example", "43", "#_#", std::nullopt},
    };
    for (const ProblemCase& c : cases) {
        EXPECT_EQ(ProblemOf(c.isServer, c.server, c.port, c.name), c.expected)
            << (c.isServer ? "server" : "client") << " role, server \"" << c.server << "\", port \""
            << c.port << "\", name \"" << c.name << "\"";
    }
}

// Checks that a field holding only spaces counts as filled in; a port of spaces is then no number.
TEST(CheckSetupInput, SpacesAreNotEmpty) {
    const ProblemCase cases[] = {
        {Client, " ", "43", "Ann", std::nullopt},
        {Client, "far.example", "43", "   ", std::nullopt},
        {Client, " ", " 43 ", " ", std::nullopt},
        {Client, "far.example", "   ", "Ann", BadPort},
        {Client, "far.example", "   ", "", NoName},
    };
    for (const ProblemCase& c : cases) {
        EXPECT_EQ(ProblemOf(c.isServer, c.server, c.port, c.name), c.expected)
            << "server \"" << c.server << "\", port \"" << c.port << "\", name \"" << c.name
            << "\"";
    }
}

struct StoredCase {
    bool isServer;
    std::string_view server;
    std::string_view port;
    std::string_view name;
    std::string expectedHost;
    std::int32_t expectedPort;
};

// Checks that the values to store are the host without the blanks typed around it, the port as
// read and rounded, and the name exactly as typed.
TEST(CheckSetupInput, GivesTheValuesToStore) {
    const StoredCase cases[] = {
        {Client, "localhost", "4321", "Ann", "localhost", 4321},
        {Client, " localhost ", " 43.5 ", " Ann ", "localhost", 44},
        {Client, "\t::1\t", "43", "Bob", "::1", 43},
        {Client, "   ", "43", "Cy", "", 43},  // spaces pass the empty check, then trim to nothing
        {Server, "", "65535", "Dee", "", 65535},
        {Server, " far.example", "1024", "Eve", "far.example", 1024},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE("server \"" + std::string(c.server) + "\", port \"" + std::string(c.port) +
                     "\"");
        const auto outcome = CheckSetupInput(c.isServer, c.server, c.port, c.name);
        const auto* stored = std::get_if<CheckedSetup>(&outcome);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->ServerHost, c.expectedHost);
        EXPECT_EQ(stored->ServerPort, c.expectedPort);
        EXPECT_EQ(stored->PlayerName, c.name);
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
