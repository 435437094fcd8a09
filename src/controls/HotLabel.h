#pragma once
#include <QColor>
#include <QLabel>

/// A text label that looks and acts like a hyperlink and serves as a command button: blue and underlined at
/// rest, red while a mouse button is held on it, the hand cursor; `clicked` is the command.
class THotLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QColor ColorLink READ ColorLink WRITE SetColorLink)
    Q_PROPERTY(QColor ColorALink READ ColorALink WRITE SetColorALink)
    Q_PROPERTY(bool UnderlineLink READ UnderlineLink WRITE SetUnderlineLink)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

public:
    explicit THotLabel(QWidget *parent = nullptr);

    QColor ColorLink() const { return m_colorLink; }
    /// Stores the colour only; the caption takes it at the next mouse event that applies it.
    void SetColorLink(const QColor &color) { m_colorLink = color; }
    QColor ColorALink() const { return m_colorALink; }
    void SetColorALink(const QColor &color) { m_colorALink = color; }
    bool UnderlineLink() const { return m_underlineLink; }
    /// Adds or removes underline at once, leaving the other style flags as they are.
    void SetUnderlineLink(bool underline);
    /// When on (the default), the label sizes itself to its caption whenever the caption changes.
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool autoSize);

    /// The colour the caption is drawn in now.
    QColor FontColor() const { return m_fontColor; }
    /// Sets the caption (hides QLabel::setText so that forms built by uic size the label too).
    void setText(const QString &caption);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setFontColor(const QColor &color);
    void applyCursor();
    void fitToCaption();

    QColor m_colorLink { 0, 0, 255 };
    QColor m_colorALink { 255, 0, 0 };
    QColor m_fontColor { 0, 0, 255 };
    bool m_underlineLink = true;
    bool m_autoSize = true;
    bool m_leftPressed = false;
};
