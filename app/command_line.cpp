// SPDX-License-Identifier: MIT
// The game's options read with QCommandLineParser, which works before any application object
// exists: the answers to --help and --version, which need no display, --no-lan, the relay and
// its credentials, and Qt's own options, which are passed on to Qt.
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <optional>
#include <utility>
#include <variant>

#include "app/app_texts.h"
#include "app/bixo_info.h"
#include "app/relay_option.h"

namespace {

// The options of QGuiApplication, QApplication and Qt's X11 platform that take a value.
const QStringList QtOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "display", "geometry", "style", "stylesheet", "qmljsdebugger",
    "name", "title", "visual"};
// The ones that are a switch alone.
const QStringList QtSwitches = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index) arguments.append(QString::fromLocal8Bit(argv[index]));

    QCommandLineParser parser;
    // Qt's options are words after one dash, as in -platform, not bundled letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"v", "version"});
    const QCommandLineOption noLan("no-lan");
    const QCommandLineOption relay("relay", {}, "turn:HOST[:PORT]");
    const QCommandLineOption relayCredentials("relay-credentials", {}, "FILE");
    parser.addOptions({help, version, noLan, relay, relayCredentials});
    for (const QString& name : QtOptionsWithValue) parser.addOption(QCommandLineOption(name, {}, "value"));
    for (const QString& name : QtSwitches) parser.addOption(QCommandLineOption(name));

    CommandLine read;
    const bool parsed = parser.parse(arguments);
    // An answer asked for is given even beside an option that the game does not know.
    if (parser.isSet(help)) {
        read.answer = HelpText;
    } else if (parser.isSet(version)) {
        read.answer = std::string(VersionPrefix) + BixoVersion + "\n";
    } else if (!parsed) {
        read.complaint = ComplaintPrefix + parser.errorText().toStdString() + "\n" + TryHelpText;
    }
    read.lanSearch = !parser.isSet(noLan);
    if (parsed && !read.answer) {
        const auto given = [&parser](const QCommandLineOption& option) {
            return parser.isSet(option) ? std::optional(parser.value(option).toStdString())
                                        : std::nullopt;
        };
        auto relayRead =
            ReadRelayOptions(given(relay), given(relayCredentials), DefaultRelayCredentialsFile());
        if (const auto* complaint = std::get_if<RelayComplaint>(&relayRead)) {
            read.complaint = ComplaintPrefix + complaint->text;
        } else if (auto* account = std::get_if<RelayAccount>(&relayRead)) {
            read.relay = std::move(*account);
        }
    }
    read.qtArguments.push_back(argc > 0 ? argv[0] : "bixo");
    for (const QString& name : QtOptionsWithValue) {
        if (!parser.isSet(name)) continue;
        read.qtArguments.push_back(("-" + name).toStdString());
        read.qtArguments.push_back(parser.value(name).toLocal8Bit().toStdString());
    }
    for (const QString& name : QtSwitches) {
        if (parser.isSet(name)) read.qtArguments.push_back(("-" + name).toStdString());
    }
    return read;
}
