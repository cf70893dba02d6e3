#include "ui/captionframe.h"

#include <qdrawutil.h>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

namespace {
constexpr int CaptionIndent = 6;
}

CaptionFrame::CaptionFrame(const QString &title, QWidget *parent) : QGroupBox(title, parent) {}

QRect CaptionFrame::captionRect() const
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    // Set in from the left corner, so that the border shows on both sides.
    return style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this).translated(CaptionIndent, 0);
}

QRect CaptionFrame::borderRect() const
{
    QRect border = rect();
    border.setTop(captionRect().center().y());
    return border;
}

void CaptionFrame::paintEvent(QPaintEvent *)
{
    // An etched line drawn here, from the palette: the styles' own group
    // frames start below the caption, whatever rectangle they are given.
    QStylePainter painter(this);
    qDrawShadeRect(&painter, borderRect(), palette(), true, 1, 0);

    // The caption over the border, on the window's background.
    const QRect caption = captionRect();
    painter.fillRect(caption.adjusted(-2, 0, 2, 0), palette().window());
    painter.drawItemText(caption, Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                         title(), QPalette::WindowText);
}
