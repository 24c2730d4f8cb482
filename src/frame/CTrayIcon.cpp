#include "CTrayIcon.h"

#include "dialogs/WaitBox.h"

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdint>

// A tray of the older protocol embeds the icon as a small window of ours,
// which a modal box blocks as it blocks every other window: its clicks would
// never reach Qt's handler, and a box that shows between a press and its
// handling would swallow it. Every click on it is taken from the X server's
// events here instead, whatever stands, so the menu (a pop-up, which no box
// blocks) opens and Exit and Activate stay reachable at every moment.
class CTrayIcon::BlockedClicks : public QAbstractNativeEventFilter
{
public:
    explicit BlockedClicks(CTrayIcon &tray) : m_tray(tray) {}

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t" || !m_tray.m_icon)
            return false;
        // An XInput 2 device event as on the wire: Qt takes the pointer's
        // buttons through XInput 2.
        struct DeviceEvent
        {
            std::uint8_t responseType, extension;
            std::uint16_t sequence;
            std::uint32_t length;
            std::uint16_t eventType, deviceId;
            std::uint32_t time, detail, root, event, child, fullSequence;
            std::int32_t rootX, rootY;  // 16.16 fixed point
        };
        constexpr std::uint8_t GenericEvent = 35;
        constexpr std::uint16_t ButtonPress = 4;
        const auto *e = static_cast<const DeviceEvent *>(message);
        if ((e->responseType & 0x7f) != GenericEvent || e->eventType != ButtonPress)
            return false;
        const QWidget *icon = m_tray.IconWindow();
        if (!icon || WId(e->event) != icon->winId())
            return false;
        if (e->detail == 3) {
            if (!m_tray.m_menu->isVisible())
                m_tray.m_menu->popup(QPoint(e->rootX >> 16, e->rootY >> 16));
        } else if (e->detail == 1) {
            QMetaObject::invokeMethod(&m_tray, &CTrayIcon::activateRequested, Qt::QueuedConnection);
        }
        return true;
    }

private:
    CTrayIcon &m_tray;
};

CTrayIcon::CTrayIcon(Probe available, QObject *parent)
    : QObject(parent), m_available(std::move(available)), m_menu(std::make_unique<QMenu>())
{
    if (!m_available)
        m_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    m_menu->setObjectName(QStringLiteral("TrayMenu"));
    const auto add = [this](const QString &text, int command) {
        QAction *a = m_menu->addAction(text);
        a->setData(command);
        a->setObjectName(QStringLiteral("tray%1").arg(command));
        return a;
    };
    QAction *activate = add(QStringLiteral("Activate"), Activate);
    add(QStringLiteral("Synchronize"), Synchronize);
    m_menu->addSeparator();
    add(QStringLiteral("Exit"), Exit);
    connect(activate, &QAction::triggered, this, &CTrayIcon::activateRequested);
    CWaitBox::LetTakeInputAlways(m_menu.get());
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_blockedClicks = std::make_unique<BlockedClicks>(*this);
        qApp->installNativeEventFilter(m_blockedClicks.get());
    }
}

CTrayIcon::~CTrayIcon()
{
    if (m_blockedClicks)
        qApp->removeNativeEventFilter(m_blockedClicks.get());
    Remove();
}

QWidget *CTrayIcon::IconWindow() const
{
    if (!m_icon)
        return nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return w;
    }
    return nullptr;
}

bool CTrayIcon::IsAvailable() const
{
    return m_available();
}

QAction *CTrayIcon::Action(int command) const
{
    for (QAction *a : m_menu->actions()) {
        if (!a->isSeparator() && a->data().toInt() == command)
            return a;
    }
    return nullptr;
}

bool CTrayIcon::Add(const QString &title)
{
    if (m_icon || !IsAvailable())
        return false;
    m_tip = TipFor(title);
    m_icon = new QSystemTrayIcon(ProgramIcon(), this);
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    m_icon->setToolTip(m_tip);
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Hosts of the newer protocol send a single click only; showing the
        // window twice is harmless, so both bring it back.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            emit activateRequested();
    });
    // Its window (a tray of the older protocol) takes input during every
    // wait by what it is (CWaitBox::TakesInputAlways), however often Qt
    // makes it anew.
    m_icon->show();
    return true;
}

void CTrayIcon::Remove()
{
    if (m_icon) {
        m_icon->hide();
        delete m_icon.data();
    }
}

bool CTrayIcon::IsShown() const
{
    return m_icon != nullptr;
}

void CTrayIcon::UpdateTip(const QString &title)
{
    m_tip = TipFor(title);
    if (m_icon)
        m_icon->setToolTip(m_tip);
}

QIcon CTrayIcon::ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 22, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, size);
        g.setColorAt(0, QColor(238, 51, 17));
        g.setColorAt(1, QColor(160, 30, 10));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
        QFont f = QApplication::font();
        f.setBold(true);
        f.setPixelSize(size * 3 / 4);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("K"));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
