#include "support/FormPosition.h"

#include "platform/FileSystem.h"
#include "platform/StringList.h"
#include "support/FormBounds.h"
#include "support/IntParse.h"
#include "support/OnScreen.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <climits>

namespace {

// What scaling has added to the window's size this run; saving takes it off again.
constexpr const char *ScaleGrowthProperty = "_zembrix_scaleGrowth";
// The frame's share of the outer size, fixed at the first load or save of the run. Some window systems
// tell the frame only once the window is on screen; using one value for the whole run keeps what is
// saved consistent with what was loaded, so the window does not creep by a title bar each run.
constexpr const char *FrameExtentProperty = "_zembrix_frameExtent";

int g_screenWidthForTesting = 0;

QSize storedSize(const QWidget *window, const char *name)
{
    const QVariant value = window->property(name);
    return value.isValid() ? value.toSize() : QSize(0, 0);
}

QSize frameExtent(QWidget *window)
{
    const QVariant recorded = window->property(FrameExtentProperty);
    if (recorded.isValid())
        return recorded.toSize();
    // The frame is known only for a window that exists on the platform's side.
    if (window->isWindow() && !window->testAttribute(Qt::WA_WState_Created))
        window->winId();
    const QSize extent = window->frameGeometry().size() - window->geometry().size();
    window->setProperty(FrameExtentProperty, extent);
    return extent;
}

// The largest outer size a stored value may give: all screens together. A window larger than that cannot
// be used, and a hand-edited huge number would otherwise ask the window system for a window (and a
// backing store) of millions of pixels a side.
QSize desktopSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->virtualGeometry().size() : QSize();
    return size.isEmpty() ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : size;
}

QWidget *clientArea(QWidget *window)
{
    if (const auto *mainWindow = qobject_cast<QMainWindow *>(window); mainWindow && mainWindow->centralWidget())
        return mainWindow->centralWidget();
    return window;
}

QSize clientSize(QWidget *window)
{
    QWidget *client = clientArea(window);
    if (client != window) {
        // A hidden window places its central widget only when shown; bring it up to date first.
        if (QLayout *layout = window->layout()) {
            layout->invalidate();
            layout->activate();
        }
    }
    return client->size();
}

int clampCoordinate(int value)
{
    // Far beyond any screen, yet small enough that the window system's edge arithmetic cannot overflow.
    return std::clamp(value, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

/// Gives `widget` the size `size`, also when it has a fixed size (then the fixed size is what changes).
void setWidgetSize(QWidget *widget, QSize size)
{
    size = size.expandedTo(QSize(0, 0)).boundedTo(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    if (widget->minimumWidth() == widget->maximumWidth())
        widget->setFixedWidth(size.width());
    if (widget->minimumHeight() == widget->maximumHeight())
        widget->setFixedHeight(size.height());
    widget->resize(size);
}

void setWidgetGeometry(QWidget *widget, const QRect &rect)
{
    setWidgetSize(widget, rect.size());
    widget->move(rect.topLeft());
}

void setClientSize(QWidget *window, QSize target)
{
    QWidget *client = clientArea(window);
    if (client == window) {
        setWidgetSize(window, target);
        return;
    }
    // A client area of fixed size (a window that cannot be resized) carries the size itself.
    if (client->minimumSize() == client->maximumSize())
        setWidgetSize(client, target);
    setWidgetSize(window, window->size() + (target - clientSize(window)));
}

void moveWindow(QWidget *window, QPoint position)
{
    position = QPoint(clampCoordinate(position.x()), clampCoordinate(position.y()));
    if (window->pos() != position)
        window->move(position);
}

/// The screens' areas that windows may use (without panels and docks), the primary screen's first.
QList<QRect> availableAreas()
{
    QList<QRect> areas;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        areas.append(primary->availableGeometry());
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (screen != QGuiApplication::primaryScreen())
            areas.append(screen->availableGeometry());
    }
    return areas;
}

/// The height of the window's title bar: the frame's top edge once known, otherwise the style's guess.
int titleBarHeight(const QWidget *window)
{
    if (FrameKnown(window))
        return window->windowHandle()->frameMargins().top();
    return window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
}

QFont scaledFont(QFont font, int numerator, int denominator)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, MulDiv(font.pixelSize(), numerator, denominator)));
    else if (font.pointSizeF() > 0)
        font.setPointSize(std::max(1, qRound(font.pointSizeF() * numerator / denominator)));
    return font;
}

/// True when the parent places the widget itself: a layout, or a compound widget's own parts (the
/// viewport and scroll bars of a list, the editor of a spin or combo box, the tab bar of a tab widget).
/// Such a widget follows its parent's new size; scaling it as well would scale it twice.
bool placedByParent(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    if (!parent)
        return true;
    if (parent->layout() && parent->layout()->indexOf(widget) >= 0)
        return true;
    return qobject_cast<const QAbstractScrollArea *>(parent) || qobject_cast<const QComboBox *>(parent)
        || qobject_cast<const QAbstractSpinBox *>(parent) || qobject_cast<const QTabWidget *>(parent);
}

struct TScaledWidget
{
    QWidget *widget;
    QRect geometry;
    bool place;
    bool ownFont;
    QFont font;
};

void collectWidgets(QWidget *parent, QList<TScaledWidget> &out)
{
    const QList<QWidget *> children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child->isWindow()) // a dialog or popup parented to the window is not part of its layout
            continue;
        out.append(
            { child, child->geometry(), !placedByParent(child), child->testAttribute(Qt::WA_SetFont), child->font() });
        collectWidgets(child, out);
    }
}

} // namespace

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    qint64 product = qint64(number) * numerator;
    qint64 divisor = denominator;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    const qint64 half = divisor / 2;
    const qint64 result = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
    if (result > INT_MAX || result < INT_MIN)
        return -1;
    return static_cast<int>(result);
}

int PrimaryScreenWidth()
{
    if (g_screenWidthForTesting > 0)
        return g_screenWidthForTesting;
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

void SetPrimaryScreenWidthForTesting(int width)
{
    g_screenWidthForTesting = std::max(0, width);
}

void ScaleForm(QWidget *window, int numerator, int denominator)
{
    if (!window || numerator <= 0 || denominator <= 0)
        return;
    const auto scale = [numerator, denominator](int value) { return MulDiv(value, numerator, denominator); };
    const QPoint origin = window->pos();
    const QSize sizeBefore = window->size();
    const QSize clientBefore = clientSize(window);

    // Everything is read before anything changes: a parent's new font or size must not leak into the
    // values its children are scaled from.
    QList<TScaledWidget> widgets;
    collectWidgets(clientArea(window), widgets);

    for (const TScaledWidget &item : widgets) {
        if (!item.place)
            continue;
        // Edges, not sizes, are scaled, so that widgets that touched still touch.
        const QRect &r = item.geometry;
        const int left = scale(r.x());
        const int top = scale(r.y());
        const int right = scale(r.x() + r.width());
        const int bottom = scale(r.y() + r.height());
        setWidgetGeometry(item.widget, QRect(left, top, right - left, bottom - top));
    }
    for (const TScaledWidget &item : widgets) {
        if (item.ownFont)
            item.widget->setFont(scaledFont(item.font, numerator, denominator));
    }

    const QSize clientTarget(scale(clientBefore.width()), scale(clientBefore.height()));
    setClientSize(window, clientTarget);
    window->setFont(scaledFont(window->font(), numerator, denominator));
    // The menu bar takes the window's font and may have grown with it; the client area keeps its size.
    setClientSize(window, clientTarget);
    moveWindow(window, origin);

    window->setProperty(ScaleGrowthProperty, storedSize(window, ScaleGrowthProperty) + (window->size() - sizeBefore));
}

void LoadFormPosition(QWidget *window, const QString &path, const QString &prefix)
{
    if (!window || prefix.isEmpty() || !FileExists(path))
        return;
    TStringList lines;
    lines.LoadFromFile(path);
    if (lines.Count() == 0)
        return;

    const QSize frame = frameExtent(window);
    const QSize desktop = desktopSize();
    QSize growth = storedSize(window, ScaleGrowthProperty);

    // A bound read from the file is an unscaled one, so whatever scaling added to it before is void.
    const TFormBounds bounds = ReadFormBounds(lines, prefix);
    if (const auto height = bounds.height) {
        setWidgetSize(window, QSize(window->width(), std::clamp(*height, 0, desktop.height()) - frame.height()));
        growth.setHeight(0);
    }
    if (const auto left = bounds.left)
        moveWindow(window, QPoint(*left, window->pos().y()));
    if (const auto top = bounds.top)
        moveWindow(window, QPoint(window->pos().x(), *top));
    if (const auto width = bounds.width) {
        setWidgetSize(window, QSize(std::clamp(*width, 0, desktop.width()) - frame.width(), window->height()));
        growth.setWidth(0);
    }
    window->setProperty(ScaleGrowthProperty, growth);

    const int screenWidth = PrimaryScreenWidth();
    if (screenWidth > 800)
        ScaleForm(window, screenWidth, 800);
    PassPositionAsFrame(window);
}

void BringWithinReach(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    const QPoint stored = window->pos();
    const QRect outer(stored, window->size() + frameExtent(window));
    moveWindow(window, ReachableFramePosition(outer, titleBarHeight(window), availableAreas()));
    PassPositionAsFrame(window);
    if (FrameKnown(window))
        return;
    // Until the window is framed, its frame's size and title bar can only be guessed: the stored place is judged
    // again with the real frame, and the frame's top-left corner put exactly there.
    SettleFrame(window, [window, stored] {
        const QRect framed(stored, OuterSize(window));
        return ReachableFramePosition(framed, window->windowHandle()->frameMargins().top(), availableAreas());
    });
}

void SaveFormPosition(QWidget *window, const QString &path, const QString &prefix)
{
    if (!window || prefix.isEmpty() || !FileExists(path))
        return;
    TStringList lines;
    lines.LoadFromFile(path);
    static const char *const words[] = { "Height", "Left", "Top", "Width" };
    for (const char *word : words) {
        const int index = lines.IndexOfName(prefix + QLatin1String(word));
        if (index >= 0)
            lines.Delete(index);
    }

    const QSize outer = window->size() - storedSize(window, ScaleGrowthProperty) + frameExtent(window);
    const QPoint position = window->pos();
    lines.Add(prefix + QStringLiteral("Height=") + QString::number(outer.height()));
    lines.Add(prefix + QStringLiteral("Left=") + QString::number(position.x()));
    lines.Add(prefix + QStringLiteral("Top=") + QString::number(position.y()));
    lines.Add(prefix + QStringLiteral("Width=") + QString::number(outer.width()));
    lines.Sort();
    lines.SaveToFile(path);
}
