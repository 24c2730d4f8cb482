#include "SplashWnd.h"

#include <QApplication>
#include <QScreen>
#include <QSplashScreen>
#include <QTimer>

namespace {

// The splash stands above every window; a box or dialog of the start-up (a
// server that cannot be reached, a sign-up sheet) would stand beneath it,
// unseen, with the focus. Any modal window that shows hides it.
class GivesWayToModals : public QObject
{
public:
    explicit GivesWayToModals(QSplashScreen *splash) : QObject(splash), m_splash(splash) { qApp->installEventFilter(this); }
    ~GivesWayToModals() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w != m_splash && w->isWindow() && w->isModal() && m_splash->isVisible())
                m_splash->hide();
        }
        return false;
    }

private:
    QSplashScreen *m_splash;
};

} // namespace

CSplashWnd::CSplashWnd() : m_picture(Picture()) {}

CSplashWnd::~CSplashWnd()
{
    HideSplash();
}

QPixmap CSplashWnd::Picture()
{
    // Made beforehand: drawing it here, its text above all, held the window
    // back. Kept as plain pixels (the resource compresses them), which read in
    // a fraction of a PNG's decoding.
    Q_INIT_RESOURCE(splash);
    return QPixmap(QStringLiteral(":/korvant/splash.ppm"));
}

int CSplashWnd::ShowSplash(int timeoutMs)
{
    if (!m_enabled || m_picture.isNull())
        return 0;
    if (!m_splash) {
        m_splash = std::make_unique<QSplashScreen>(m_picture, Qt::WindowStaysOnTopHint);
        m_splash->setObjectName(QStringLiteral("CSplashWnd"));
        // Owned by the splash: goes with it.
        new GivesWayToModals(m_splash.get());
    }
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_splash->move(screen->availableGeometry().center() - m_splash->rect().center());
    m_splash->show();
    m_splash->repaint();
    if (timeoutMs > 0) {
        QSplashScreen *splash = m_splash.get();
        QTimer::singleShot(timeoutMs, splash, [splash] { splash->hide(); });
    }
    return 1;
}

void CSplashWnd::HideSplash()
{
    if (!m_splash)
        return;
    m_splash->hide();
    m_splash.reset();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits("QMainWindow"))
            w->repaint();
    }
}

bool CSplashWnd::IsShown() const
{
    return m_splash && m_splash->isVisible();
}
