// A key for one of the program's windows while Qt knows no active window
// (a FocusIn it never saw) makes that window the active one, so that the
// key's shortcut fires.

#include "dialogs/ActivationFromKeys.h"

#include <QApplication>
#include <QShortcut>
#include <QTest>
#include <QWidget>

#include <memory>

class TestActivation : public QObject
{
    Q_OBJECT
private slots:
    void keyActivatesTheWindowItCameTo();
    void activeWindowLeftAsItIs();
};

namespace {

struct Window
{
    QWidget widget;
    QShortcut shortcut{QKeySequence(QStringLiteral("Ctrl+O")), &widget};
    int fired = 0;

    Window()
    {
        QObject::connect(&shortcut, &QShortcut::activated, &widget, [this] { ++fired; });
        widget.resize(200, 100);
        widget.show();
    }
};

// Qt's state after a FocusIn it never saw: the box that had the activation
// gone, no window active, none focused.
void LoseActivation()
{
    auto box = std::make_unique<QWidget>();
    box->show();
    box->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(box.get()));
    box.reset();
    QCOMPARE(QApplication::activeWindow(), nullptr);
    QCOMPARE(QGuiApplication::focusWindow(), nullptr);
}

} // namespace

void TestActivation::keyActivatesTheWindowItCameTo()
{
    Window window;
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    LoseActivation();

    // Without the mend the key goes nowhere.
    QTest::keyClick(window.widget.windowHandle(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(window.fired, 0);
    QCOMPARE(QApplication::activeWindow(), nullptr);

    ActivationFromKeys mend;
    QTest::keyClick(window.widget.windowHandle(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(window.fired, 1);
    QCOMPARE(QApplication::activeWindow(), &window.widget);

    // A hidden window is not made active by a late key.
    window.widget.hide();
    LoseActivation();
    QTest::keyClick(window.widget.windowHandle(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(QApplication::activeWindow(), nullptr);
}

void TestActivation::activeWindowLeftAsItIs()
{
    // With a window active, a key for another one changes nothing: the
    // mend only fills a gap, it never moves the activation.
    Window first;
    Window second;
    QVERIFY(QTest::qWaitForWindowExposed(&second.widget));
    QApplication::setActiveWindow(&first.widget);
    ActivationFromKeys mend;
    QTest::keyClick(second.widget.windowHandle(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(QApplication::activeWindow(), &first.widget);
    QCOMPARE(second.fired, 0);
}

QTEST_MAIN(TestActivation)
#include "tst_activation.moc"
