/*
 * Builds a modeless progress window with a status line, a bar, a percent label and a Cancel
 * button, plus ProgressAdapter, which carries the core's progress calls to it on the main thread.
 * Create disables the owner when it is enabled, counts the window with ForegroundRun and shows it
 * once the tray menu is gone; DestroyWindow undoes each of these steps. StepIt, SetPos and
 * CheckCancelButton pump pending events, so Cancel, Esc or the close box can raise m_cancel, which
 * the working loop reads and clears. Off the main thread, calls go through the app's dispatcher;
 * with no app they return the given cancel answer.
 */
#include "ProgressDlg.h"

#include "WaitBox.h"

#include "app/AppCore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include <climits>

// --- CProgressDlg ------------------------------------------------------------------

CProgressDlg::CProgressDlg(const QString &caption) : QDialog(nullptr)
{
    setObjectName(QStringLiteral("CProgressDlg"));
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Inventory Import In Process") : caption);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusText"));
    m_status->setTextFormat(Qt::PlainText);
    // Gives the status line a floor of about fifty average characters, so short texts do not leave
    // the window narrow.
    m_status->setMinimumWidth(m_status->fontMetrics().averageCharWidth() * 50);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setTextVisible(false);
    m_bar->setRange(m_lower, m_upper);
    m_bar->setValue(m_lower);

    m_percent = new QLabel(QStringLiteral(" 0 %"), this);
    m_percent->setObjectName(QStringLiteral("percentText"));
    m_percent->setTextFormat(Qt::PlainText);
    // Wide enough for "100%", so the bar does not shift as the percent text changes width.
    m_percent->setMinimumWidth(m_percent->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Enter must not cancel the run by way of the focused button.
    m_cancelButton->setAutoDefault(false);
    // Only raises the flag; the run stops when its loop next calls CheckCancelButton.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { m_cancel = true; });

    auto *barRow = new QHBoxLayout;
    barRow->addWidget(m_bar, 1);
    barRow->addWidget(m_percent);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_cancelButton);
    buttonRow->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addLayout(barRow);
    layout->addLayout(buttonRow);
    // The window takes its layout's size hint and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

CProgressDlg::~CProgressDlg()
{
    // Undoes Create if the window is still up: the owner is enabled again and the open-window
    // count goes back down.
    DestroyWindow();
}

QWidget *CProgressDlg::FindMainWindow()
{
    // Hidden too (in the tray): shown from there during the run, it must
    // take no input either.
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        if (qobject_cast<QMainWindow *>(w))
            return w;
    }
    return nullptr;
}

bool CProgressDlg::Create(QWidget *parent)
{
    if (m_created)
        return false;
    QWidget *owner = parent ? parent->window() : FindMainWindow();
    // parent->window() can be this dialog itself, which must not disable itself.
    if (owner == this)
        owner = nullptr;
    m_owner = owner;
    // Records whether this call disabled the owner, so DestroyWindow enables only what it
    // disabled; an owner that was already disabled stays disabled.
    m_ownerWasEnabled = false;
    if (owner && owner->isEnabled()) {
        owner->setEnabled(false);
        m_ownerWasEnabled = true;
    }
    // Not a child of the owner, which is disabled; stacked above it instead.
    winId();
    if (owner && owner->windowHandle() && windowHandle())
        windowHandle()->setTransientParent(owner->windowHandle());
    // An upper bound below the lower one gives an empty range at lower.
    m_bar->setRange(m_lower, qMax(m_lower, m_upper));
    m_bar->setValue(m_pos);
    m_created = true;
    ++ForegroundRun::OpenWindows();
    // Qt closes every popup as a window shows: the member may be choosing
    // Exit in the tray's menu. The run goes on meanwhile.
    CWaitBox::OnceTheTrayMenuIsGone(this, [this] {
        // DestroyWindow may already have run before the deferred show comes, so the window must
        // not appear then.
        if (m_created)
            show();
    });
    return true;
}

void CProgressDlg::DestroyWindow()
{
    // Makes the call idempotent: the destructor calls it again after an explicit DestroyWindow.
    if (!m_created)
        return;
    m_created = false;
    --ForegroundRun::OpenWindows();
    if (m_ownerWasEnabled && m_owner)
        m_owner->setEnabled(true);
    m_ownerWasEnabled = false;
    hide();
    ForegroundRun::Released();
}

void CProgressDlg::SetStatus(const QString &text)
{
    m_status->setText(text);
}

void CProgressDlg::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    m_bar->setRange(lower, qMax(lower, upper));
    // Keeps the position inside the new range: a position of 80 with a new range of 0..50 becomes
    // 50. The percent text is not refreshed until the next move.
    m_pos = qBound(lower, m_pos, qMax(lower, upper));
    m_bar->setValue(m_pos);
}

void CProgressDlg::SetStep(int step)
{
    m_step = step;
}

int CProgressDlg::StepIt()
{
    PumpMessages();
    const int previous = m_pos;
    const qint64 low = m_lower;
    const qint64 high = qMax(m_lower, m_upper);
    // 64 bits, so pos + step cannot overflow int near INT_MAX.
    qint64 next = qint64(m_pos) + m_step;
    // Past the end the bar starts over from the beginning.
    if (next > high)
        next = high > low ? low + (next - high - 1) % (high - low) + 1 : low;
    // A negative step stops at low rather than wrapping.
    if (next < low)
        next = low;
    m_pos = int(next);
    m_bar->setValue(m_pos);
    UpdatePercent();
    return previous;
}

int CProgressDlg::SetPos(int position)
{
    PumpMessages();
    const int previous = m_pos;
    m_pos = qBound(m_lower, position, qMax(m_lower, m_upper));
    m_bar->setValue(m_pos);
    UpdatePercent();
    return previous;
}

int CProgressDlg::OffsetPos(int delta)
{
    // Clamps the sum into int first; SetPos then clamps it into the bar's range.
    return SetPos(int(qBound<qint64>(qint64(INT_MIN), qint64(m_pos) + delta, qint64(INT_MAX))));
}

bool CProgressDlg::CheckCancelButton()
{
    // Pumps first so that a click still queued is counted by this call.
    PumpMessages();
    const bool cancel = m_cancel;
    m_cancel = false;
    return cancel;
}

QString CProgressDlg::FormatPercent(qint64 position, qint64 lower, qint64 upper)
{
    const qint64 range = upper - lower;
    // Integer division truncates: position 37 in 0..200 gives 18%.
    const qint64 percent = range == 0 ? 0 : (position - lower) * 100 / range;
    return QStringLiteral("%1%").arg(percent == 100 ? 100 : percent % 100);
}

QString CProgressDlg::PercentText() const
{
    return m_percent->text();
}

void CProgressDlg::UpdatePercent()
{
    const QString text = FormatPercent(m_pos, m_lower, m_upper);
    // Sets the text only when it changes, so steps within the same percent do not repaint the
    // label.
    if (m_percent->text() != text)
        m_percent->setText(text);
}

void CProgressDlg::PumpMessages()
{
    // Also delivers input and timers, so handlers elsewhere on this thread run inside the work
    // loop.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Enter leaves the window up.
void CProgressDlg::accept() {}

void CProgressDlg::reject()
{
    // Esc only asks for a stop; the window stays until DestroyWindow.
    m_cancel = true;
}

void CProgressDlg::closeEvent(QCloseEvent *event)
{
    m_cancel = true;
    // The close box leaves the window up as well; it only raises the cancel flag.
    event->ignore();
}

// --- ProgressAdapter -----------------------------------------------------------------

namespace {

bool OnMainThread()
{
    // With no application object, the call counts as being on the main thread and runs directly.
    return !qApp || QThread::currentThread() == qApp->thread();
}

template<class R, class F>
R RunOnMain(F fn, R cancelAnswer)
{
    if (OnMainThread())
        return fn();
    AppCore *app = theAppIfAny();
    // With no app there is no dispatcher, so the caller gets cancelAnswer.
    if (!app)
        return cancelAnswer;
    return app->Dispatcher().Call<R>(std::function<R()>(fn), cancelAnswer);
}

} // namespace

ProgressAdapter::ProgressAdapter() = default;

ProgressAdapter::~ProgressAdapter()
{
    // A worker must not delete a widget; the dialog is handed to its own thread's event loop to be
    // deleted. On the main thread, the unique_ptr deletes it directly.
    if (m_dlg && !OnMainThread())
        m_dlg.release()->deleteLater();
}

void ProgressAdapter::Create(const QString &caption)
{
    RunOnMain<int>(
        [&] {
            // Reuses an existing dialog and retitles it only for a non-empty caption.
            if (!m_dlg)
                m_dlg = std::make_unique<CProgressDlg>(caption);
            else if (!caption.isEmpty())
                m_dlg->setWindowTitle(caption);
            // Owner is the main window; a second Create on a window that is already up returns
            // false and is ignored.
            m_dlg->Create(nullptr);
            return 0;
        },
        0);
}

bool ProgressAdapter::IsCreated() const
{
    return RunOnMain<bool>([&] { return m_dlg && m_dlg->IsCreated(); }, false);
}

void ProgressAdapter::SetStatus(const QString &text)
{
    RunOnMain<int>([&] { return m_dlg ? (m_dlg->SetStatus(text), 0) : 0; }, 0);
}

void ProgressAdapter::SetRange(int lower, int upper)
{
    RunOnMain<int>([&] { return m_dlg ? (m_dlg->SetRange(lower, upper), 0) : 0; }, 0);
}

void ProgressAdapter::SetStep(int step)
{
    RunOnMain<int>([&] { return m_dlg ? (m_dlg->SetStep(step), 0) : 0; }, 0);
}

void ProgressAdapter::StepIt()
{
    // The adapter drops the previous position that StepIt returns.
    RunOnMain<int>([&] { return m_dlg ? m_dlg->StepIt() : 0; }, 0);
}

bool ProgressAdapter::CheckCancelButton()
{
    // A run whose window is gone (shut down) is told to stop.
    return RunOnMain<bool>([&] { return m_dlg ? m_dlg->CheckCancelButton() : false; }, true);
}
