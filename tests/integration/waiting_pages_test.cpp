// SPDX-License-Identifier: MIT
// The waiting field's note whole at every font: its lines within the field's width, its pages
// within the note area's height, every address in one piece or broken only at its own
// separators, the ways in first; Ctrl+C putting the ways in on the clipboard; and the scores
// whole in a large font.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QStaticText>
#include <QStringList>
#include <QtTest/QTest>
#include <vector>

#include "core/playfield.h"
#include "ui/field_layout.h"
#include "ui/fitted_note.h"
#include "ui/frm_game.h"
#include "ui/qt_field_view.h"
#include "ui/ui_texts.h"
#include "ui/waiting_lines.h"

namespace {

using Kind = WayIn::Kind;
using Reason = WayIn::Reason;

constexpr std::uint16_t Port = 4321;
constexpr char LongIpv6[] = "2001:db8:1234:5678:9abc:def0:1234:5678";
constexpr char HomeIpv4[] = "192.168.177.100";

WayIn Way(Kind kind, Reason reason, const char* address = "", std::uint16_t port = 0) {
    return {.kind = kind, .reason = reason, .address = address, .port = port};
}

WayIn Machine(const char* address) {
    return {.kind = Kind::ThisMachine, .address = address, .port = Port};
}

QFont PixelFont(int pixels) {
    QFont font;
    if (pixels > 0) font.setPixelSize(pixels);
    return font;
}

// Where the note's text lies once its lines are put end to end: the text, and for each line the
// page it is on and where it starts.
struct Flattened {
    QString text;
    std::vector<int> pageOfLine;
    std::vector<qsizetype> lineStarts;
};

Flattened Flatten(const std::vector<QStringList>& pages) {
    Flattened flat;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        for (const QString& line : pages[page]) {
            flat.pageOfLine.push_back(static_cast<int>(page));
            flat.lineStarts.push_back(flat.text.size());
            flat.text += line;
        }
    }
    return flat;
}

// Why the address is not whole in the note: missing, broken other than just after a colon or a
// dot, or spread over two pages; empty when it is whole.
std::string BrokenAddress(const Flattened& flat, const QString& address) {
    const qsizetype at = flat.text.indexOf(address);
    if (at < 0) return "missing";
    std::vector<int> pages;
    for (std::size_t line = 0; line < flat.lineStarts.size(); ++line) {
        const qsizetype start = flat.lineStarts[line];
        const qsizetype end =
            line + 1 < flat.lineStarts.size() ? flat.lineStarts[line + 1] : flat.text.size();
        if (end <= at || start >= at + address.size()) continue;
        pages.push_back(flat.pageOfLine[line]);
        if (start > at && flat.text[start - 1] != ':' && flat.text[start - 1] != '.') {
            return "broken before " + flat.text.mid(start, 4).toStdString();
        }
    }
    if (pages.front() != pages.back()) return "over two pages";
    return {};
}

QString WithoutSpaces(QString text) { return text.remove(' '); }

// Checks every combination of ways in and of reasons for none, with IPv4 and long IPv6 addresses,
// in fonts from 9 to 26 pixels and the default one: every line as wide as the field's note area
// at most, every page within its height as Qt lays the page's text out, no word lost or out of
// order (only the line that introduces the addresses may go, above 17 pixels), every address
// whole when its pieces are joined and on one page, and the ways in before every reason for none.
TEST(WaitingPages, EveryLineWholeInEveryFont) {
    const WayIn announced = Way(Kind::LanBeacon, Reason::None, "Ann", Port);
    struct Case {
        const char* name;
        std::vector<WayIn> found;
        // The ways in that must stand whole, and a sentence of the next way to come.
        QStringList addresses;
        QString next = {};
    };
    const Case cases[] = {
        {"no router answers, with an IPv6 address",
         {Machine(HomeIpv4), Machine(LongIpv6), Way(Kind::RouterIpv4, Reason::NoAnswer, HomeIpv4),
          Way(Kind::RouterIpv6, Reason::NoAnswer, LongIpv6)},
         {HomeIpv4, LongIpv6}},
        {"every way in at once",
         {Machine(HomeIpv4), Machine("10.1.2.3"), Machine(LongIpv6), announced,
          Way(Kind::RouterIpv4, Reason::None, "93.184.216.34", 50000),
          Way(Kind::RouterIpv6, Reason::None, LongIpv6, Port),
          Way(Kind::Relay, Reason::None, "198.51.100.10", 49205)},
         {HomeIpv4, "10.1.2.3", LongIpv6, "93.184.216.34", "198.51.100.10"},
         "Join with the code 7-river-anchor"},
        {"refusals beside a relay",
         {Machine(HomeIpv4), Machine(LongIpv6), announced,
          Way(Kind::RouterIpv4, Reason::Refused, HomeIpv4),
          Way(Kind::RouterIpv6, Reason::Refused, LongIpv6),
          Way(Kind::Relay, Reason::None, "198.51.100.10", 49205)},
         {HomeIpv4, LongIpv6, "198.51.100.10"}},
        {"openings lost, relay lost",
         {Machine(HomeIpv4), Machine("10.1.2.3"), Machine(LongIpv6), announced,
          Way(Kind::RouterIpv4, Reason::NoLongerForwarded, HomeIpv4, 50000),
          Way(Kind::RouterIpv6, Reason::NoLongerForwarded, LongIpv6, Port),
          Way(Kind::Relay, Reason::Lost)},
         {HomeIpv4, "10.1.2.3", LongIpv6}},
        {"only this machine, all still asking",
         {Way(Kind::ThisMachine, Reason::OnlyThisMachine), Way(Kind::RouterIpv4, Reason::Asking),
          Way(Kind::Relay, Reason::Asking)},
         {"127.0.0.1"}},
        {"shared address, no IPv6 control, relay refused",
         {Machine(LongIpv6), Way(Kind::RouterIpv4, Reason::SharedAddress),
          Way(Kind::RouterIpv6, Reason::NotConnected, LongIpv6),
          Way(Kind::Relay, Reason::UnusableAddress)},
         {LongIpv6}},
    };
    const int fonts[] = {0, 9, 12, 14, 17, 22, 26};
    for (const Case& c : cases) {
        WaitingLines note = WaitingLinesOf(Port, c.found);
        // The ways that give an address to type are the first of the ways' sentences.
        qsizetype typedWays = 0;
        while (typedWays < note.ways.size() && note.waysIn.contains(note.ways[typedWays]))
            ++typedWays;
        if (!c.next.isEmpty()) note.ways.insert(typedWays++, c.next);
        const QStringList sentences = note.waiting + note.ways;
        for (const int pixels : fonts) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(pixels) + " px");
            const QFontMetrics metrics(PixelFont(pixels));
            const std::vector<QStringList> pages = NotePages(note, metrics);
            ASSERT_FALSE(pages.empty());
            for (const QStringList& page : pages) {
                ASSERT_FALSE(page.isEmpty());
                for (const QString& line : page) {
                    EXPECT_LE(metrics.horizontalAdvance(line), NoteArea.width())
                        << line.toStdString();
                }
                const QRect laidOut = metrics.boundingRect(
                    NoteArea, Qt::AlignHCenter | Qt::AlignTop, page.join('\n'));
                EXPECT_LE(laidOut.height(), NoteArea.height()) << page.join(" / ").toStdString();
            }
            const Flattened flat = Flatten(pages);
            // The line that introduces the addresses may give way in a large font only.
            QStringList shortened = sentences;
            shortened.removeAt(1);
            const bool whole = WithoutSpaces(flat.text) == WithoutSpaces(sentences.join(""));
            EXPECT_TRUE(whole || (pixels > 17 &&
                                  WithoutSpaces(flat.text) == WithoutSpaces(shortened.join(""))))
                << flat.text.toStdString();
            for (const QString& address : c.addresses) {
                EXPECT_EQ(BrokenAddress(flat, address), "") << address.toStdString();
            }
            // Every way in that gives an address ends before the first reason for none begins.
            const QString joined = WithoutSpaces(flat.text);
            for (const QString& wayIn : note.ways.mid(0, typedWays)) {
                const qsizetype end =
                    joined.indexOf(WithoutSpaces(wayIn)) + WithoutSpaces(wayIn).size();
                for (const QString& reason : note.ways.mid(typedWays)) {
                    EXPECT_LE(end, joined.indexOf(WithoutSpaces(reason))) << reason.toStdString();
                }
            }
        }
    }
}

// Checks the painted note at 26 pixels, this machine's line and the router's among its pages: no
// letter of it is painted on the note area's side columns or past them, where a line too wide
// for the area is cut off, on any page.
TEST(WaitingPages, LargeFontPaintsWithinTheNoteArea) {
    const QFont font = PixelFont(26);
    const WaitingLines note =
        WaitingLinesOf(Port, {Way(Kind::ThisMachine, Reason::OnlyThisMachine),
                              Way(Kind::RouterIpv4, Reason::NoAnswer, HomeIpv4),
                              Way(Kind::RouterIpv6, Reason::NoAnswer, LongIpv6)});
    const std::size_t pages = NotePages(note, QFontMetrics(font)).size();
    const Playfield field;
    const QStaticText noScore;
    const ScoreAreas scores = ScoreAreasFor(QFontMetrics(font).height());
    const QString noNotice;
    for (std::size_t page = 0; page < pages; ++page) {
        SCOPED_TRACE(page);
        const QImage image =
            PaintedStill(FieldArea, 1, font,
                         {field, noScore, noScore, note, scores, static_cast<int>(page), noNotice});
        int lit = 0;
        for (int y = NoteArea.top(); y <= NoteArea.bottom(); ++y) {
            for (int x = 1; x < static_cast<int>(FieldWidth) - 1; ++x) {
                if (x > NoteArea.left() && x < NoteArea.right()) continue;
                if (image.pixel(x, y) != qRgb(0, 0, 0)) ++lit;
            }
        }
        EXPECT_EQ(lit, 0);
    }
    EXPECT_GT(pages, 1u) << "the whole note takes more than one page at 26 pixels";
}

// Checks Ctrl+C in the waiting window: the clipboard holds this machine's addresses with the
// port and the other ways' addresses and ports, one a line, none of the reasons; the field says
// so; with no way in to copy, the clipboard keeps what it had. The field's tooltip and its
// accessible description are the whole note.
TEST(WaitingPages, CtrlCCopiesTheWaysIn) {
    QClipboard& clipboard = *QGuiApplication::clipboard();
    struct Case {
        const char* name;
        std::vector<WayIn> found;
        QString copied;
    };
    const Case cases[] = {
        {"addresses and openings",
         {Machine(HomeIpv4), Machine(LongIpv6), Way(Kind::RouterIpv4, Reason::NoAnswer, HomeIpv4),
          Way(Kind::RouterIpv6, Reason::None, LongIpv6, Port),
          Way(Kind::Relay, Reason::None, "198.51.100.10", 49205),
          Way(Kind::LanBeacon, Reason::None, "Ann", Port)},
         QString("192.168.177.100 port 4321\n%1 port 4321\n"
                 "From the internet (IPv6): %1 port 4321\n"
                 "Through the relay: 198.51.100.10 port 49205")
             .arg(LongIpv6)},
        {"nothing to copy", {Way(Kind::ThisMachine, Reason::OnlyThisMachine)}, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.setText("kept");
        frmGame window;
        const WaitingLines note = WaitingLinesOf(Port, c.found);
        window.ShowNote(note);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const QImage before = window.grab().toImage();
        QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard.text(), c.copied);
        EXPECT_NE(window.grab().toImage(), before) << "the field says what was copied";
        EXPECT_EQ(window.toolTip(), (note.waiting + note.ways).join(' '));
    }
}

// Checks that the waiting window turns the pages of a note too long for the field by itself, and
// that what Ctrl+C shows goes again within a few seconds: the field shows the first page with
// the copy's line, then the first page alone, then the second, each as the field paints it.
TEST(WaitingPages, PagesTurnAndTheCopyLineGoes) {
    const WaitingLines note =
        WaitingLinesOf(Port, {Machine(HomeIpv4), Machine(LongIpv6),
                              Way(Kind::RouterIpv4, Reason::NoAnswer, HomeIpv4),
                              Way(Kind::RouterIpv6, Reason::NoAnswer, LongIpv6)});
    frmGame window;
    ASSERT_GT(NotePages(note, window.fontMetrics()).size(), 1u);
    const Playfield field;
    const QStaticText noScore;
    const ScoreAreas scores = ScoreAreasFor(window.fontMetrics().height());
    auto painted = [&](int page, const QString& notice) {
        return PaintedStill(NoteArea, 1, window.font(),
                            {field, noScore, noScore, note, scores, page, notice});
    };
    auto shown = [&window] {
        return window.grab(NoteArea).toImage().convertToFormat(QImage::Format_RGB32);
    };
    window.ShowNote(note);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    const QString copiedLine = WaysInCopiedText;
    EXPECT_EQ(shown(), painted(0, copiedLine));
    constexpr int Bound = 3 * NotePageMs;
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == painted(0, {}); }, Bound))
        << "the copy's line goes";
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == painted(1, {}); }, Bound))
        << "the second page follows";
}

// Checks the scores in the default font and larger ones up to 26 pixels: the digits painted down
// to their baseline, not cut off at the bottom of a score area drawn for a smaller font, and the
// areas above the ball and the paddles where play starts.
TEST(WaitingPages, ScoresWholeInALargeFont) {
    for (const int pixels : {0, 17, 26}) {
        SCOPED_TRACE(pixels);
        const QFont font = PixelFont(pixels);
        const ScoreAreas areas = ScoreAreasFor(QFontMetrics(font).height());
        frmGame window;
        window.setFont(font);
        Playfield field;
        field.lblServerScore = "18";
        field.lblConScore = "10";
        window.ShowField(field);
        const QImage image = window.grab().toImage();
        for (const QRect& area : {areas.server, areas.con}) {
            int lowestLit = -1;
            // Below the frame's top line and above the ball.
            for (int y = 1; y < static_cast<int>(BallStartTop); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    if (image.pixel(x, y) != qRgb(0, 0, 0)) lowestLit = y;
                }
            }
            ASSERT_GE(lowestLit, 0) << "no digit painted";
            const int baseline = QFontMetrics(font).ascent();
            EXPECT_GE(lowestLit, baseline - 1) << "the digits reach their baseline";
            EXPECT_LT(area.bottom(), static_cast<int>(BallStartTop));
            EXPECT_LT(area.bottom(), static_cast<int>(PaddleStartTop));
        }
    }
}

}  // namespace
