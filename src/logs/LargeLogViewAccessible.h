#pragma once
#include <QAccessibleWidget>

class TLargeLogView;

/// Lets assistive tools (screen readers) read the large log view as they read the text box it stands in for: a
/// read-only text of many lines with a caret and a selection, through the text interface. A log of any size is
/// never told whole: the text told is the stretch around the view (TLargeLogView::AccessibleText), and its offsets
/// count from the first piece of the stretch. Installed once, before the first view is made.
void InstallLargeLogViewAccessibility();

class TLargeLogViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit TLargeLogViewAccessible(TLargeLogView *view);

    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    /// The caret's offset, or -1 while the caret lies far from the view (scrolled away from it).
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    TLargeLogView *view() const;
};
