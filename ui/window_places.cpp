// SPDX-License-Identifier: MIT
// The records of the game windows' places, and the place beside another copy's window.
#include "ui/window_places.h"

#include <signal.h>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr char RecordPrefix[] = "bixo-game-window-";
// A record holds the frame's left, top, width and height, and the window's inside the frame.
constexpr int RecordNumbers = 8;

bool CopyIsRunning(qint64 pid) {
    // Signal 0 only asks whether the process is there; one of another user's would refuse it,
    // but the runtime folder is the user's own.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

}  // namespace

std::optional<QPoint> PlaceBeside(const std::vector<QRect>& others, QSize frame, QRect area) {
    for (const QRect& other : others) {
        const std::array<QPoint, 4> places{
            QPoint(other.right() + 1 + WindowGapPx, other.top()),
            QPoint(other.left() - WindowGapPx - frame.width(), other.top()),
            QPoint(other.left(), other.bottom() + 1 + WindowGapPx),
            QPoint(other.left(), other.top() - WindowGapPx - frame.height()),
        };
        for (const QPoint& place : places) {
            const QRect taken(place, frame);
            if (!area.contains(taken)) continue;
            const bool overOne = std::any_of(others.begin(), others.end(), [&](const QRect& one) {
                return one.intersects(taken);
            });
            if (!overOne) return place;
        }
    }
    return std::nullopt;
}

WindowPlaces::WindowPlaces(QWidget& window, QString folder)
    : window_(window), folder_(std::move(folder)) {
    if (!folder_.isEmpty()) {
        recordPath_ = QDir(folder_).filePath(RecordPrefix +
                                             QString::number(QCoreApplication::applicationPid()));
    }
    window_.installEventFilter(this);
}

WindowPlaces::~WindowPlaces() { RemoveRecord(); }

QString WindowPlaces::RuntimeFolder() {
    // Qt warns about a runtime folder that is missing or not the user's own; the game only does
    // without one.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return {};
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

std::vector<WindowPlaces::Place> WindowPlaces::OtherCopiesPlaces() const {
    std::vector<Place> places;
    if (folder_.isEmpty()) return places;
    const QDir folder(folder_);
    for (const QString& name :
         folder.entryList({QString(RecordPrefix) + "*"}, QDir::Files, QDir::Name)) {
        bool isNumber = false;
        const qint64 pid =
            name.mid(static_cast<qsizetype>(sizeof RecordPrefix - 1)).toLongLong(&isNumber);
        if (!isNumber || pid == QCoreApplication::applicationPid()) continue;
        // A copy that ended without a word, as when it was killed, left its record behind.
        if (!CopyIsRunning(pid)) {
            QFile::remove(folder.filePath(name));
            continue;
        }
        QFile record(folder.filePath(name));
        if (!record.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> numbers = record.read(256).simplified().split(' ');
        if (numbers.size() != RecordNumbers) continue;
        std::array<int, RecordNumbers> values{};
        bool whole = true;
        for (int i = 0; i < RecordNumbers && whole; ++i) values[i] = numbers[i].toInt(&whole);
        if (whole && values[2] > 0 && values[3] > 0) {
            places.push_back({QRect(values[0], values[1], values[2], values[3]),
                              QRect(values[4], values[5], values[6], values[7])});
        }
    }
    return places;
}

void WindowPlaces::PlaceBesideOtherCopies() {
    const std::vector<Place> places = OtherCopiesPlaces();
    if (places.empty()) return;
    std::vector<QRect> others;
    for (const Place& place : places) others.push_back(place.frame);
    const QScreen* screen = QGuiApplication::screenAt(others.front().center());
    if (screen == nullptr) screen = window_.screen();
    if (screen == nullptr) return;
    // Before it is shown the window has no frame yet; the desktop gives it one like the other
    // copy's, whose record tells how much it adds.
    const Place& first = places.front();
    const QSize frame = window_.size() + first.frame.size() - first.inside.size();
    // A window's position is its frame's.
    if (const auto place = PlaceBeside(others, frame, screen->availableGeometry())) {
        window_.move(*place);
    }
}

void WindowPlaces::WriteRecord() {
    if (recordPath_.isEmpty() || !window_.isVisible()) return;
    const QRect frame = window_.frameGeometry();
    const QRect inside = window_.geometry();
    QSaveFile record(recordPath_);
    if (!record.open(QIODevice::WriteOnly)) return;
    const QString line = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                             .arg(frame.x())
                             .arg(frame.y())
                             .arg(frame.width())
                             .arg(frame.height())
                             .arg(inside.x())
                             .arg(inside.y())
                             .arg(inside.width())
                             .arg(inside.height());
    record.write(line.toLatin1());
    record.commit();
}

void WindowPlaces::RemoveRecord() {
    if (!recordPath_.isEmpty()) QFile::remove(recordPath_);
}

bool WindowPlaces::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
            WriteRecord();
            break;
        case QEvent::Hide:
            RemoveRecord();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
