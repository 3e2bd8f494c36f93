// SPDX-License-Identifier: MIT
// The game window's look and the input that it reports.
#include "ui/frm_game.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>

#include "ui/fitted_note.h"
#include "ui/ui_texts.h"

frmGame::frmGame(QWidget* parent)
    // Only the buttons named here, so that neither X11 window managers nor Wayland decorations
    // that read the flags offer to maximise a field of fixed size.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName("frmGame");
    setWindowTitle(GameWindowFirstCaption);
    setFixedSize(static_cast<int>(FieldWidth), static_cast<int>(FieldHeight));
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    // Every pixel is painted, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The labels show their texts as they are, as drawText does.
    serverScore_.setTextFormat(Qt::PlainText);
    conScore_.setTextFormat(Qt::PlainText);
    // Ctrl+Q asks to close the window, as the title bar's close button does, and no more.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this,
            &QWidget::close);
    connect(new QShortcut(QKeySequence::Copy, this), &QShortcut::activated, this,
            &frmGame::CopyWaysIn);
    notePages_.setInterval(NotePageMs);
    connect(&notePages_, &QTimer::timeout, this, &frmGame::TurnNotePage);
    noticeShown_.setSingleShot(true);
    noticeShown_.setInterval(NoticeShownMs);
    connect(&noticeShown_, &QTimer::timeout, this, [this] {
        notice_.clear();
        notePage_ = 0;
        RepaintNote();
    });
    FitScoresToFont();
}

void frmGame::ShowField(const Playfield& field) {
    // A shape that moved a little repaints one rectangle over the place it left and the place it
    // took; one that jumped far repaints the two places on their own rather than all that lies
    // between them.
    ChangedRects changed;
    const ShapePixels now = ShapePixels::Of(field);
    auto showShape = [&changed](const QRect& left, const QRect& taken) {
        if (left == taken) return;
        if (!Overlap(left, taken).isEmpty()) {
            changed.Add(Bounding(left, taken));
        } else {
            changed.Add(left);
            changed.Add(taken);
        }
    };
    showShape(shownPixels_.ball, now.ball);
    showShape(shownPixels_.paddles[0], now.paddles[0]);
    showShape(shownPixels_.paddles[1], now.paddles[1]);
    const bool serverScoreChanged = shown_.lblServerScore != field.lblServerScore;
    const bool conScoreChanged = shown_.lblConScore != field.lblConScore;
    if (serverScoreChanged) {
        SetScoreText(serverScore_, field.lblServerScore);
        changed.Add(scoreAreas_.server);
    }
    if (conScoreChanged) {
        SetScoreText(conScore_, field.lblConScore);
        changed.Add(scoreAreas_.con);
    }
    shown_ = field;
    shownPixels_ = now;
    if ((serverScoreChanged || conScoreChanged) && xView_) GiveScoresToXView();
    if (!changed.empty()) ViewFor(changed).ShowChanged(now, changed);
}

// A tick goes through one view only, so that the two never draw over each other in one tick.
FieldView& frmGame::ViewFor(const ChangedRects& changed) {
    if (!xViewLookedFor_ && isVisible()) {
        xViewLookedFor_ = true;
        xView_ = XFieldView::Open(*this);
        if (xView_) GiveScoresToXView();
    }
    auto touchesScores = [this, &changed] {
        return changed.Intersects(scoreAreas_.server) || changed.Intersects(scoreAreas_.con);
    };
    if (xView_ && note_.empty() && (xViewKeepsScores_ || !touchesScores())) return *xView_;
    return qtView_;
}

void frmGame::GiveScoresToXView() {
    const FieldPicture still{shown_, serverScore_, conScore_, note_, scoreAreas_, 0, notice_};
    auto give = [this, &still](const QRect& area) {
        return xView_->KeepStill(area, PaintedStill(area, devicePixelRatioF(), font(), still));
    };
    xViewKeepsScores_ = give(scoreAreas_.server) && give(scoreAreas_.con);
}

void frmGame::SetScoreText(QStaticText& label, const std::string& text) {
    label.setText(QString::fromStdString(text));
    label.prepare(QTransform(), font());
}

void frmGame::ShowNote(const WaitingLines& note) {
    if (note == note_) return;
    note_ = note;
    // A changed note starts again from its first page, where its ways in are.
    notePage_ = 0;
    notice_.clear();
    noticeShown_.stop();
    if (note_.empty()) {
        notePages_.stop();
    } else {
        notePages_.start();
    }
    setToolTip(note_.empty() ? QString() : WaitingDescription(note_));
    RepaintNote();
}

void frmGame::TurnNotePage() {
    if (NotePages(note_, fontMetrics(), notice_).size() < 2) return;
    ++notePage_;
    RepaintNote();
}

void frmGame::RepaintNote() { repaint(NoteArea.adjusted(-NoteMargin, 0, NoteMargin, 0)); }

void frmGame::CopyWaysIn() {
    if (note_.empty()) return;
    if (note_.waysIn.isEmpty()) {
        notice_ = NoWayInToCopyText;
    } else {
        QGuiApplication::clipboard()->setText(note_.waysIn.join('\n'));
        notice_ = WaysInCopiedText;
    }
    notePage_ = 0;
    notePages_.start();
    noticeShown_.start();
    RepaintNote();
}

void frmGame::FitScoresToFont() {
    scoreAreas_ = ScoreAreasFor(fontMetrics().height());
    SetScoreText(serverScore_, serverScore_.text().toStdString());
    SetScoreText(conScore_, conScore_.text().toStdString());
}

void frmGame::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    FitScoresToFont();
    if (xView_) GiveScoresToXView();
    update();
}

void frmGame::Describe(const QString& text) {
    if (text != accessibleDescription()) setAccessibleDescription(text);
}

void frmGame::Tell(const QString& news) { news_.Tell(news); }

void frmGame::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    qtView_.Paint(painter, event->region(),
                  {shown_, serverScore_, conScore_, note_, scoreAreas_, notePage_, notice_});
}

void frmGame::mouseMoveEvent(QMouseEvent* event) {
    emit pointerMoved(static_cast<float>(event->position().y()));
}

// The window never closes itself: the game decides, and hides it when the program ends.
void frmGame::closeEvent(QCloseEvent* event) {
    event->ignore();
    emit closeRequested();
}
