// SPDX-License-Identifier: MIT
// The relay's options as the command line gives them: the name read strictly, and the
// credentials read from a file of two lines that only its owner can read.
#include "app/relay_option.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>
#include <optional>
#include <string>
#include <variant>

namespace {

struct NameCase {
    const char* name;
    std::optional<std::string> host;  // nothing where the name is refused
    std::uint16_t port = DefaultRelayPort;
};

// Checks which relay names are taken, with their host and port, and which are refused.
TEST(RelayOption, NamesAreReadStrictly) {
    const NameCase cases[] = {
        {"turn:relay.example.org", "relay.example.org"},
        {"turn:relay.example.org:5349", "relay.example.org", 5349},
        {"turn:198.51.100.10:3479", "198.51.100.10", 3479},
        {"turn:[2001:db8::1]:3478", "2001:db8::1", 3478},
        {"turn:[2001:db8::1]", "2001:db8::1"},
        {"turn:a-b.c1", "a-b.c1"},
        {"relay.example.org", std::nullopt},
        {"stun:relay.example.org", std::nullopt},
        {"turns:relay.example.org", std::nullopt},
        {"turn:", std::nullopt},
        {"turn:relay.example.org:0", std::nullopt},
        {"turn:relay.example.org:65536", std::nullopt},
        {"turn:relay.example.org:+80", std::nullopt},
        {"turn:relay.example.org:", std::nullopt},
        {"turn:-relay.example.org", std::nullopt},
        {"turn:relay..example.org", std::nullopt},
        {"turn:2001:db8::1", std::nullopt},
        {"turn:[relay.example.org]", std::nullopt},
        {"turn:user@relay.example.org", std::nullopt},
        {"turn:relay.example.org?transport=tcp", std::nullopt},
        {"turn:relay example.org", std::nullopt},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RelayAccount> read = ReadRelayName(c.name);
        ASSERT_EQ(read.has_value(), c.host.has_value());
        if (!read) continue;
        EXPECT_EQ(read->host, *c.host);
        EXPECT_EQ(read->port, c.port);
    }
}

struct FileCase {
    const char* what;
    std::string contents;
    mode_t mode;
    // The user and the password read, or the complaint's first words.
    std::string user;
    std::string password;
    std::string complaint;
};

// Checks the credentials' file: two lines, the user then the password, each of which may hold a
// colon; any other form, or a file that its group or others may read, is refused with a line
// that says so.
TEST(RelayOption, CredentialsComeFromAFileOfTwoLinesThatOnlyItsOwnerReads) {
    const FileCase cases[] = {
        {"two lines", "ann\ns3cret\n", 0600, "ann", "s3cret", ""},
        {"no last newline, CRLF", "ann\r\ns3:cret", 0400, "ann", "s3:cret", ""},
        {"a time-limited user name", "1767225600:ann\npw\n", 0600, "1767225600:ann", "pw", ""},
        {"readable by the group", "ann\npw\n", 0640, "", "", "others can read"},
        {"readable by others", "ann\npw\n", 0604, "", "", "others can read"},
        {"one line", "ann:pw\n", 0600, "", "", ""},
        {"three lines", "ann\npw\nmore\n", 0600, "", "", ""},
        {"an empty password", "ann\n\n", 0600, "", "", ""},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.filePath("relay").toStdString();
        std::ofstream(path, std::ios::trunc | std::ios::binary) << c.contents;
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const auto read = ReadRelayOptions("turn:relay.example.org", path, "/nonexistent");
        if (!c.user.empty()) {
            ASSERT_TRUE(std::holds_alternative<RelayAccount>(read));
            EXPECT_EQ(std::get<RelayAccount>(read).user, c.user);
            EXPECT_EQ(std::get<RelayAccount>(read).password, c.password);
            EXPECT_EQ(std::get<RelayAccount>(read).host, "relay.example.org");
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<RelayComplaint>(read));
        const std::string& text = std::get<RelayComplaint>(read).text;
        if (!c.complaint.empty()) {
            EXPECT_EQ(text.rfind(c.complaint, 0), 0u) << text;
        }
        EXPECT_NE(text.find(path), std::string::npos) << "the file is named: " << text;
        EXPECT_EQ(text.find("pw"), std::string::npos) << "the password is never shown";
    }
}

// Checks that no relay is named unless --relay is given, that the default file is read only
// then, and that credentials without a relay, or a relay without credentials, are refused.
TEST(RelayOption, NoRelayUnlessNamed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string defaultFile = folder.filePath("relay").toStdString();
    std::ofstream(defaultFile) << "ann\npw\n";
    ASSERT_EQ(::chmod(defaultFile.c_str(), 0600), 0);

    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        ReadRelayOptions(std::nullopt, std::nullopt, defaultFile)));
    EXPECT_TRUE(std::holds_alternative<RelayComplaint>(
        ReadRelayOptions(std::nullopt, defaultFile, defaultFile)));
    const auto fromDefault = ReadRelayOptions("turn:198.51.100.10", std::nullopt, defaultFile);
    ASSERT_TRUE(std::holds_alternative<RelayAccount>(fromDefault));
    EXPECT_EQ(std::get<RelayAccount>(fromDefault).user, "ann");
    EXPECT_TRUE(std::holds_alternative<RelayComplaint>(
        ReadRelayOptions("turn:198.51.100.10", std::nullopt, defaultFile + ".missing")));
    EXPECT_TRUE(std::holds_alternative<RelayComplaint>(
        ReadRelayOptions("turn:198.51.100.10", defaultFile + ".missing", defaultFile)));
}

}  // namespace
