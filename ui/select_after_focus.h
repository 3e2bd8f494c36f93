// SPDX-License-Identifier: MIT
// Text boxes that select their text only once a screen reader has heard of their focus.
#pragma once

#include <QObject>

class QLineEdit;

// A text box reached with Tab selects all it holds, as Qt's do, but a turn after the focus
// arrives: Qt's own box selects within its focus-in, so a screen reader hears of the selection
// and the moved caret before it hears of the focus, takes the box as already read and says
// nothing on the first Tab, or reads a part of the selection as all that is selected.
class SelectAfterFocus : public QObject {
  public:
    // Watches the box for as long as the box lives.
    static void Watch(QLineEdit& box);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit SelectAfterFocus(QLineEdit& box);

    QLineEdit& box_;
};
