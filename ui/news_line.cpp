// SPDX-License-Identifier: MIT
// The line of news, shown to a screen reader as a notification.
#include "ui/news_line.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface* NotificationFor(const QString& className, QObject* object) {
    if (className != QLatin1String(NewsLine::staticMetaObject.className())) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
}

}  // namespace

NewsLine::NewsLine(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(NotificationFor);
        return true;
    }();
    (void)installed;
    setObjectName("news");
    // One pixel in the field's corner, so that showing it again repaints next to nothing.
    setGeometry(0, 0, 1, 1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Shown only with news, so that the window's showing is no empty notification.
    hide();
}

void NewsLine::Tell(const QString& news) {
    if (news == accessibleName()) return;
    setAccessibleName(news);
    // A screen reader speaks a notification as it comes to be shown.
    if (isVisible()) hide();
    show();
}
