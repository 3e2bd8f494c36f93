// SPDX-License-Identifier: MIT
// The game window: a fixed black field on which the game is played. It paints the playfield as
// it was last shown and reports the pointer's moves and the player's close requests; it decides
// nothing and owns nothing of the game.
#pragma once

#include <QStaticText>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "core/playfield.h"
#include "ui/field_layout.h"
#include "ui/news_line.h"
#include "ui/qt_field_view.h"
#include "ui/waiting_lines.h"
#include "ui/x_field_view.h"

class frmGame : public QWidget {
    Q_OBJECT

  public:
    explicit frmGame(QWidget* parent = nullptr);

    // Shows the field as it is now, repainting only what changed since it was last shown.
    void ShowField(const Playfield& field);
    // Shows the waiting note in the field's lower half, below where the ball and the paddles
    // start, fitted to the room there a page at a time, the pages in turn; the whole note is the
    // field's tooltip. An empty note takes it away.
    void ShowNote(const WaitingLines& note);
    // What a screen reader reads of the field, which shows it only as pixels.
    void Describe(const QString& text);
    // What a screen reader says at once, as news of the game, where it leaves a description's
    // change unsaid.
    void Tell(const QString& news);

  signals:
    // The pointer is at height y over the field.
    void pointerMoved(float y);
    // The player asked to close the window; it stays open until the game ends.
    void closeRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Puts the note's ways in on the clipboard for the player to paste to the other player, and
    // says so on the field for a while.
    void CopyWaysIn();
    // The note's next page, or the first again after its last.
    void TurnNotePage();
    // Repaints the note's area, the black beside its widest line included.
    void RepaintNote();
    // The score areas and labels laid out again in the window's font.
    void FitScoresToFont();

    // A score label's text, laid out once each time it changes rather than on every paint.
    void SetScoreText(QStaticText& label, const std::string& text);

    // The view that puts these changes on the screen: X's fills where they can draw them all,
    // Qt's painter for the note and wherever X's cannot serve.
    FieldView& ViewFor(const ChangedRects& changed);
    // Hands the X view the score areas as they stand now, for it to put back under the ball;
    // where it cannot take them, the ticks that meet a score go through Qt's painter.
    void GiveScoresToXView();

    Playfield shown_;
    ShapePixels shownPixels_ = ShapePixels::Of(shown_);
    QStaticText serverScore_;
    QStaticText conScore_;
    WaitingLines note_;
    ScoreAreas scoreAreas_ = ScoreAreasFor(0);
    int notePage_ = 0;
    QTimer notePages_;
    // What the field says after a copy, until noticeShown_ runs out.
    QString notice_;
    QTimer noticeShown_;
    QtFieldView qtView_{*this};
    // Looked for once the window is shown, when its X window exists.
    std::unique_ptr<XFieldView> xView_;
    bool xViewLookedFor_ = false;
    bool xViewKeepsScores_ = false;
    NewsLine news_{this};
};
