/*
 * Shows menu prompts and status texts together with a permanent pane that paints the progress of
 * long work from a ProgressModel. The model holds text, range and position; the pane places a
 * QProgressBar and paints the text and percentage beside it. BeginProgress widens the pane and
 * shows the bar, Step and SetPos let the model decide between redraw and end, and EndProgress
 * resets the bar and narrows the pane. A request's outcome text starts a single-shot timer that
 * puts "Ready" back.
 */
#include "CProgStatusBar.h"

#include <QPainter>
#include <QProgressBar>
#include <QTimer>

ProgressPane::ProgressPane(ProgressModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_bar(new QProgressBar(this))
{
    m_bar->setObjectName(QStringLiteral("progress"));
    m_bar->setTextVisible(false);
    // The idle range; EndProgress restores the same 0..100 and value 0.
    m_bar->setRange(0, 100);
    m_bar->hide();
    setFixedWidth(CProgStatusBar::IdleWidth);
}

void ProgressPane::Redraw()
{
    if (!m_model.IsVisible()) {
        m_bar->hide();
        update();
        return;
    }
    // Only redraws with a visible model are counted.
    ++m_redraws;
    const QFontMetrics fm(font());
    const QRect r = ProgressModel::BarRect(rect(), fm.horizontalAdvance(m_model.Text()),
                                           fm.horizontalAdvance(QLatin1Char(' ')));
    // Setting the geometry only when it changed avoids a relayout on every step; paintEvent also
    // reads m_lastRect to place the percentage.
    if (r != m_lastRect) {
        m_bar->setGeometry(r);
        m_lastRect = r;
    }
    // QProgressBar repaints at once on a new value; a poll's steps are drawn
    // with the window's next paint instead (enabling updates asks for one).
    m_bar->setUpdatesEnabled(false);
    // The upper bound never drops below the lower: lower 5 and upper 0 give the range 5..5.
    m_bar->setRange(m_model.Lower(), std::max(m_model.Lower(), m_model.Upper()));
    m_bar->setValue(m_model.Position());
    m_bar->setUpdatesEnabled(true);
    m_bar->show();
    update();
}

void ProgressPane::paintEvent(QPaintEvent *)
{
    if (!m_model.IsVisible())
        return;
    QPainter p(this);
    const QFontMetrics fm(font());
    p.setPen(palette().windowText().color());
    p.drawText(rect(), int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), m_model.Text());
    // The percentage starts after the bar's rect, one space width further on.
    const QPoint at = ProgressModel::PercentAt(m_lastRect, fm.horizontalAdvance(QLatin1Char(' ')));
    p.drawText(QRect(at.x(), 0, width() - at.x(), height()), int(Qt::AlignLeft | Qt::AlignVCenter),
               QStringLiteral("%1%").arg(m_model.Percent()));
}

void ProgressPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_model.IsVisible())
        Redraw();
}

CProgStatusBar::CProgStatusBar(QWidget *parent)
    : QStatusBar(parent), m_pane(new ProgressPane(m_model, this)), m_settle(new QTimer(this))
{
    setObjectName(QStringLiteral("statusBar"));
    addPermanentWidget(m_pane);
    m_settle->setSingleShot(true);
    m_settle->setInterval(OutcomeMs);
    connect(m_settle, &QTimer::timeout, this, [this] { showMessage(QStringLiteral("Ready")); });
}

void CProgStatusBar::ShowStatus(const QString &text)
{
    showMessage(text);
    // Any other text stops a pending timer, so a newer status is not replaced by "Ready"
    // afterwards.
    if (text == u"Request complete" || text == u"Request error")
        m_settle->start();
    else
        m_settle->stop();
}

QProgressBar *CProgStatusBar::GetProgressCtrl() const
{
    return m_pane->Bar();
}

int CProgStatusBar::PaneWidth() const
{
    return m_pane->width();
}

void CProgStatusBar::BeginProgress(const QString &text)
{
    m_model.Begin(text);
    m_pane->setFixedWidth(RunningWidth);
    m_pane->Redraw();
}

void CProgStatusBar::SetRange(int lower, int upper)
{
    m_model.SetRange(lower, upper);
    // Before BeginProgress the range is only stored in the model.
    if (m_model.IsVisible())
        m_pane->Redraw();
}

void CProgStatusBar::StepProgress()
{
    Apply(m_model.Step());
}

void CProgStatusBar::SetProgressPos(int position)
{
    Apply(m_model.SetPos(position));
}

void CProgStatusBar::Apply(ProgressModel::Change change)
{
    // Any other change leaves the pane untouched.
    if (change == ProgressModel::Change::Ended)
        EndProgress();
    else if (change == ProgressModel::Change::Redraw)
        m_pane->Redraw();
}

void CProgStatusBar::EndProgress()
{
    m_model.End();
    // The bar returns to the idle range and value, so the next BeginProgress does not show the old
    // position.
    m_pane->Bar()->hide();
    m_pane->Bar()->setRange(0, 100);
    m_pane->Bar()->setValue(0);
    m_pane->setFixedWidth(IdleWidth);
    m_pane->update();
}
