#include "controls/HotLabel.h"

#include "platform/Cursors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

THotLabel::THotLabel(QWidget *parent)
    : QLabel(parent)
{
    // From here on the label keeps a font of its own and no longer follows its parent's.
    QFont linkFont(QStringLiteral("Arial"));
    linkFont.setPointSize(8);
    linkFont.setUnderline(true);
    setFont(linkFont);
    setFontColor(m_colorLink);
    if (text().isEmpty())
        setText(QStringLiteral("Hot Label"));
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    // Moves over the label recolour it even with no button held.
    setMouseTracking(true);
    applyCursor();
}

void THotLabel::SetUnderlineLink(bool underline)
{
    m_underlineLink = underline;
    QFont f = font();
    f.setUnderline(underline);
    setFont(f);
}

void THotLabel::SetAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    fitToCaption();
}

void THotLabel::setText(const QString &caption)
{
    QLabel::setText(caption);
    fitToCaption();
}

void THotLabel::fitToCaption()
{
    if (!m_autoSize)
        return;
    // Keep the left and top edges; width and height follow the caption.
    resize(fontMetrics().size(Qt::TextSingleLine, text()) + QSize(2 * margin(), 2 * margin()));
}

void THotLabel::setFontColor(const QColor &color)
{
    m_fontColor = color;
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::WindowText, color);
    p.setColor(QPalette::Inactive, QPalette::WindowText, color);
    setPalette(p);
}

void THotLabel::applyCursor()
{
    // A disabled label shows its parent's pointer.
    if (isEnabled())
        setCursor(ScreenCursor(crHandPoint));
    else
        unsetCursor();
}

void THotLabel::mousePressEvent(QMouseEvent *event)
{
    setFontColor(m_colorALink);
    if (event->button() == Qt::LeftButton)
        m_leftPressed = true;
    QLabel::mousePressEvent(event);
}

void THotLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    setFontColor(m_colorALink);
    if (event->button() == Qt::LeftButton)
        m_leftPressed = true;
    QLabel::mouseDoubleClickEvent(event);
}

void THotLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_fontColor != m_colorLink)
        setFontColor(m_colorLink);
    QLabel::mouseMoveEvent(event);
}

void THotLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = event->button() == Qt::LeftButton && m_leftPressed && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_leftPressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click) {
        setFontColor(m_colorLink);
        emit clicked();
    }
}

void THotLabel::enterEvent(QEnterEvent *event)
{
    applyCursor();
    QLabel::enterEvent(event);
}

void THotLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        m_leftPressed = false;
        applyCursor();
    } else if (event->type() == QEvent::FontChange) {
        fitToCaption();
    }
    QLabel::changeEvent(event);
}

void THotLabel::paintEvent(QPaintEvent *event)
{
    if (isEnabled()) {
        QLabel::paintEvent(event);
        return;
    }
    // The disabled look: the caption in the highlight colour one pixel right and down, and over it the
    // caption in the shadow colour at its own place.
    QPainter painter(this);
    painter.setFont(font());
    const QRect r = contentsRect();
    painter.setPen(palette().color(QPalette::Active, QPalette::Light));
    painter.drawText(r.translated(1, 1), static_cast<int>(alignment()), text());
    painter.setPen(palette().color(QPalette::Active, QPalette::Dark));
    painter.drawText(r, static_cast<int>(alignment()), text());
}
