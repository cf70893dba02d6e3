#pragma once

// A group frame whose caption sits on its top border, as the window's layout
// was drawn for: the border runs at the caption's middle, so the controls that
// the layout puts just below the caption (Send Command, Clear Monitor) lie
// inside the frame instead of across its border.

#include <QGroupBox>

class CaptionFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit CaptionFrame(const QString &title, QWidget *parent = nullptr);

    // The border's rectangle and the caption's, in the frame's coordinates.
    QRect borderRect() const;
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
