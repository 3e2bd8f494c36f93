# SPDX-License-Identifier: MIT
# Collects the texts that the game shows its players from the source files that hold them, so
# that the manual page and the README's troubleshooting table are checked against the code itself.
import os
import re

# A C++ string literal, or several in a row that the compiler joins into one.
LITERALS = r'((?:"(?:[^"\\\n]|\\.)*"\s*)+)'

# Each file that holds texts, how it writes them (the literal is the pattern's group), and whether
# they tell of trouble, which the README's table lists too; the manual page explains them all.
SOURCES = [
    ("game/connection_texts.h",
     r"(?:ListeningCaption|ConnectingCaption|ConnectedCaptionPrefix|ConnectionTitle|GameEndTitle)"
     r" = " + LITERALS, False),
    ("game/connection_texts.h", r"(?:ConnectFailedText|LinkLostText|FarewellText) = " + LITERALS,
     True),
    ("reach/reach_texts.h",
     r"(?:AnnouncedAsText|LanGamesTitle|RouterAskingText|RouterOpenedText|ThisComputerText)"
     r"\[\] =\s*" + LITERALS, False),
    ("reach/reach_texts.h",
     r"(?:NoLanGamesText|RouterSilentText|RouterSharedAddressText|RouterNotConnectedText"
     r"|RouterRefusedText|RouterLostText)\[\] =\s*" + LITERALS, True),
    ("core/setup_input.cpp", r"SetupProblem\{" + LITERALS + r"\}", True),
    ("ui/frm_setup.cpp", r"SetupErrorTitle\[\] = " + LITERALS, False),
    ("ui/frm_setup.cpp", r"new WrappedCheckBox\(" + LITERALS, False),
    ("link/socket_error_text.cpp", r"QStringLiteral\(" + LITERALS + r"\)", True),
    ("link/socket_control.cpp", r"(?:QStringLiteral|QString)\(" + LITERALS + r"\)", True),
    ("game/listen_failure.cpp", r"text \+?=\s*" + LITERALS, True),
    ("ui/game_session.cpp", r"ShowMessageThenEnd\(game_, GameEndTitle,\s*" + LITERALS, True),
    ("ui/waiting_note.cpp", r"(?:QString\(|lines\.append\(|\.arg\(port\), )" + LITERALS, False),
    ("app/desktop_check.cpp", r"std::fputs\(" + LITERALS + r", stderr\)", True),
    ("app/command_line.cpp", r"errorText\(\)\.toStdString\(\) \+\s*" + LITERALS, True),
]

# Pieces shorter than this, such as the ": " between a text and its reason, explain nothing.
SHORTEST_PIECE = 5


def joined_literal(literals):
    text = "".join(re.findall(r'"((?:[^"\\\n]|\\.)*)"', literals))
    return re.sub(r"\\u([0-9a-fA-F]{4})", lambda code: chr(int(code.group(1), 16)),
                  text.replace("\\n", "\n").replace("\\t", "\t"))


def pieces(text):
    """The fixed pieces of a text, without the parts that the game fills in (%1 and the like)."""
    return [piece.strip() for piece in re.split(r"%\d|\n", text)
            if len(piece.strip()) >= SHORTEST_PIECE]


def shown_texts(source_root):
    """(text, trouble) for each text in SOURCES; a pattern that finds nothing is an error."""
    found = []
    for path, pattern, trouble in SOURCES:
        with open(os.path.join(source_root, path), encoding="utf-8") as source:
            code = re.sub(r"^\s*//.*$", "", source.read(), flags=re.MULTILINE)
        texts = [joined_literal(literals) for literals in re.findall(pattern, code)]
        if not texts:
            raise AssertionError(f"no texts found in {path} with {pattern}")
        found += [(text, trouble) for text in texts]
    return found
