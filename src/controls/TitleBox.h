#pragma once
#include <QColor>
#include <QPalette>
#include <QWidget>

/// A colour that is either a fixed RGB value or a reference to a system colour resolved when drawn.
struct TColorRef
{
    QColor rgb;
    bool system = false;
    QPalette::ColorRole role = QPalette::Button;

    static TColorRef Rgb(const QColor &color) { return { color, false, QPalette::Button }; }
    static TColorRef System(QPalette::ColorRole r) { return { QColor(), true, r }; }
    QColor Resolve(const QPalette &palette) const { return system ? palette.color(QPalette::Active, role) : rgb; }
    /// True only for black given as an RGB value: a system colour is never the value 0.
    bool IsRgbBlack() const { return !system && rgb.rgb() == qRgb(0, 0, 0); }
};

/// A passive framed box with a coloured title strip. Decoration only: it takes no mouse input and no focus.
class TTitleBox : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QColor TextColor READ TextColor WRITE SetTextColor)
    Q_PROPERTY(QColor TitleColor READ TitleColor WRITE SetTitleColor)
    Q_PROPERTY(QColor BoxColorRgb READ BoxColorRgb WRITE SetBoxColorRgb)

public:
    explicit TTitleBox(QWidget *parent = nullptr);

    QString Caption() const { return m_caption; }
    /// Stores the caption and redraws the title strip only.
    void SetCaption(const QString &caption);
    TColorRef BoxColor() const { return m_boxColor; }
    /// Stores the fill and redraws the whole box.
    void SetBoxColor(const TColorRef &color);
    QColor BoxColorRgb() const { return m_boxColor.Resolve(palette()); }
    void SetBoxColorRgb(const QColor &color) { SetBoxColor(TColorRef::Rgb(color)); }
    QColor TextColor() const { return m_textColor; }
    void SetTextColor(const QColor &color);
    QColor TitleColor() const { return m_titleColor; }
    void SetTitleColor(const QColor &color);

    /// Height in pixels of the caption text in the box's font; the line under the strip lies on row h + 6.
    int CaptionHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void PaintBox(class QPainter &painter);
    void PaintTitle(class QPainter &painter);
    QRect titleStrip() const;

    QString m_caption { QStringLiteral("TitleBox") };
    TColorRef m_boxColor = TColorRef::System(QPalette::Button);
    QColor m_textColor { 255, 255, 255 };
    QColor m_titleColor { 0, 0, 255 };
};
