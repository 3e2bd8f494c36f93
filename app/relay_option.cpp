// SPDX-License-Identifier: MIT
// The relay's name read strictly, and its credentials read from a file that only its owner can
// read.
#include "app/relay_option.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QString>

#include "app/app_texts.h"

namespace {

constexpr char RelayScheme[] = "turn:";
// A credentials file longer than this is no file of two short lines.
constexpr qint64 MostCredentialsBytes = 4096;
constexpr int HighestPort = 65535;
// Any of the group's or others' permission bits.
constexpr mode_t OthersMayTouch = 077;

RelayComplaint Complaint(const QString& text) { return {text.toStdString()}; }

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
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return Complaint(credentialsFile ? QString(RelayCredentialsUnreadableComplaint).arg(path)
                                         : QString(RelayNoCredentialsComplaint));
    }
    if ((status.st_mode & OthersMayTouch) != 0) {
        return Complaint(QString(RelayCredentialsOpenComplaint).arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Complaint(QString(RelayCredentialsUnreadableComplaint).arg(path));
    }
    const QByteArray bytes = file.read(MostCredentialsBytes + 1);
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) line.chop(1);
    }
    if (bytes.size() > MostCredentialsBytes || lines.size() != 2 || lines[0].isEmpty() ||
        lines[1].isEmpty()) {
        return Complaint(QString(RelayCredentialsFormComplaint).arg(path));
    }
    account->user = lines[0].toStdString();
    account->password = lines[1].toStdString();
    return *account;
}

std::string DefaultRelayCredentialsFile() {
    return (QDir::homePath() + QStringLiteral("/.config/bixo/relay")).toStdString();
}
