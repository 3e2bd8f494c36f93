# SPDX-License-Identifier: MIT
# Collects the texts that the game shows its players from the texts headers that hold them, so
# that the manual page and the README's troubleshooting table are checked against the code itself,
# and finds any text that a source file outside those headers writes inline.
import os
import re

# One texts header per layer that shows texts; every constant in them is a text a player reads.
TEXTS_HEADERS = [
    "core/setup_texts.h",
    "game/connection_texts.h",
    "link/link_texts.h",
    "reach/reach_texts.h",
    "ui/ui_texts.h",
    "app/app_texts.h",
]

# The layers whose source files are searched for texts written outside the headers.
PROGRAM_FOLDERS = ["core", "play", "protocol", "game", "link", "reach", "ui", "app"]

# The texts that tell of trouble, which the README's table lists too.
TROUBLE = {
    "NoServerText", "NoPortText", "NoNameText", "BadPortText", "SeparatorInNameText",
    "ConnectFailedText", "LinkLostText", "FarewellText",
    "ListenFailedText", "PortInUseText", "LowPortText", "ListenRefusedText",
    "ConnectionRefusedText", "NetworkUnreachableText", "HostUnreachableText",
    "ConnectionTimedOutText", "PermissionDeniedText", "AddressInUseText",
    "AddressNotAvailableText", "HostNotFoundText", "TimedOutSecondsText", "TimedOutMsText",
    "NoLanGamesText", "RouterSilentText", "RouterSharedAddressText", "RouterNotConnectedText",
    "RouterRefusedText", "RouterLostText", "PinholeRefusedText", "PinholeNoControlText",
    "PinholeLostText",
    "ClockFailedText", "NoDesktopText", "TryHelpText",
}

# The texts that the manual page need not quote: the setup window's labels, which it names in
# its own words, the game window's first caption, and the terminal's answers, which it shows as
# a synopsis. Every other text is explained there.
NOT_IN_MANUAL = {
    "SetupTitle", "CancelText", "OkText", "SettingsText", "NameLabelText", "PortLabelText",
    "ServerLabelText", "ServerRoleText", "ClientRoleText", "GameWindowFirstCaption",
    "HelpText", "VersionPrefix", "ComplaintPrefix", "QtWordsPrefix",
}

# A C++ string literal, or several in a row that the compiler joins into one.
LITERALS = r'((?:"(?:[^"\\\n]|\\.)*"\s*)+)'
ONE_LITERAL = r'"(?:[^"\\\n]|\\.)*"'

# A texts header's constant: its name and its literal.
CONSTANT = (r"constexpr\s+(?:char|std::string_view)\s+(\w+)(?:\[\])?\s*=\s*" + LITERALS + r";")

# Pieces shorter than this, such as the ": " between a text and its reason, explain nothing.
SHORTEST_PIECE = 5

# Literals that hold a letter but that no player reads, by where they are and why.
NOT_PLAYERS_TEXTS = {
    # The controls' object names, by which tests and accessibility tools find them.
    "ui/frm_setup.cpp": {"Frame1", "Label1", "Label2", "Label3", "Option1(0)", "Option1(1)"},
    # Qt's class name of a message box's title bar.
    "ui/information_box.cpp": {"QMdiSubWindowTitleBar"},
    # The words of the game's own messages on the wire.
    "protocol/messages.h": {"True", "False"},
    # The beacon's datagram openings.
    "protocol/lan_beacon.cpp": {"BIXO-LAN 1 A ", "BIXO-LAN 1 G ", "BIXO-LAN 1 S "},
    # The router's word for a connection that is up.
    "protocol/address_kind.cpp": {"Connected"},
    # How the router was asked and what it answered, in the log's words.
    "reach/router/router_port.cpp": {"UPnP", "UPnP IGDv2", " IPv6", "no answer", "shared address",
                              "not connected", "no longer forwarded", ", outside %1 port %2"},
    # The mapping's name in the router's own table.
    "reach/router/held_mapping.h": {"Bixo"},
    # What the relay answered and what became of each joiner's connection, in the log's words.
    "reach/relay/turn_relay.cpp": {'relay did not answer within %1 ms',
                             'relay unreachable: its name was not found', 'relay unreachable: %1',
                             'relay closed the connection', 'relay sent what is no TURN message',
                             'relay refused the credentials', 'relay has no quota left',
                             'relay refused the allocation: %1 %2', 'relay allocated no address',
                             'relay refused the refresh: %1', '%1 port %2', 'an unnamed peer',
                             'the relay did not answer in time', 'the second connection failed',
                             'the relay closed it', 'the relay sent what is no TURN message',
                             "the relay's answer did not answer the bind", 'the relay refused it',
                             'relay granted the allocation for 0 s',
                             'relay allocated %1 port %2, which the internet cannot reach',
                             'relay ended the allocation: refreshed for 0 s',
                             'a newer one takes its place'},
    # The relay option's value name, which only Qt's own help would print.
    "app/command_line.cpp": {"turn:HOST[:PORT]"},
    # The forms that the relay's name is checked against.
    "app/relay_option.cpp": {
                             '^turn:(?:\\\\[([0-9A-Fa-f:.]+)\\\\]|([A-Za-z0-9.-]{1,253}))(?::([0-9]{1,5}))?$',
                             '^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$'},
    # The application's name, under which Qt keeps its files.
    "app/main.cpp": {"Bixo"},
    # The status line's opening that a router's HTTP answer starts with.
    'protocol/http_response.cpp': {'HTTP/1.'},
    # The only scheme of a router's description and control URLs.
    'protocol/http_url.cpp': {'http://'},
    # The request's header lines, and how an exchange with the router ended, in the log's words.
    'reach/router/router_http.cpp': {' HTTP/1.1\\r\nHost: ', 'Content-Length: ',
                              'Connection: close\\r\n\\r\n',
                              'not fetched, as it names no address', 'out of time',
                              'refused, as it ran past the cap', 'malformed or cut short'},
    # The SOAP envelope and headers of a UPnP control call, XML's escapes, the device kinds that
    # the search asks for, and the log's words.
    'reach/router/upnp_calls.cpp': {
                             'urn:schemas-upnp-org:device:InternetGatewayDevice:1',
                             'urn:schemas-upnp-org:service:WANIPConnection:1',
                             'urn:schemas-upnp-org:service:WANPPPConnection:1',
                             '<?xml version=\\"1.0\\"?>\\r\n<s:Envelope'
                             ' xmlns:s=\\"http://schemas.xmlsoap.org/soap/envelope/\\"'
                             ' s:encodingStyle=\\"http://schemas.xmlsoap.org/soap/encoding/\\">'
                             '<s:Body>',
                             '</s:Body></s:Envelope>\\r\n', '&amp;', '&lt;', '&gt;', '&quot;',
                             '&apos;', 'answered %1', '<u:', ' xmlns:u=\\"', '</u:',
                             'Content-Type', 'text/xml; charset=\\"utf-8\\"', 'SOAPAction'},
    # The UPnP control calls and arguments of the IPv4 mapping, by their names in the standard.
    'reach/router/upnp_mapping.cpp': {'GetStatusInfo', 'NewConnectionStatus', 'NewUptime',
                               'GetExternalIPAddress', 'NewExternalIPAddress',
                               'DeletePortMapping', 'NewRemoteHost', 'NewExternalPort',
                               'NewProtocol', 'GetSpecificPortMappingEntry', 'NewInternalClient',
                               'NewInternalPort', 'AddPortMapping', 'NewEnabled',
                               'NewPortMappingDescription', 'NewLeaseDuration'},
    # The UPnP IGDv2 control calls and arguments of the IPv6 pinhole, by their names in the
    # standard.
    'reach/router/upnp_pinhole.cpp': {'UpdatePinhole', 'UniqueID', 'NewLeaseTime', 'GetPinholePackets',
                               'PinholePackets', 'DeletePinhole', 'GetFirewallStatus',
                               'FirewallEnabled', 'InboundPinholeAllowed', 'AddPinhole',
                               'RemoteHost', 'RemotePort', 'InternalClient', 'InternalPort',
                               'Protocol', 'LeaseTime'},
}

# Literals shaped as names rather than words: object and option names in lower camel case,
# protocol words and environment variables in capitals, logging rules, paths.
NAME_SHAPES = [
    r"[a-z][A-Za-z0-9]*",
    r"[A-Z0-9_#-]+",
    r"[a-z0-9.=_:-]+",
    r"/[A-Za-z0-9_./-]*",
    r":/[A-Za-z0-9_./-]*",
]

# What is left once printf's conversions and escapes, which the game fills in, are taken out.
FILLED_IN = r"%[-#0-9.]*(?:ll|l|h)?[a-zA-Z]|\\."

# Calls whose literals go to the log, never to a player; the statement runs to its semicolon.
LOG_CALL = re.compile(r"\b(?:qC(?:Debug|Info|Warning|Critical)|q(?:Debug|Info|Warning)"
                      r"|Q_LOGGING_CATEGORY|Q_DECLARE_LOGGING_CATEGORY)\b")


def joined_literal(literals):
    text = "".join(re.findall(r'"((?:[^"\\\n]|\\.)*)"', literals))
    return re.sub(r"\\u([0-9a-fA-F]{4})", lambda code: chr(int(code.group(1), 16)),
                  text.replace("\\n", "\n").replace("\\t", "\t"))


def pieces(text):
    """The fixed pieces of a text, without the parts that the game fills in (%1 and the like)."""
    return [piece.strip() for piece in re.split(r"%\d|\n", text)
            if len(piece.strip()) >= SHORTEST_PIECE]


def without_comments(code):
    """The code with its comments, preprocessor lines and character literals blanked, its string
    literals kept whole."""
    kept = []
    index = 0
    at_line_start = True
    while index < len(code):
        char = code[index]
        if at_line_start and code[index:].lstrip(" \t").startswith("#"):
            end = code.find("\n", index)
            index = len(code) if end < 0 else end
            continue
        if code.startswith("//", index):
            end = code.find("\n", index)
            index = len(code) if end < 0 else end
            continue
        if code.startswith("/*", index):
            end = code.find("*/", index + 2)
            index = len(code) if end < 0 else end + 2
            kept.append(" ")
            continue
        if char in "\"'":
            match = re.compile(ONE_LITERAL if char == '"' else r"'(?:[^'\\\n]|\\.)*'").match(
                code, index)
            if match:
                # A character literal is blanked, so that a quote in it opens no string.
                kept.append(match.group(0) if char == '"' else "' '")
                index = match.end()
                at_line_start = False
                continue
        kept.append(char)
        if char == "\n":
            at_line_start = True
        elif not char.isspace():
            at_line_start = False
        index += 1
    return "".join(kept)


def without_log_statements(code):
    """The code without the statements that write to the log."""
    while (call := LOG_CALL.search(code)):
        index = call.end()
        depth = 0
        while index < len(code):
            literal = re.compile(ONE_LITERAL).match(code, index)
            if literal:
                index = literal.end()
                continue
            char = code[index]
            depth += char == "("
            depth -= char == ")"
            if char == ";" or (depth < 0) or (char == "\n" and depth == 0 and
                                                call.group(0).startswith("Q_")):
                break
            index += 1
        code = code[:call.start()] + code[index:]
    return code


def is_players_text(literal):
    """Whether a literal's text reads as words for a player rather than as a name or a format."""
    if not re.search(r"[A-Za-z]", re.sub(FILLED_IN, "", literal)):
        return False
    return not any(re.fullmatch(shape, literal) for shape in NAME_SHAPES)


def inline_texts(path, code):
    """The player's texts that the code of the file at path writes inline."""
    allowed = NOT_PLAYERS_TEXTS.get(path, set())
    code = without_log_statements(without_comments(code))
    return [literal for literal in (joined_literal(found) for found in re.findall(LITERALS, code))
            if is_players_text(literal) and literal not in allowed]


def texts_outside_headers(source_root):
    """(path, text) for each player's text in a program source file outside the texts headers."""
    found = []
    for folder in PROGRAM_FOLDERS:
        for directory, _, names in os.walk(os.path.join(source_root, folder)):
            for name in sorted(names):
                path = os.path.relpath(os.path.join(directory, name), source_root)
                if not name.endswith((".cpp", ".h")) or path in TEXTS_HEADERS:
                    continue
                with open(os.path.join(source_root, path), encoding="utf-8") as source:
                    found += [(path, text) for text in inline_texts(path, source.read())]
    return found


def header_constants(path, code):
    """(name, text) for each constant of a texts header; a literal outside them is an error."""
    code = without_comments(code)
    constants = re.findall(CONSTANT, code)
    stray = re.sub(CONSTANT, "", code)
    if re.search(ONE_LITERAL, stray):
        raise AssertionError(f"{path} holds a text that is not a constant: "
                             f"{re.search(ONE_LITERAL, stray).group(0)}")
    return [(name, joined_literal(literals)) for name, literals in constants]


def texts_by_name(source_root):
    """Every text of the texts headers, by its constant's name."""
    texts = {}
    for path in TEXTS_HEADERS:
        with open(os.path.join(source_root, path), encoding="utf-8") as header:
            constants = header_constants(path, header.read())
        if not constants:
            raise AssertionError(f"no texts found in {path}")
        texts.update(constants)
    unknown = (TROUBLE | NOT_IN_MANUAL) - texts.keys()
    if unknown:
        raise AssertionError(f"no texts of these names: {sorted(unknown)}")
    return texts


def shown_texts(source_root):
    """(text, trouble) for each text that the manual page explains."""
    return [(text, name in TROUBLE) for name, text in texts_by_name(source_root).items()
            if name not in NOT_IN_MANUAL]
