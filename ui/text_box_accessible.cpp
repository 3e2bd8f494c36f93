// SPDX-License-Identifier: MIT
// The setup window's text boxes as a screen reader reads them, through Qt's public interfaces.
#include "ui/text_box_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>

namespace {

// Marks the boxes that are read so; the mark goes with the box.
constexpr char OneRunProperty[] = "readAsOneRun";

// Answers from the box itself at every call and keeps no copy of its text, caret or selection, so
// nothing here can fall behind the box. Offsets count from 0, and a range leaves out its end.
class TextBoxAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
  public:
    explicit TextBoxAccessible(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    // The casts matter: each base lies at its own place within the object, and the caller gets a
    // bare void pointer to it.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return Box()->text();
        return QAccessibleWidget::text(kind);
    }

    void setText(QAccessible::Text kind, const QString& text) override {
        if (kind == QAccessible::Value) {
            Box()->setText(text);
        } else {
            QAccessibleWidget::setText(kind, text);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !Box()->isReadOnly();
        state.readOnly = Box()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // A line edit has one selection at most, so only index 0 can name it; otherwise both ends
        // stay 0.
        if (index != 0 || !Box()->hasSelectedText()) return;
        *start = Box()->selectionStart();
        *end = Box()->selectionEnd();
    }
    int selectionCount() const override { return Box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { Box()->deselect(); }
    // The box takes a start and a length, so 2 to 5 selects 3 characters.
    void setSelection(int, int start, int end) override { Box()->setSelection(start, end - start); }
    int cursorPosition() const override { return Box()->cursorPosition(); }
    void setCursorPosition(int position) override { Box()->setCursorPosition(position); }
    QString text(int start, int end) const override { return Box()->text().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Box()->text().size()); }

    // Where the character lies on the screen, as near as the box's public face tells it: from
    // where the text starts, the advance of the text before it.
    QRect characterRect(int offset) const override {
        const QString text = Box()->text();
        // The offset just past the last character is a place for the caret but holds no character,
        // so it gets an empty rectangle.
        if (offset < 0 || offset >= text.size()) return {};
        const QFontMetrics metrics = Box()->fontMetrics();
        const QRect inside = Box()->contentsRect().marginsRemoved(Box()->textMargins());
        const int left = inside.left() + metrics.horizontalAdvance(text.left(offset));
        const QRect place(left, inside.top(), metrics.horizontalAdvance(text.at(offset)),
                          inside.height());
        return QRect(Box()->mapToGlobal(place.topLeft()), place.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return Box()->cursorPositionAt(Box()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}

    // Whatever offset is asked about, the run reaches from 0 to the text's length and carries no
    // attributes.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // Deleting comes here with an empty text, inserting with an empty range. In "abcd", replacing
    // 1 to 3 with "X" gives "aXd". Setting the whole text anew drops the selection and puts the
    // caret at the end.
    void replaceText(int start, int end, const QString& text) override {
        QString now = Box()->text();
        now.replace(start, end - start, text);
        Box()->setText(now);
    }

  private:
    QLineEdit* Box() const { return static_cast<QLineEdit*>(widget()); }
};

// The class name is checked before the cast, which relies on it. Null leaves the object to Qt's
// other factories, so an unmarked box is read as usual.
QAccessibleInterface* OneRunFor(const QString& className, QObject* object) {
    if (className != QLatin1String(QLineEdit::staticMetaObject.className()) ||
        !object->property(OneRunProperty).toBool()) {
        return nullptr;
    }
    return new TextBoxAccessible(static_cast<QLineEdit*>(object));
}

}  // namespace

// The factory is installed once, at the first call, however many boxes are marked. Mark a box
// before its interface is first asked for: Qt keeps the one it made for an object and does not ask
// the factories again.
void ReadAsOneRun(QLineEdit& box) {
    static const bool installed = [] {
        QAccessible::installFactory(OneRunFor);
        return true;
    }();
    (void)installed;
    box.setProperty(OneRunProperty, true);
}
