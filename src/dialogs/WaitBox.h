#pragma once

// The window side of a wait of the window's thread: from its first moment
// the member's clicks and keys to every window open when it began are
// dropped (a second click must not act on what the wait still holds, nor be
// replayed after it), and after a short delay a box names what is awaited
// and offers Cancel. Windows the wait's own work opens (a login dialog, a
// box its worker asks through the dispatcher) take input as usual; no other
// window does until the wait's work is over: a box still open then (one a
// timer opened within the wait) is all the wait awaits, and takes input. It
// also tells the waits' code when a modal window of the program stands, so
// refills and timers wait for it to close.

#include "app/ThreadWait.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;

class CWaitBox : public QObject, public IWaitUi
{
public:
    // Installs itself as the program's wait UI until destroyed.
    CWaitBox();
    ~CWaitBox() override;
    CWaitBox(const CWaitBox &) = delete;
    CWaitBox &operator=(const CWaitBox &) = delete;

    void Begin(const QString &operation, std::function<void()> cancel) override;
    void End() override;
    void Over(int levelsAbove) override;
    bool ModalWindowStands() override;
    void CloseOwnWindows() override;

    // How long a wait runs before its box shows.
    static constexpr int BoxDelayMs = 500;
    // What the box says for a protocol operation or a sentence.
    static QString TextFor(const QString &operation);
    // The box of the innermost wait, once shown (tests).
    static QDialog *CurrentBox();
    // A window that takes the member's input during every wait and box (the
    // tray's icon and menu: Exit and Show stay reachable). What it starts
    // goes by the rules of a command.
    static void LetTakeInputAlways(QWidget *window);
    // Whether a window takes input during every wait and box: one marked so,
    // or the tray's icon window (each one Qt makes). Never among the windows
    // a wait holds back, whenever the wait began and whether its box shows.
    static bool TakesInputAlways(const QWidget *window);
    // Closes a window as its Cancel would (a box without one still ends),
    // once: a close that waits (a box storing its "don't show again", which
    // asks the keyring) serves events, and a closer that came again from
    // there would close it anew inside, each time one wait deeper.
    static void CloseAsCancel(QWidget *window);
    // The tray's menu is open: the member may be choosing Exit there, and
    // Qt closes every popup as a window shows, so none shows meanwhile.
    static bool TrayMenuStands();
    // Runs `then` now, or once the tray's menu has gone (asked every 100 ms;
    // dropped with `context`).
    static void OnceTheTrayMenuIsGone(QObject *context, std::function<void()> then);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Level
    {
        QString operation;
        std::function<void()> cancel;
        QSet<QWidget *> existing;  // the windows there when it began
        QSet<QWidget *> own;       // the windows its own work opened
        std::unique_ptr<QTimer> timer;
        QPointer<QDialog> box;
        QPointer<QLabel> text;
        QPointer<QPushButton> button;
        QPointer<QWidget> previous;  // the active window the box took over from
        // The window the box stands over: the one on top when the wait began.
        // Only placement: the box belongs to no window, as any window can
        // close while it stands (a question the wait's own work asked).
        QPointer<QWidget> over;
        bool isOver = false;  // its test met: only a loop nested in it keeps it
    };
    void ShowBox(Level &level);
    // Hides a box (and deletes it, `destroy`) once the tray's menu is not
    // open, handing the focus on.
    void TakeDown(QDialog *box, QPointer<QWidget> previous, bool destroy);
    bool Blocks(QObject *target, QEvent *event) const;
    bool TakesInput(QWidget *widget) const;
    // Releases of presses this dropped, dropped too (also after the wait):
    // a release alone would complete a click the member never made; every
    // other release goes through, so no press that reached a window is left
    // without its release (a widget or the web engine would stay grabbed).
    bool DropsRelease(QObject *target, QEvent *event);
    void UninstallWhenIdle();
    // Follows the modal window standing; once none is left, held calls go.
    void WatchModal();

    QList<std::shared_ptr<Level>> m_levels;
    // Boxes of ended waits kept up while the tray's menu is open.
    QList<QPointer<QDialog>> m_goingDown;
    Qt::MouseButtons m_heldButtons;
    QSet<int> m_heldKeys;
    bool m_installed = false;
    QPointer<QWidget> m_watchedModal;
    std::unique_ptr<QObject> m_modalWatch;
    static CWaitBox *s_current;
};
