// SPDX-License-Identifier: MIT
// A check box whose text wraps onto a second line: the setup window is narrow, and the host's
// longer choices do not fit on one line of it.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QString>
#include <QWidget>

// The box's caption: a click on it ticks the box, as a click on a check box's own text does.
class CheckBoxCaption : public QLabel {
    Q_OBJECT

  public:
    CheckBoxCaption(const QString& text, QCheckBox& box, QWidget* parent);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QCheckBox& box_;
};

// A box without text at the left and its wrapping caption beside it, shown and hidden as one;
// the box carries the text as its accessible name. Its height for a width is the caption's.
class WrappedCheckBox : public QWidget {
    Q_OBJECT

  public:
    WrappedCheckBox(const QString& text, QWidget* parent);

    QCheckBox* box() { return &box_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QCheckBox box_;
    CheckBoxCaption caption_;
};
