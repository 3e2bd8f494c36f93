# SPDX-License-Identifier: MIT
# Checks that every text a player reads lives in its layer's texts header: none is written inline
# in the program's other source files, and the finder catches one that is put back inline.
import argparse
import os
import sys
import unittest

import shown_texts

SOURCE = None


class TextsInPlace(unittest.TestCase):
    # The game's sources write no player's text outside the texts headers.
    def test_no_text_outside_the_texts_headers(self):
        self.assertEqual(shown_texts.texts_outside_headers(SOURCE), [])

    # A text put back inline is found, in each form that the code writes texts; names, formats,
    # log lines, comments and include lines are not texts.
    def test_finds_a_text_put_back_inline(self):
        cases = [
            ('new QLabel("Name:", Frame1);', ["Name:"]),
            ('button = new QPushButton("Cancel", this);', ["Cancel"]),
            ('return SetupProblem{"You must enter a name to use."};',
             ["You must enter a name to use."]),
            ('text += "a port below 1024 needs administrator rights. "\n'
             '        "A port from 1024 up works without them.";',
             ["a port below 1024 needs administrator rights. "
              "A port from 1024 up works without them."]),
            ('lines.append(QString("Waiting on port %1").arg(port));', ["Waiting on port %1"]),
            ('std::fputs("Bixo needs a desktop.\\n", stderr);', ["Bixo needs a desktop.\\n"]),
            ('setObjectName("txtPort"); qputenv("QT_QPA_PLATFORM", "xcb");', []),
            ('std::fprintf(stderr, "%s%s\\n", prefix, text);', []),
            ('qCInfo(lcLink) << "dropped; it said" << why << "in" << ms << "ms";', []),
            ('qCInfo(lcGame, "the ball waits: %lld ms", ms);', []),
            ('Q_LOGGING_CATEGORY(lcLink, "bixo.link", QtWarningMsg)\n', []),
            ('#include "ui/ui_texts.h"\n// says "Hello there"\n/* "Good bye" */', []),
            ("const char quote = '\"'; label(\"Server:\");", ["Server:"]),
        ]
        for code, texts in cases:
            with self.subTest(code=code):
                self.assertEqual(shown_texts.inline_texts("ui/example.cpp", code),
                                 [text.replace("\\n", "\n") for text in texts])

    # A literal in a texts header that is not a constant of the known form is an error, so that a
    # text in a new form is not missed in silence.
    def test_a_texts_header_holds_only_constants(self):
        good = 'constexpr char OkText[] = "Ok";\nconstexpr std::string_view A = "a"\n    "b";\n'
        self.assertEqual(shown_texts.header_constants("ui/ui_texts.h", good),
                         [("OkText", "Ok"), ("A", "ab")])
        for bad in ['const QString Title = "Setup";', 'inline auto Words = "Two words";']:
            with self.subTest(bad=bad), self.assertRaises(AssertionError):
                shown_texts.header_constants("ui/ui_texts.h", good + bad)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    options, rest = parser.parse_known_args()
    SOURCE = os.path.abspath(options.source)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
