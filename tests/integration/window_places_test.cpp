// SPDX-License-Identifier: MIT
// The game windows' places: where a window goes beside the others' frames, and the records that
// the copies keep of their windows, read by a copy about to show its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <optional>
#include <vector>

#include "ui/window_places.h"

namespace {

constexpr QSize Frame(309, 213);
const QRect Area(0, 0, 1024, 768);

struct BesideCase {
    const char* name;
    std::vector<QRect> others;
    std::optional<QPoint> place;
};

// Checks the order of the places tried beside the first window that leaves room, and that no
// place reaches out of the area or over another window.
TEST(PlaceBeside, TakesTheFirstPlaceWithRoom) {
    const BesideCase cases[] = {
        {"nobody else", {}, std::nullopt},
        {"room to the right", {{100, 300, 309, 213}}, QPoint(417, 300)},
        {"the right edge near", {{700, 300, 309, 213}}, QPoint(383, 300)},
        {"the right taken by another",
         {{400, 100, 309, 213}, {717, 100, 309, 213}},
         QPoint(83, 100)},
        {"no room to either side", {{200, 100, 620, 213}}, QPoint(200, 321)},
        {"room only above", {{200, 500, 620, 213}}, QPoint(200, 279)},
        {"no room anywhere", {{0, 0, 1024, 768}}, std::nullopt},
        {"the first without room, the second with",
         {{0, 0, 1024, 400}, {0, 420, 309, 213}},
         QPoint(317, 420)},
    };
    for (const BesideCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceBeside(c.others, Frame, Area), c.place);
    }
}

QString RecordOf(const QTemporaryDir& folder, qint64 pid) {
    return QDir(folder.path()).filePath("bixo-game-window-" + QString::number(pid));
}

void WriteRecord(const QString& path, const QByteArray& line) {
    QFile record(path);
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(line);
}

// Checks that a shown window keeps a record of its place that follows its moves and goes when
// it hides; that a copy about to show its window opens it beside a running copy's as its record
// says, frame included; and that a record of a copy no longer running is neither followed nor
// kept.
TEST(WindowPlaces, RecordsAreKeptFollowedAndCleared) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    const QString own = RecordOf(folder, QCoreApplication::applicationPid());
    {
        QWidget shown;
        shown.resize(Frame);
        const WindowPlaces places(shown, folder.path());
        shown.show();
        QApplication::processEvents();
        EXPECT_TRUE(QFile::exists(own));
        shown.move(area.left() + 30, area.top() + 40);
        QApplication::processEvents();
        QFile record(own);
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        EXPECT_TRUE(
            record.readAll().startsWith(QByteArray::number(shown.frameGeometry().x()) + " " +
                                        QByteArray::number(shown.frameGeometry().y()) + " "));
        record.close();
        shown.hide();
        EXPECT_FALSE(QFile::exists(own));
    }

    // No process has the largest pid, so its copy has gone.
    const QString gone = RecordOf(folder, 2147483647);
    WriteRecord(gone, "500 10 311 239 501 35 309 213\n");
    // The test's parent runs as long as the test does: a running copy for the window.
    const QString running = RecordOf(folder, ::getppid());
    WriteRecord(running, QByteArray::number(area.left() + 10) + " " +
                             QByteArray::number(area.top() + 20) + " 311 239 " +
                             QByteArray::number(area.left() + 11) + " " +
                             QByteArray::number(area.top() + 45) + " 309 213\n");
    QWidget second;
    second.resize(Frame);
    WindowPlaces places(second, folder.path());
    places.PlaceBesideOtherCopies();
    EXPECT_EQ(second.pos(), QPoint(area.left() + 10 + 311 + WindowGapPx, area.top() + 20));
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_TRUE(QFile::exists(running));
}

}  // namespace
