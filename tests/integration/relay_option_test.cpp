// SPDX-License-Identifier: MIT
// The relay's options as the command line gives them: the name read strictly, the credentials
// read from a regular file of two lines that only its owner can read, and no core dump once a
// relay is named.
#include "app/relay_option.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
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

// What the credentials' path names.
enum class FileKind { Regular, Fifo, Folder, Device, LinkToRegular, Fixed };

struct FileCase {
    const char* what;
    FileKind kind;
    // The regular file's contents, or the fixed path.
    std::string contents;
    mode_t mode;
    // The user and the password read, or words of the complaint.
    std::string user;
    std::string password;
    std::string complaint;
};

// Far longer than a read of a small file takes on a busy machine, and short for a test.
constexpr std::chrono::seconds ReadBound{5};

struct BoundedRead {
    std::variant<std::monostate, RelayAccount, RelayComplaint> read;
    bool blocked = false;
};

// Reads the credentials on a thread of its own: one that is still reading after ReadBound has
// blocked, and is let go by a writer that opens the path, a FIFO, and closes it at once.
BoundedRead ReadWithinBound(const std::string& path) {
    auto reading = std::async(std::launch::async, [path] {
        return ReadRelayOptions("turn:relay.example.org", path, "/nonexistent");
    });
    if (reading.wait_for(ReadBound) == std::future_status::ready) return {reading.get(), false};
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    return {reading.get(), true};
}

// Makes what the case names at `path`: false where that cannot be made here, as a device may not
// be where the tests run without root.
bool Make(const FileCase& c, const std::string& path) {
    const std::string target = path + ".target";
    switch (c.kind) {
        case FileKind::Fifo:
            return ::mkfifo(path.c_str(), c.mode) == 0 && ::chmod(path.c_str(), c.mode) == 0;
        case FileKind::Folder:
            return ::mkdir(path.c_str(), c.mode) == 0;
        case FileKind::Device:
            // A character device as /dev/null is, 1:3, its owner's alone.
            return ::mknod(path.c_str(), S_IFCHR | c.mode, makedev(1, 3)) == 0;
        case FileKind::LinkToRegular:
            std::ofstream(target, std::ios::trunc | std::ios::binary) << c.contents;
            return ::chmod(target.c_str(), c.mode) == 0 &&
                   ::symlink(target.c_str(), path.c_str()) == 0;
        case FileKind::Regular:
            std::ofstream(path, std::ios::trunc | std::ios::binary) << c.contents;
            return ::chmod(path.c_str(), c.mode) == 0;
        case FileKind::Fixed:
            break;
    }
    return true;
}

// Checks the credentials' file: a regular file of two lines, the user then the password, each of
// which may hold a colon, of at most MostCredentialsBytes; any other form, a file that its group
// or others may read, or what is no regular file (a FIFO that no one writes, a device, a folder)
// is refused with a line that says so, within a bound, never waited on.
TEST(RelayOption, CredentialsComeFromAFileOfTwoLinesThatOnlyItsOwnerReads) {
    const std::string atCap(MostCredentialsBytes - 5, 'p');
    const FileCase cases[] = {
        {"two lines", FileKind::Regular, "ann\ns3cret\n", 0600, "ann", "s3cret", ""},
        {"no last newline, CRLF", FileKind::Regular, "ann\r\ns3:cret", 0400, "ann", "s3:cret", ""},
        {"a time-limited user name", FileKind::Regular, "1767225600:ann\npw\n", 0600,
         "1767225600:ann", "pw", ""},
        {"a symbolic link to the file", FileKind::LinkToRegular, "ann\npw\n", 0600, "ann", "pw",
         ""},
        {"as long as may be", FileKind::Regular, "ann\n" + atCap + "\n", 0600, "ann", atCap, ""},
        {"a byte too long", FileKind::Regular, "ann\n" + atCap + "p\n", 0600, "", "",
         "must hold two lines"},
        {"readable by the group", FileKind::Regular, "ann\npw\n", 0640, "", "", "others can read"},
        {"readable by others", FileKind::Regular, "ann\npw\n", 0604, "", "", "others can read"},
        {"one line", FileKind::Regular, "ann:pw\n", 0600, "", "", "must hold two lines"},
        {"three lines", FileKind::Regular, "ann\npw\nmore\n", 0600, "", "", "must hold two lines"},
        {"an empty password", FileKind::Regular, "ann\n\n", 0600, "", "", "must hold two lines"},
        {"a FIFO that no one writes", FileKind::Fifo, "", 0600, "", "", "is not a regular file"},
        {"a device that others may read", FileKind::Fixed, "/dev/null", 0, "", "",
         "is not a regular file"},
        {"a device of its owner's alone", FileKind::Device, "", 0600, "", "",
         "is not a regular file"},
        {"a folder", FileKind::Folder, "", 0700, "", "", "is not a regular file"},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    int made = 0;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            c.kind == FileKind::Fixed
                ? c.contents
                : folder.filePath(QString("relay%1").arg(++made)).toStdString();
        if (!Make(c, path)) {
            ASSERT_EQ(c.kind, FileKind::Device) << "only a device may be beyond the test's reach";
            std::cout << "[ skipped ] " << c.what << ": no device may be made here\n";
            continue;
        }
        const auto [read, blocked] = ReadWithinBound(path);
        EXPECT_FALSE(blocked) << "the reading waited for a writer";
        if (!c.user.empty()) {
            ASSERT_TRUE(std::holds_alternative<RelayAccount>(read));
            EXPECT_EQ(std::get<RelayAccount>(read).user, c.user);
            EXPECT_EQ(std::get<RelayAccount>(read).password.View(), c.password);
            EXPECT_EQ(std::get<RelayAccount>(read).host, "relay.example.org");
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<RelayComplaint>(read));
        const std::string& text = std::get<RelayComplaint>(read).text;
        EXPECT_NE(text.find(c.complaint), std::string::npos) << text;
        EXPECT_NE(text.find(path), std::string::npos) << "the file is named: " << text;
        EXPECT_EQ(text.find("pw"), std::string::npos) << "the password is never shown";
    }
}

struct DumpCase {
    const char* what;
    std::optional<std::string> relay;
    bool fileThere;
    int dumpable;
};

// The dumpable state of a child that reads the options, as prctl tells it there; -1 where the
// child did not end within ReadBound.
int DumpableAfterReading(const std::optional<std::string>& relay, const std::string& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Dumpable as a program starts, whatever the tests before this one did to the process.
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        ReadRelayOptions(relay, std::nullopt, file);
        ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    }
    const auto end = std::chrono::steady_clock::now() + ReadBound;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Checks that once a relay is named the program leaves no core dump, which would hold the
// password, from before the file is read (so even where it is missing), and that without a relay
// it is left as it was; each in a child of its own, which starts dumpable.
TEST(RelayOption, NamingARelayKeepsThePasswordOutOfCoreDumps) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string file = folder.filePath("relay").toStdString();
    std::ofstream(file) << "ann\npw\n";
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const DumpCase cases[] = {
        {"no relay named", std::nullopt, true, 1},
        {"a relay named, its credentials read", "turn:relay.example.org", true, 0},
        {"a relay named, no credentials' file", "turn:relay.example.org", false, 0},
    };
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DumpableAfterReading(c.relay, c.fileThere ? file : file + ".missing"),
                  c.dumpable);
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
