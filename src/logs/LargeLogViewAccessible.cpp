/*
 * Turns requests from assistive tools into calls on the log view, and the view's answers back into
 * character offsets. Qt obtains the object through the factory, which has to be installed first.
 * Offsets from a tool pass through PosAt to become positions for SetSelection or ShowPos; the
 * view's caret, anchor and hit positions pass through OffsetOf on the way out. The object keeps no
 * text or offsets of its own: every answer is worked out from the view's present stretch of text,
 * so an offset has meaning only against that stretch.
 */
#include "logs/LargeLogViewAccessible.h"

#include "logs/LargeLogView.h"

#include <algorithm>

namespace {

// Qt asks installed factories by class name; a null answer lets it go on to other factories or to
// a base class.
QAccessibleInterface *largeLogViewFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TLargeLogView")) {
        if (auto *view = qobject_cast<TLargeLogView *>(object))
            return new TLargeLogViewAccessible(view);
    }
    return nullptr;
}

} // namespace

void InstallLargeLogViewAccessibility()
{
    // A static local is initialised once, even with several threads, so repeated calls install
    // nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(largeLogViewFactory);
        return true;
    }();
    Q_UNUSED(installed)
}

TLargeLogViewAccessible::TLargeLogViewAccessible(TLargeLogView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
}

TLargeLogView *TLargeLogViewAccessible::view() const
{
    return static_cast<TLargeLogView *>(widget());
}

QAccessible::State TLargeLogViewAccessible::state() const
{
    // As a read-only text box.
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.editable = false;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString TLargeLogViewAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return view()->AccessibleText().Text();
    return QAccessibleWidget::text(type);
}

void *TLargeLogViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast moves the pointer to the second base class. Returned as void *, a plain `this`
    // would be read as the wrong base.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void TLargeLogViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0)
        return;
    // The part of the selection within the text told.
    const TLogTextWindow &text = view()->AccessibleText();
    const TLogPos caret = view()->CaretPos();
    const TLogPos anchor = view()->AnchorPos();
    *startOffset = text.OffsetOf(std::min(caret, anchor));
    *endOffset = text.OffsetOf(std::max(caret, anchor));
}

int TLargeLogViewAccessible::selectionCount() const
{
    int start = 0;
    int end = 0;
    selection(0, &start, &end);
    // Ends that fall on the same offset, as with a bare caret, count as no selection.
    return start < end ? 1 : 0;
}

void TLargeLogViewAccessible::addSelection(int startOffset, int endOffset)
{
    // One selection only, as in a text box: a new one takes the old one's place.
    setSelection(0, startOffset, endOffset);
}

void TLargeLogViewAccessible::removeSelection(int selectionIndex)
{
    // Collapsing the selection onto the caret removes it without moving the caret.
    if (selectionIndex == 0)
        view()->SetSelection(view()->CaretPos(), view()->CaretPos());
}

void TLargeLogViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const TLogTextWindow &text = view()->AccessibleText();
    // The start becomes the anchor and the end the caret, unsorted: offsets 9 and 4 leave the
    // caret at 4. selection() puts them in order when asked.
    const TLogPos anchor = text.PosAt(startOffset);
    const TLogPos caret = text.PosAt(endOffset);
    view()->SetSelection(anchor, caret);
}

int TLargeLogViewAccessible::cursorPosition() const
{
    const TLogTextWindow &text = view()->AccessibleText();
    const TLogPos caret = view()->CaretPos();
    // Asked before Holds, so that an empty text gives caret offset 0 and not -1.
    if (text.IsEmpty())
        return 0;
    return text.Holds(caret) ? text.OffsetOf(caret) : -1;
}

void TLargeLogViewAccessible::setCursorPosition(int position)
{
    const TLogPos caret = view()->AccessibleText().PosAt(position);
    view()->SetSelection(caret, caret);
}

QString TLargeLogViewAccessible::text(int startOffset, int endOffset) const
{
    const QString &text = view()->AccessibleText().Text();
    const int start = std::clamp(startOffset, 0, static_cast<int>(text.size()));
    // A negative end means the end of the text. Otherwise the end is kept at or after the start,
    // since mid() takes a negative length as "all the rest". With 100 characters, (90, 200) gives
    // the last 10 and (50, 20) gives nothing.
    const int end = endOffset < 0 ? static_cast<int>(text.size()) : std::clamp(endOffset, start, int(text.size()));
    return text.mid(start, end - start);
}

int TLargeLogViewAccessible::characterCount() const
{
    return static_cast<int>(view()->AccessibleText().Text().size());
}

QRect TLargeLogViewAccessible::characterRect(int offset) const
{
    const TLogTextWindow &text = view()->AccessibleText();
    // The offset just past the last character is accepted too, as the caret can stand there.
    if (offset < 0 || offset > text.Text().size())
        return {};
    const QRect rect = view()->CharacterRect(text.PosAt(offset));
    if (!rect.isValid())
        return {};
    return rect.translated(view()->viewport()->mapToGlobal(QPoint(0, 0)));
}

int TLargeLogViewAccessible::offsetAtPoint(const QPoint &point) const
{
    // Tools give screen coordinates, while the view's hit test works in those of its viewport.
    const QPoint inView = view()->viewport()->mapFromGlobal(point);
    if (!view()->viewport()->rect().contains(inView))
        return -1;
    const TLogTextWindow &text = view()->AccessibleText();
    const TLogPos pos = view()->PosAt(inView);
    return text.Holds(pos) ? text.OffsetOf(pos) : -1;
}

void TLargeLogViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const TLogTextWindow &text = view()->AccessibleText();
    // Both offsets are resolved before any scrolling, because the stretch they count in lies
    // around the view and may move with it. The start is shown last, so it wins when both ends do
    // not fit.
    const TLogPos end = text.PosAt(endIndex);
    const TLogPos start = text.PosAt(startIndex);
    view()->ShowPos(end);
    view()->ShowPos(start);
}

QString TLargeLogViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // No attributes told: the whole text is one run.
    Q_UNUSED(offset)
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}
