#pragma once

// The main window on the screen it opens on: it never asks for more than
// the screen's available area (the desktop's panels and docks left out),
// whatever the scale factor. The window opens at the layout's size where
// that fits and smaller where it does not; the client area then scrolls
// (ScrollingClient), and growing the window gives the room back to the
// layout's controls as before. It is centred on the available area.

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QScrollArea;
class QWidget;

namespace ScreenFit {

// The most a window whose frame adds `frame` to its size may ask for in
// `available`: the wanted size, each side bounded by the area; a side cut
// short leaves the other side `scrollBar` wider (or taller) where the area
// has the room, for the bar that scrolls the cut side.
QSize FittedSize(const QSize &wanted, const QSize &available, const QSize &frame, int scrollBar = 0);

// Where a window of outer size `outer` stands centred in `available`; never
// above or left of it.
QPoint CentredIn(const QRect &available, const QSize &outer);

// Gives the window its minimum size (the layout's, bounded by the screen),
// its size (the one wanted, bounded so too) and its place in the middle of
// the available area of its screen. Before the window is shown the frame is
// not known yet; call it again once it is (ScreenFitter).
void FitToScreen(QWidget *window, const QSize &layoutSize, const QSize &wantedSize);

// Fits the window again once the window manager tells its frame, which it
// does after the window is shown, often a moment later: each new frame size
// in the first seconds after the window shows, unless it is maximized.
class ScreenFitter : public QObject {
    Q_OBJECT
public:
    // Belongs to the window; the functions give the sizes FitToScreen takes.
    ScreenFitter(QWidget *window, std::function<QSize()> layoutSize, std::function<QSize()> wantedSize);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    std::function<QSize()> m_layoutSize;
    std::function<QSize()> m_wantedSize;
    QSize m_frame;
    QElapsedTimer m_shown;
};

// A frameless scroll area that holds the client: the client keeps its
// layout's size as its minimum, and scrolls when the window is smaller.
QScrollArea *ScrollingClient(QWidget *client, QWidget *parent);

} // namespace ScreenFit
