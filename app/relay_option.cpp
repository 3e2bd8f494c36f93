// SPDX-License-Identifier: MIT
// The relay's name read strictly, and its credentials read from a regular file that only its
// owner can read, into the one copy of the password that the program keeps.
#include "app/relay_option.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QString>
#include <array>
#include <cerrno>
#include <span>
#include <string_view>

#include "app/app_texts.h"

namespace {

constexpr char RelayScheme[] = "turn:";
constexpr int HighestPort = 65535;
// Any of the group's or others' permission bits.
constexpr mode_t OthersMayTouch = 077;

RelayComplaint Complaint(const QString& text) { return {text.toStdString()}; }

// A core dump would hold the password, and the key made of it in Qt's hash objects, which no
// call can wipe or place; a process that is not dumpable leaves none (unless the system's
// fs.suid_dumpable asks for one readable by root alone), and no other process of the same user
// may trace it or read its memory either.
void KeepSecretsOutOfCoreDumps() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

// The file's descriptor, closed and its bytes wiped on every way out.
struct CredentialsRead {
    int fd = -1;
    std::array<char, MostCredentialsBytes + 1> bytes{};
    std::size_t size = 0;

    ~CredentialsRead() {
        WipeBytes(bytes);
        if (fd >= 0) ::close(fd);
    }
};

// Reads the whole file, one byte past MostCredentialsBytes at most; false on a reading error.
bool ReadAll(CredentialsRead& read) {
    while (read.size < read.bytes.size()) {
        const ssize_t got =
            ::read(read.fd, read.bytes.data() + read.size, read.bytes.size() - read.size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        read.size += static_cast<std::size_t>(got);
    }
    return true;
}

std::string_view WithoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

std::optional<RelayAccount> ReadRelayName(const std::string& name) {
    const QString text = QString::fromStdString(name);
    // A host name of letters, digits and hyphens in labels of at most 63, or an address.
    static const QRegularExpression form(
        QStringLiteral("^turn:(?:\\[([0-9A-Fa-f:.]+)\\]|([A-Za-z0-9.-]{1,253}))(?::([0-9]{1,5}))?$"));
    static const QRegularExpression label(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!text.startsWith(RelayScheme) || !match.hasMatch()) return std::nullopt;
    RelayAccount account;
    if (const QString ipv6 = match.captured(1); !ipv6.isEmpty()) {
        if (QHostAddress address; !address.setAddress(ipv6) ||
                                  address.protocol() != QAbstractSocket::IPv6Protocol) {
            return std::nullopt;
        }
        account.host = ipv6.toStdString();
    } else {
        const QString host = match.captured(2);
        for (const QString& part : host.split('.')) {
            if (!label.match(part).hasMatch()) return std::nullopt;
        }
        account.host = host.toStdString();
    }
    if (const QString port = match.captured(3); !port.isEmpty()) {
        const int number = port.toInt();
        if (number < 1 || number > HighestPort) return std::nullopt;
        account.port = static_cast<std::uint16_t>(number);
    }
    return account;
}

std::variant<std::monostate, RelayAccount, RelayComplaint> ReadRelayOptions(
    const std::optional<std::string>& name, const std::optional<std::string>& credentialsFile,
    const std::string& defaultFile) {
    if (!name) {
        if (credentialsFile) return Complaint(RelayCredentialsWithoutRelayComplaint);
        return std::monostate{};
    }
    std::optional<RelayAccount> account = ReadRelayName(*name);
    if (!account) return Complaint(RelayNameComplaint);
    const QString path = QString::fromStdString(credentialsFile.value_or(defaultFile));
    KeepSecretsOutOfCoreDumps();
    const QByteArray encodedPath = QFile::encodeName(path);
    const QString notAFile = QString(RelayCredentialsNotAFileComplaint).arg(path);
    // What is no regular file is not even opened, as opening a device may do something.
    struct stat status {};
    if (::stat(encodedPath.constData(), &status) != 0) {
        return Complaint(credentialsFile ? QString(RelayCredentialsUnreadableComplaint).arg(path)
                                         : QString(RelayNoCredentialsComplaint));
    }
    if (!S_ISREG(status.st_mode)) return Complaint(notAFile);
    CredentialsRead read;
    // Opened without blocking, as a FIFO with no writer, swapped in since, would hold the program
    // before any window opens; what was opened is judged again by its descriptor. A symbolic
    // link is followed, as a link into a folder of settings kept elsewhere is common, and what it
    // leads to is judged all the same.
    read.fd = ::open(encodedPath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (read.fd < 0 || ::fstat(read.fd, &status) != 0) {
        return Complaint(QString(RelayCredentialsUnreadableComplaint).arg(path));
    }
    if (!S_ISREG(status.st_mode)) return Complaint(notAFile);
    if ((status.st_mode & OthersMayTouch) != 0) {
        return Complaint(QString(RelayCredentialsOpenComplaint).arg(path));
    }
    const QString formComplaint = QString(RelayCredentialsFormComplaint).arg(path);
    if (status.st_size > static_cast<off_t>(MostCredentialsBytes)) return Complaint(formComplaint);
    if (!ReadAll(read)) return Complaint(QString(RelayCredentialsUnreadableComplaint).arg(path));
    // A file that grew past the bound while it was read is refused as one that was that long.
    if (read.size > MostCredentialsBytes) return Complaint(formComplaint);
    std::string_view text(read.bytes.data(), read.size);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return Complaint(formComplaint);
    const std::string_view user = WithoutCarriageReturn(text.substr(0, end));
    const std::string_view password = WithoutCarriageReturn(text.substr(end + 1));
    if (user.empty() || password.empty() || password.find('\n') != std::string_view::npos) {
        return Complaint(formComplaint);
    }
    account->user = std::string(user);
    account->password = SecretText(password);
    return std::move(*account);
}

std::string DefaultRelayCredentialsFile() {
    return (QDir::homePath() + QStringLiteral("/.config/bixo/relay")).toStdString();
}
