#include "WaitBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplashScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

CWaitBox *CWaitBox::s_current = nullptr;

namespace {

// The widget an event goes to, if it is one. Not through QObject's own test:
// events also go to objects of classes whose type the sanitizers cannot see
// (the web view's scene items), and only a cast asks nothing of the object.
QWidget *AsWidget(QObject *target)
{
    return dynamic_cast<QWidget *>(target);
}

// Tells when the window it watches hides (a modal window closing).
class HideWatch : public QObject
{
public:
    explicit HideWatch(std::function<void()> hidden) : m_hidden(std::move(hidden)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_hidden();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_hidden;
};

} // namespace

CWaitBox::CWaitBox()
{
    s_current = this;
    SetWaitUi(this);
}

CWaitBox::~CWaitBox()
{
    if (s_current == this) {
        s_current = nullptr;
        SetWaitUi(nullptr);
    }
    if (m_installed)
        qApp->removeEventFilter(this);
    for (const auto &level : std::as_const(m_levels))
        delete level->box.data();
    for (const QPointer<QDialog> &box : std::as_const(m_goingDown))
        delete box.data();
}

QString CWaitBox::TextFor(const QString &operation)
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("login"), QStringLiteral("Logging in...")},
        {QStringLiteral("logout"), QStringLiteral("Logging out...")},
        {QStringLiteral("getQuery"), QStringLiteral("Getting the contact information...")},
        {QStringLiteral("getCarQuery"), QStringLiteral("Getting the contact information...")},
        {QStringLiteral("getOrder"), QStringLiteral("Getting the payment information...")},
        {QStringLiteral("removeDeal"), QStringLiteral("Removing the hot deal...")},
        {QStringLiteral("findProfiles"), QStringLiteral("Looking for the member...")},
        {QStringLiteral("getProfile"), QStringLiteral("Getting the member's profile...")},
        {QStringLiteral("getMainInfo"), QStringLiteral("Getting the account information...")},
        {QStringLiteral("getMetaInfo"), QStringLiteral("Synchronizing the parts data...")},
        {QStringLiteral("getCarMetaInfo"), QStringLiteral("Synchronizing the cars data...")},
        {QStringLiteral("getMarketPlaces"), QStringLiteral("Getting the marketplaces...")},
        {QStringLiteral("poll"), QStringLiteral("Synchronizing...")},
    };
    if (operation.contains(u' '))
        return operation;
    if (operation.startsWith(QLatin1String("new")) || operation.startsWith(QLatin1String("change")))
        return QStringLiteral("Sending... Waiting for the server's answer.");
    return texts.value(operation, QStringLiteral("Waiting for the server's answer..."));
}

QDialog *CWaitBox::CurrentBox()
{
    if (!s_current || s_current->m_levels.isEmpty())
        return nullptr;
    return s_current->m_levels.last()->box.data();
}

void CWaitBox::Begin(const QString &operation, std::function<void()> cancel)
{
    if (!m_installed) {
        qApp->installEventFilter(this);
        m_installed = true;
    }
    auto level = std::make_shared<Level>();
    // Windows open now are held back; modal ones the wait's work opens are not.
    for (QWidget *w : QApplication::topLevelWidgets())
        level->existing.insert(w);
    level->operation = operation;
    level->cancel = std::move(cancel);
    level->over = QApplication::activeModalWidget();
    if (!level->over)
        level->over = QApplication::activeWindow();
    level->timer = std::make_unique<QTimer>();
    level->timer->setSingleShot(true);
    Level *raw = level.get();
    connect(level->timer.get(), &QTimer::timeout, this, [this, raw] { ShowBox(*raw); });
    level->timer->start(BoxDelayMs);
    m_levels.append(level);
}

void CWaitBox::End()
{
    if (m_levels.isEmpty())
        return;
    const std::shared_ptr<Level> level = m_levels.takeLast();
    level->timer->stop();
    if (QDialog *box = level->box.data()) {
        box->disconnect(this);
        TakeDown(box, level->previous, true);
    }
    UninstallWhenIdle();
}

void CWaitBox::Over(int levelsAbove)
{
    const qsizetype at = m_levels.size() - 1 - levelsAbove;
    if (at < 0 || levelsAbove < 0)
        return;
    Level &level = *m_levels[at];
    level.isOver = true;
    level.timer->stop();
    // Nothing is awaited any more: a box left standing would stand over the
    // window the wait still waits for (Qt holds a modal window back while a
    // later one stands) and offer a Cancel of nothing.
    if (QDialog *box = level.box.data())
        TakeDown(box, level.previous, false);
}

bool CWaitBox::TrayMenuStands()
{
    QWidget *popup = QApplication::activePopupWidget();
    return popup && TakesInputAlways(popup);
}

void CWaitBox::OnceTheTrayMenuIsGone(QObject *context, std::function<void()> then)
{
    if (!TrayMenuStands()) {
        then();
        return;
    }
    QTimer::singleShot(100, context, [context, then = std::move(then)]() mutable {
        OnceTheTrayMenuIsGone(context, std::move(then));
    });
}

void CWaitBox::TakeDown(QDialog *box, QPointer<QWidget> previous, bool destroy)
{
    // The box has the activation, and the activation leaving it (to a window
    // or to nothing) closes every popup: while the member is in the tray's
    // menu, the box stays until the menu has gone, as it does not show then.
    if (destroy)
        m_goingDown.append(box);
    OnceTheTrayMenuIsGone(box, [this, box, previous, destroy] {
        if (destroy)
            m_goingDown.removeAll(box);
        // Without a window manager nobody gives the focus back. It goes to
        // the modal window still standing (a box the wait outlived, an outer
        // wait's), which holds every other window back, or else to the
        // window the box took it from.
        const bool handBack = destroy || box->isVisible();
        box->hide();
        if (destroy)
            box->deleteLater();
        if (!handBack)
            return;
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->activateWindow();
        else if (previous && previous->isVisible())
            previous->activateWindow();
    });
}

bool CWaitBox::ModalWindowStands()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    if (modal != m_watchedModal) {
        if (!m_modalWatch) {
            // Asked again once the loop has run: the window list is up to date then.
            m_modalWatch = std::make_unique<HideWatch>([this] { QTimer::singleShot(0, this, [this] { WatchModal(); }); });
        }
        if (m_watchedModal)
            m_watchedModal->removeEventFilter(m_modalWatch.get());
        m_watchedModal = modal;
        modal->installEventFilter(m_modalWatch.get());
        connect(modal, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { WatchModal(); }); });
    }
    return true;
}

void CWaitBox::WatchModal()
{
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
        ModalWindowStands();
        return;
    }
    if (m_watchedModal && m_modalWatch)
        m_watchedModal->removeEventFilter(m_modalWatch.get());
    m_watchedModal = nullptr;
    ReleaseHeldCalls();
}

void CWaitBox::UninstallWhenIdle()
{
    if (m_installed && m_levels.isEmpty() && !m_heldButtons && m_heldKeys.isEmpty()) {
        qApp->removeEventFilter(this);
        m_installed = false;
    }
}

void CWaitBox::ShowBox(Level &level)
{
    // The member is in the tray's menu (Exit, perhaps): a box shown now would
    // take the activation and close it. It shows once the menu has gone.
    if (TrayMenuStands()) {
        level.timer->start(100);
        return;
    }
    // The start-up picture stands above ordinary windows: the box must not
    // hide behind it.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QSplashScreen *>(w) && w->isVisible())
            w->hide();
    level.previous = QApplication::activeWindow();
    auto *box = new QDialog;
    box->setObjectName(QStringLiteral("waitBox"));
    box->setWindowTitle(QStringLiteral("Korvant"));
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(box);
    auto *text = new QLabel(TextFor(level.operation), box);
    text->setObjectName(QStringLiteral("waitText"));
    layout->addWidget(text);
    level.box = box;
    level.text = text;
    if (level.cancel) {
        auto *button = new QPushButton(QStringLiteral("Cancel"), box);
        button->setObjectName(QStringLiteral("cancelWaitButton"));
        // No default button: an Enter meant for the window the member just
        // used (a Send) must not cancel what it started. Escape cancels.
        button->setAutoDefault(false);
        button->setDefault(false);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        level.button = button;
        Level *raw = &level;
        const auto stop = [raw] {
            if (raw->button && !raw->button->isEnabled())
                return;
            if (raw->cancel)
                raw->cancel();
            if (raw->text)
                raw->text->setText(QStringLiteral("Cancelling..."));
            if (raw->button)
                raw->button->setEnabled(false);
        };
        connect(button, &QPushButton::clicked, this, stop);
        // Escape and the window's close button cancel too; the box stays
        // until the wait has ended.
        connect(box, &QDialog::rejected, this, [raw, stop] {
            stop();
            if (raw->box)
                raw->box->show();
        });
    }
    if (QWidget *over = level.over.data(); over && over->isVisible()) {
        box->winId();
        if (QWindow *window = box->windowHandle())
            window->setTransientParent(over->window()->windowHandle());
    }
    box->show();
    box->raise();
    box->activateWindow();
}

void CWaitBox::CloseOwnWindows()
{
    if (m_levels.isEmpty())
        return;
    const QSet<QWidget *> own = m_levels.last()->own;
    for (QWidget *w : own) {
        // Closed ones may be gone: only a window still open is touched.
        if (!QApplication::topLevelWidgets().contains(w) || !w->isVisible() || !w->isModal())
            continue;
        CloseAsCancel(w);
    }
}

void CWaitBox::CloseAsCancel(QWidget *window)
{
    static const char *const closing = "korvantClosingAsCancel";
    if (!window || window->property(closing).toBool())
        return;
    const QPointer<QWidget> guard(window);
    window->setProperty(closing, true);
    if (auto *dialog = qobject_cast<QDialog *>(window)) {
        dialog->reject();
        // A box without an escape button ignores reject: it still ends.
        if (guard && guard->isVisible())
            dialog->done(QDialog::Rejected);
    } else {
        window->close();
    }
    if (guard)
        guard->setProperty(closing, QVariant());
}

namespace {
const char *const TakesInputAlwaysMark = "korvantTakesInputAlways";
}

void CWaitBox::LetTakeInputAlways(QWidget *window)
{
    window->setProperty(TakesInputAlwaysMark, true);
}

bool CWaitBox::TakesInputAlways(const QWidget *window)
{
    // The tray's icon window is Qt's own, made anew whenever the desktop's
    // tray comes (back): known by its class at each event, never by a mark
    // left on one of its instances.
    return window->property(TakesInputAlwaysMark).toBool() ||
           qstrcmp(window->metaObject()->className(), "QSystemTrayIconSys") == 0;
}

bool CWaitBox::TakesInput(QWidget *widget) const
{
    if (m_levels.isEmpty())
        return true;
    const Level &level = *m_levels.last();
    for (QWidget *w = widget ? widget->window() : nullptr; w;) {
        if (TakesInputAlways(w))
            return true;
        if (w == level.box.data() || ((level.own.contains(w) || level.isOver) && w->isModal()))
            return true;
        // A menu or list a window opened belongs to that window.
        const Qt::WindowType type = w->windowType();
        if ((type == Qt::Popup || type == Qt::ToolTip) && w->parentWidget())
            w = w->parentWidget()->window();
        else
            break;
    }
    return false;
}

bool CWaitBox::Blocks(QObject *target, QEvent *event) const
{
    switch (event->type()) {
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride: {
        QWidget *focus = QApplication::focusWidget();
        return !TakesInput(focus ? focus : QApplication::activeWindow());
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return AsWidget(target) && !TakesInput(AsWidget(target));
    case QEvent::Close:
        // The member closing a window (the window manager's button); the
        // program's own closes (shutdown) go through.
        return event->spontaneous() && AsWidget(target) && !TakesInput(AsWidget(target));
    default:
        return false;
    }
}

bool CWaitBox::DropsRelease(QObject *target, QEvent *event)
{
    if (!m_heldButtons && m_heldKeys.isEmpty())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonRelease: {
        if (!AsWidget(target))
            return false;
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (!(m_heldButtons & button))
            return false;
        m_heldButtons &= ~button;
        return true;
    }
    case QEvent::KeyRelease: {
        if (!AsWidget(target))
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat())
            return m_heldKeys.contains(key->key());
        return m_heldKeys.remove(key->key());
    }
    default:
        return false;
    }
}

bool CWaitBox::eventFilter(QObject *watched, QEvent *event)
{
    // A window shown while the wait's own work asks the member is its own.
    if (event->type() == QEvent::Show && !m_levels.isEmpty() && IsServingWaitWork()) {
        if (QWidget *w = AsWidget(watched); w && w->isWindow())
            m_levels.last()->own.insert(w);
    }
    if (DropsRelease(watched, event)) {
        event->ignore();
        UninstallWhenIdle();
        return true;
    }
    if (m_levels.isEmpty())
        return false;
    if (!Blocks(watched, event))
        return false;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick ||
        event->type() == QEvent::NonClientAreaMouseButtonPress ||
        event->type() == QEvent::NonClientAreaMouseButtonDblClick)
        m_heldButtons |= static_cast<QMouseEvent *>(event)->button();
    else if (event->type() == QEvent::KeyPress)
        m_heldKeys.insert(static_cast<QKeyEvent *>(event)->key());
    event->ignore();
    return true;
}
