/*
 * Implements the splitter bar. A press records the bar's centre, each move clamps the pointer's
 * position in the parent to the range and moves a separate drag-line widget there, and the release
 * hides the line, recentres the bar on the last position and emits moved with the distance
 * travelled. The drag line is a child of the parent rather than of the bar, so it can be drawn
 * across the dialog's other controls.
 */
#include "CSplitterControl.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Two thin lines a pixel either side of the drag position, across the
// bar's length, drawn over the dialog's controls.
class SplitterDragLine : public QWidget
{
public:
    SplitterDragLine(bool vertical, QWidget *parent) : QWidget(parent), m_vertical(vertical)
    {
        setObjectName(QStringLiteral("splitterDragLine"));
        // Mouse events pass through the line to whatever lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QColor(200, 200, 200));
        const QRect r = rect();
        if (m_vertical) {
            p.drawLine(r.left(), r.top(), r.left(), r.bottom());
            p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        } else {
            p.drawLine(r.left(), r.top(), r.right(), r.top());
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        }
    }

private:
    bool m_vertical;
};

} // namespace

CSplitterControl::CSplitterControl(const QRect &rect, QWidget *parent)
    : QWidget(parent), m_orientation(rect.width() < rect.height() ? Vertical : Horizontal)
{
    QRect r = rect;
    if (m_orientation == Vertical)
        r.setWidth(5);
    else
        r.setHeight(5);
    setGeometry(r);
    setCursor(m_orientation == Vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    // Zero limits on both sides: until the dialog calls SetRange, the bar cannot be dragged away
    // from its centre.
    SetRange(0, 0, -1);
    if (parent)
        m_line = new SplitterDragLine(m_orientation == Vertical, parent);
}

void CSplitterControl::PlaceDragLine()
{
    if (!m_line)
        return;
    const QRect g = geometry();
    if (m_orientation == Vertical)
        m_line->setGeometry(m_position - 1, g.top(), 3, g.height());
    else
        m_line->setGeometry(g.left(), m_position - 1, g.width(), 3);
    // Raised on each placement so that siblings created after it do not cover it.
    m_line->raise();
    m_line->show();
}

int CSplitterControl::Centre() const
{
    const QRect g = geometry();
    return m_orientation == Vertical ? g.left() + g.width() / 2 : g.top() + g.height() / 2;
}

void CSplitterControl::SetRange(int below, int above, int position)
{
    if (position < 0)
        position = Centre();
    m_lower = position - below;
    m_upper = position + above;
}

int CSplitterControl::Clamp(int value) const
{
    // An upper limit below the lower one collapses the range to the lower limit; for example,
    // lower 120 and upper 80 give 120 for any value.
    return std::clamp(value, m_lower, std::max(m_lower, m_upper));
}

void CSplitterControl::ChangeHeight(QWidget *window, int delta, Alignment alignment)
{
    if (!window)
        return;
    QRect g = window->geometry();
    // AlignTop keeps the top edge and moves the bottom by delta; AlignBottom keeps the bottom and
    // moves the top; any other value leaves the geometry unchanged.
    if (alignment == AlignTop)
        g.setBottom(g.bottom() + delta);
    else if (alignment == AlignBottom)
        g.setTop(g.top() + delta);
    window->setGeometry(g);
}

void CSplitterControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.setPen(palette().light().color());
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().dark().color());
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(QColor(200, 200, 200));
    p.setBrush(QColor(200, 220, 220));
    p.drawRect(r.adjusted(1, 1, -2, -2));
}

void CSplitterControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    // The drag starts at the centre, not at the pressed pixel, so a press and release without
    // movement reports a delta of zero.
    m_start = m_position = Centre();
    PlaceDragLine();
}

void CSplitterControl::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPoint inParent = mapToParent(event->position().toPoint());
    m_position = Clamp(m_orientation == Vertical ? inParent.x() : inParent.y());
    PlaceDragLine();
}

void CSplitterControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (m_line)
        m_line->hide();
    QRect g = geometry();
    if (m_orientation == Vertical)
        g.moveLeft(m_position - g.width() / 2);
    else
        g.moveTop(m_position - g.height() / 2);
    setGeometry(g);
    // Positive when the bar moved right or down.
    emit moved(m_position - m_start);
}
