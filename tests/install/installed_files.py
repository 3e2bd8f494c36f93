# SPDX-License-Identifier: MIT
# Installs the build into a temporary folder with cmake --install and checks what a desktop finds
# there: the entry, the metainfo, the icons, the manual page, the licence and the program itself.
import argparse
import configparser
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import shown_texts

OPTIONS = None
STAGE = None  # the temporary folder that stands for the root of the file system
ROOT = None   # the install prefix inside STAGE

def setUpModule():
    global STAGE, ROOT
    STAGE = tempfile.mkdtemp(prefix="bixo-install-")
    environment = dict(os.environ, DESTDIR=STAGE)
    subprocess.run([OPTIONS.cmake, "--install", OPTIONS.build], env=environment, check=True,
                   stdout=subprocess.DEVNULL)
    ROOT = STAGE + OPTIONS.prefix


def tearDownModule():
    shutil.rmtree(STAGE, ignore_errors=True)


def installed(*parts):
    return os.path.join(ROOT, *parts)


def without_display():
    environment = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        environment.pop(name, None)
    return environment


def manual_page_path():
    # For the Debian package debhelper installs the page from the build (debian/bixo.manpages).
    if OPTIONS.debian:
        return os.path.join(OPTIONS.build, "data", "bixo.6")
    return installed(OPTIONS.mandir, "man6", "bixo.6.gz")


def desktop_entry_path():
    return installed(OPTIONS.datadir, "applications", OPTIONS.app_id + ".desktop")


def read_desktop_entry():
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(desktop_entry_path(), encoding="utf-8")
    return parser["Desktop Entry"]


def validate(command):
    return subprocess.run(command, capture_output=True, text=True, timeout=60)


class InstalledFiles(unittest.TestCase):

    # The install holds the game's files and nothing else: no stray library, header or test.
    def test_installs_exactly_the_games_files(self):
        app_id = OPTIONS.app_id
        # For the Debian package debhelper adds the documents and the manual page; the relay's
        # example configuration comes with every install.
        documents = ["examples/turnserver.conf"] + ([] if OPTIONS.debian else ["LICENSE"])
        expected = {
            os.path.join(OPTIONS.bindir, "bixo"),
            os.path.join(OPTIONS.datadir, "applications", app_id + ".desktop"),
            os.path.join(OPTIONS.datadir, "metainfo", app_id + ".metainfo.xml"),
            os.path.join(OPTIONS.datadir, "icons/hicolor/scalable/apps", app_id + ".svg"),
            os.path.join(OPTIONS.datadir, "icons/hicolor/64x64/apps", app_id + ".png"),
        } | {os.path.join(OPTIONS.docdir, name) for name in documents}
        if not OPTIONS.debian:
            expected.add(os.path.join(OPTIONS.mandir, "man6", "bixo.6.gz"))
        found = set()
        for folder, _, files in os.walk(STAGE):
            for name in files:
                found.add(os.path.relpath(os.path.join(folder, name), ROOT))
        self.assertEqual(found, expected)

    # The entry passes the desktop's validator, carries the game's keys and starts the program
    # where it was installed.
    def test_desktop_entry_is_valid_and_starts_the_installed_program(self):
        checked = validate(["desktop-file-validate", desktop_entry_path()])
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))

        entry = read_desktop_entry()
        for key, value in [
            ("Type", "Application"),
            ("Name", "Bixo"),
            ("Icon", OPTIONS.app_id),
            ("Terminal", "false"),
            ("Categories", "Game;ArcadeGame;"),
        ]:
            with self.subTest(key=key):
                self.assertEqual(entry.get(key), value)
        self.assertTrue(entry.get("Comment"), "the entry has no comment")

        program = entry["Exec"].split()[0]
        self.assertEqual(program, os.path.join(OPTIONS.prefix, OPTIONS.bindir, "bixo"))
        self.assertTrue(os.access(STAGE + program, os.X_OK), STAGE + program)

    # The metainfo passes AppStream's validator and names the same id, desktop entry, version and
    # the screenshots that docs/ holds.
    def test_metainfo_is_valid_and_matches_the_desktop_entry(self):
        path = installed(OPTIONS.datadir, "metainfo", OPTIONS.app_id + ".metainfo.xml")
        checked = validate(["appstreamcli", "validate", "--no-net", path])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.findtext("id"), OPTIONS.app_id)
        launchable = component.findtext("launchable[@type='desktop-id']")
        self.assertEqual(launchable, os.path.basename(desktop_entry_path()))
        self.assertEqual(component.findtext("project_license"), "MIT")
        self.assertEqual(component.find("releases/release").get("version"), OPTIONS.version)
        self.assertRegex(component.find("content_rating").get("type"), r"^oars-")

        shown = sorted(os.path.basename(image.text)
                       for image in component.findall("screenshots/screenshot/image"))
        held = sorted(name for name in os.listdir(os.path.join(OPTIONS.source, "docs"))
                      if name.endswith(".png"))
        self.assertEqual(shown, held)

    # The icon theme gets a square SVG and a PNG that really is 64 by 64 pixels.
    def test_icons_are_in_the_hicolor_theme(self):
        icons = installed(OPTIONS.datadir, "icons", "hicolor")
        svg = ElementTree.parse(os.path.join(icons, "scalable/apps", OPTIONS.app_id + ".svg"))
        self.assertEqual(svg.getroot().tag, "{http://www.w3.org/2000/svg}svg")
        _, _, width, height = svg.getroot().get("viewBox").split()
        self.assertEqual(width, height)

        with open(os.path.join(icons, "64x64/apps", OPTIONS.app_id + ".png"), "rb") as png:
            header = png.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(header[12:16], b"IHDR")
        self.assertEqual(struct.unpack(">II", header[16:24]), (64, 64))

    # The manual page is compressed as Debian asks (by debhelper, for the Debian package), groff
    # reads it without a warning, and it names the options and every message that the game shows.
    def test_manual_page_reads_cleanly_and_explains_every_message(self):
        path = manual_page_path()
        if OPTIONS.debian:
            with open(path, encoding="utf-8") as page:
                source = page.read()
        else:
            with open(path, "rb") as compressed:
                header = compressed.read(10)
            flags, mtime = header[3], struct.unpack("<I", header[4:8])[0]
            self.assertEqual((flags & 0x08, mtime), (0, 0), "gzip kept a name or a time")
            with gzip.open(path, "rt", encoding="utf-8") as page:
                source = page.read()
        rendered = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbou", "-wall"],
                                  input=source, capture_output=True, text=True, timeout=60)
        self.assertEqual((rendered.returncode, rendered.stderr), (0, ""))
        text = " ".join(rendered.stdout.split())
        messages = [piece for shown, _ in shown_texts.shown_texts(OPTIONS.source)
                    for piece in shown_texts.pieces(shown)]
        for wanted in messages + ["-h", "--help", "-v", "--version", "--no-lan",
                                  "the other player ended the game"]:
            with self.subTest(wanted=wanted):
                self.assertIn(wanted, text)

    # The README's table of what can go wrong quotes every text that tells of trouble, as the
    # code holds it.
    def test_readme_lists_every_message_of_trouble(self):
        with open(os.path.join(OPTIONS.source, "README.md"), encoding="utf-8") as readme:
            text = readme.read()
        table = text[text.index("### When something goes wrong"):]
        table = " ".join(table[:table.index("\n## ")].split())
        for shown, trouble in shown_texts.shown_texts(OPTIONS.source):
            for piece in shown_texts.pieces(shown) if trouble else []:
                with self.subTest(piece=piece):
                    self.assertIn(piece, table)

    # The licence travels with the game: the MIT text, or for the Debian package (whose documents
    # debhelper installs) Debian's machine-readable copyright file with the same licence and a
    # changelog whose newest entry is this version.
    def test_documents_carry_the_licence(self):
        if not OPTIONS.debian:
            with open(installed(OPTIONS.docdir, "LICENSE"), encoding="utf-8") as licence:
                self.assertIn("Permission is hereby granted, free of charge", licence.read())
            return
        debian = os.path.join(OPTIONS.source, "debian")
        with open(os.path.join(debian, "copyright"), encoding="utf-8") as copyright_file:
            copyright_text = copyright_file.read()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        licence_text = copyright_text.split("\nLicense: Expat\n", 1)[1]
        with open(os.path.join(OPTIONS.source, "LICENSE"), encoding="utf-8") as licence:
            upstream = licence.read().split("\n\n", 2)[2]
        self.assertEqual(" ".join(licence_text.replace(" .\n", "").split()),
                         " ".join(upstream.split()))
        with open(os.path.join(debian, "changelog"), encoding="utf-8") as changelog:
            self.assertRegex(changelog.readline(), r"^bixo \(" + re.escape(OPTIONS.version) + r"\)")

    # With no display the installed program answers --help and --version (-h, -v) on standard
    # output and ends well, and an unknown option or a missing value on standard error with 2;
    # Qt's own options and other arguments are taken, so the game starts and finds no desktop.
    def test_program_answers_without_a_display(self):
        program = installed(OPTIONS.bindir, "bixo")
        # The plain line comes first; Qt's own reasons follow it.
        no_desktop = re.compile("^" + re.escape(
            "Bixo needs a graphical desktop, and none could be opened.\n") + "(Qt: .*)?")
        version = "bixo " + OPTIONS.version + "\n"
        help_text = re.compile(r"^Usage: bixo \[-h \| --help\] \[-v \| --version\]"
                               r" \[--no-lan\]\n.*--version", re.DOTALL)
        unknown = "bixo: Unknown option '{}'.\nTry 'bixo --help' for more information.\n"
        for arguments, status, stdout, stderr in [
            (["--version"], 0, version, ""),
            (["-v"], 0, version, ""),
            (["--fullscreen", "--version", "--help"], 0, help_text, ""),
            (["--help"], 0, help_text, ""),
            (["-h"], 0, help_text, ""),
            (["--fullscreen"], 2, "", unknown.format("fullscreen")),
            (["--no-lan", "-x"], 2, "", unknown.format("x")),
            (["-style"], 2, "", "bixo: Missing value after '-style'.\n"
                                "Try 'bixo --help' for more information.\n"),
            (["--no-lan", "-style", "Fusion", "game"], 1, "", no_desktop),
        ]:
            with self.subTest(arguments=arguments):
                ran = subprocess.run([program] + arguments, env=without_display(),
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(ran.returncode, status)
                if isinstance(stdout, str):
                    self.assertEqual(ran.stdout, stdout)
                else:
                    self.assertRegex(ran.stdout, stdout)
                if isinstance(stderr, str):
                    self.assertEqual(ran.stderr, stderr)
                else:
                    self.assertRegex(ran.stderr, stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ("cmake", "build", "source", "prefix", "bindir", "datadir", "mandir", "docdir",
                 "app-id", "version"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--debian", type=int, choices=(0, 1), required=True)
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
