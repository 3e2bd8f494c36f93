// SPDX-License-Identifier: MIT
// The game window's line of news for a screen reader: what just happened, said as it happens.
#pragma once

#include <QString>
#include <QWidget>

// A widget that draws nothing and takes neither the pointer nor the focus; to a screen reader it
// is a notification, which screen readers speak each time one is shown, whichever window has the
// focus. The focused object's change of name would serve too, were it not that Qt 6.4 sends the
// object in place of the new name, so that Orca speaks it once at most.
class NewsLine : public QWidget {
    Q_OBJECT

  public:
    explicit NewsLine(QWidget* parent);

    // Shows the news anew; the same news again is not said again.
    void Tell(const QString& news);
};
