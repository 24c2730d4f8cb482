#include "SplashWnd.h"

#include <QApplication>
#include <QResource>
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
    // back. Stored as plain, uncompressed pixels and read in place: no image
    // reader (which loads every image plugin to ask it first), no inflating,
    // one pass into the window's pixel format.
    Q_INIT_RESOURCE(splash);
    const QString path = QStringLiteral(":/korvant/splash.ppm");
    const QResource resource(path);
    if (resource.compressionAlgorithm() == QResource::NoCompression) {
        QImage image = FromPlainPixels(resource.data(), resource.size());
        if (!image.isNull())
            return QPixmap::fromImage(std::move(image));
    }
    return QPixmap(path);
}

QImage CSplashWnd::FromPlainPixels(const uchar *data, qsizetype size)
{
    // The header: "P6", width, height and the largest sample, each after
    // blanks, then one blank before the pixels.
    qsizetype at = 0;
    const auto blank = [&](qsizetype i) { return i < size && (data[i] == ' ' || data[i] == '\n' || data[i] == '\r' || data[i] == '\t'); };
    const auto number = [&]() -> qint64 {
        while (blank(at))
            ++at;
        qint64 value = -1;
        for (int digits = 0; at < size && data[at] >= '0' && data[at] <= '9' && digits < 7; ++at, ++digits)
            value = (value < 0 ? 0 : value * 10) + (data[at] - '0');
        return value;
    };
    if (size < 2 || data[0] != 'P' || data[1] != '6')
        return QImage();
    at = 2;
    const qint64 width = number(), height = number(), largest = number();
    if (width <= 0 || height <= 0 || largest != 255 || !blank(at))
        return QImage();
    ++at;
    if (size - at < width * height * 3)
        return QImage();
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    const uchar *from = data + at;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, from += 3)
            line[x] = qRgb(from[0], from[1], from[2]);
    }
    return image;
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
