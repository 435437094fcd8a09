#include "controls/TitleBox.h"

#include <QPainter>

TTitleBox::TTitleBox(QWidget *parent)
    : QWidget(parent)
{
    resize(120, 120);
    // Decoration only: presses, moves and clicks go to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The box's font is its parent's font at this moment, made bold, and from now on its own.
    QFont f = parent ? parent->font() : font();
    f.setBold(true);
    setFont(f);
}

void TTitleBox::SetCaption(const QString &caption)
{
    m_caption = caption;
    update(titleStrip());
}

void TTitleBox::SetBoxColor(const TColorRef &color)
{
    m_boxColor = color;
    update();
}

void TTitleBox::SetTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void TTitleBox::SetTitleColor(const QColor &color)
{
    m_titleColor = color;
    update();
}

int TTitleBox::CaptionHeight() const
{
    return QFontMetrics(font()).height();
}

QRect TTitleBox::titleStrip() const
{
    // Rows 1 to h + 5, inside the frame: the strip stops at the row above the line.
    return QRect(1, 1, width() - 2, CaptionHeight() + 5);
}

void TTitleBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintBox(painter);
    PaintTitle(painter);
}

void TTitleBox::PaintBox(QPainter &painter)
{
    const int w = width();
    const int h = height();
    painter.fillRect(0, 0, w, h, m_boxColor.Resolve(palette()));
    const QColor frame = m_boxColor.IsRgbBlack() ? QColor(255, 255, 255) : QColor(0, 0, 0);
    // Whole-pixel rectangles: fillRect covers exactly the pixels named, with no antialiasing.
    painter.fillRect(0, 0, w, 1, frame);
    painter.fillRect(0, h - 1, w, 1, frame);
    painter.fillRect(0, 0, 1, h, frame);
    painter.fillRect(w - 1, 0, 1, h, frame);
    painter.fillRect(1, CaptionHeight() + 6, w - 2, 1, frame);
}

void TTitleBox::PaintTitle(QPainter &painter)
{
    painter.setFont(font());
    painter.fillRect(titleStrip(), m_titleColor);
    const QFontMetrics metrics(font());
    const int x = (width() - metrics.horizontalAdvance(m_caption)) / 2;
    painter.setPen(m_textColor);
    painter.drawText(x, 3 + metrics.ascent(), m_caption);
}
