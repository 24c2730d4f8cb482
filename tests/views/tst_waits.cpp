// While the window's thread waits for the server, what the member does
// meanwhile never acts on the records the wait holds: every command of the
// lists that sends a request, crossed with what a member does during it.

#include "FakeServer.h"
#include "TestEnv.h"
#include "ViewsFixture.h"

#include "app/ThreadWait.h"
#include "app/XSettings.h"
#include "dialogs/WaitBox.h"
#include "net/NetInit.h"
#include "net/XRequest.h"
#include "views/XHotDealListCtrl.h"
#include "views/XOrderListCtrl.h"
#include "views/XQueryListCtrl.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>

namespace {

void AddQuery(const QString &id, const QString &date)
{
    theDatabase().Execute("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS, POST_DATE, C_NAME, "
                          "MARKET_ID, MARKET_NAME) VALUES (?, 1, 0, 0, 'New', ?, 'Lee', 'MP-1', 'Parts Market')",
                          {id, date});
}

void AddOrder(const QString &id, const QString &date)
{
    theDatabase().Execute("INSERT INTO Orders (ID, IS_INCOMING, STATUS_CODE, STATUS, POST_DATE, C_NAME, RCP_NAME, "
                          "P_NAME, IS_BILLING_FULL) VALUES (?, 1, 0, 'New', ?, 'Buyer', 'Seller', 'Door', 0)",
                          {id, date});
}

// The places a list command makes the window's thread wait for the server.
enum class Place { HotDealRemoval, ContactInfo, PaymentInfo };

} // namespace

class TestWaits : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_app = std::make_unique<TestApp>(ViewsOptions());
        m_app->App().SetModuleFolder(TestEnv::SourceDir() + "/res/");
        QVERIFY(theDatabase().init());
        m_waitUi = std::make_unique<CWaitBox>();
        m_server = std::make_unique<FakeServer>();
        m_server->Start();
        theSettings().SetString(Setting::ServerURL, m_server->Url());
        theApp().GetSession().SetPassportId("10000001");
        theApp().GetSession().LoggedIn("S-1");
        m_host.log.Clear();
    }
    void cleanup()
    {
        m_server->Stop();
        m_server.reset();
        m_waitUi.reset();
        m_app.reset();
    }

    void listCommands_data()
    {
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("action");
        const QList<std::pair<Place, const char *>> places = {
            {Place::HotDealRemoval, "XHotDealListCtrl::DeleteSelected"},
            {Place::ContactInfo, "XQueryListCtrl::RequestContactInfo"},
            {Place::PaymentInfo, "XOrderListCtrl::FetchPaymentInfo"},
        };
        for (const auto &[place, name] : places) {
            for (const char *action : {"same command again", "click another row", "keys", "sort", "poll refresh",
                                       "page switch", "list refilled, another row selected", "exit"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name), QLatin1String(action))))
                    << int(place) << QString::fromLatin1(action);
        }
    }
    void listCommands()
    {
        QFETCH(int, place);
        QFETCH(QString, action);
        const Place where = Place(place);
        const bool exiting = action == QLatin1String("exit");
        const int delayMs = exiting ? 20000 : 1200;

        QString operation;
        QString idTag;
        std::unique_ptr<XBaseListCtrl> list;
        QStringList asked;  // the ids the command is given, in order
        FakeServer::Answer answer;
        answer.delayMs = delayMs;
        switch (where) {
        case Place::HotDealRemoval:
            operation = "removeDeal";
            idTag = "deal_id";
            AddDeal("OWN1", "mine", false, 0, "2024-05-03 10:00:00");
            AddDeal("OWN2", "mine too", false, 0, "2024-05-02 10:00:00");
            AddDeal("OWN3", "mine as well", false, 0, "2024-05-01 10:00:00");
            AddDeal("IN1", "Alternators, ten in stock", true, 1, "2024-04-01 10:00:00");
            answer.body = FakeServer::Response(0);
            list = std::make_unique<XHotDealListCtrl>(&m_host, nullptr);
            m_host.node = 0;
            OpenFolder(*list, 0);
            ClickRow(*list, 0);
            ClickRow(*list, 1, Qt::ControlModifier);
            ClickRow(*list, 2, Qt::ControlModifier);
            asked = QStringList{"OWN1", "OWN2", "OWN3"};
            break;
        case Place::ContactInfo:
            operation = "getQuery";
            idTag = "query_id";
            AddQuery("Q-2001", "2024-05-03 10:00:00");
            AddQuery("Q-2002", "2024-05-02 10:00:00");
            AddQuery("Q-2003", "2024-05-01 10:00:00");
            answer.body = FakeServer::Response(
                0, "<query><query_id>Q-2002</query_id><contact_info><name>Alex Buyer</name></contact_info></query>");
            list = std::make_unique<XQueryListCtrl>(&m_host, nullptr);
            m_host.node = 20102;
            OpenFolder(*list, 20102);
            ClickRow(*list, 1);
            asked = QStringList{"Q-2002"};
            break;
        case Place::PaymentInfo:
            operation = "getOrder";
            idTag = "order_id";
            AddOrder("PO-7001", "2024-05-03 10:00:00");
            AddOrder("PO-7002", "2024-05-02 10:00:00");
            AddOrder("PO-7003", "2024-05-01 10:00:00");
            answer.body = FakeServer::Response(0, "<order><order_id>PO-7002</order_id><billing_info><name>Pat Buyer"
                                                  "</name><payment_method>card</payment_method></billing_info></order>");
            list = std::make_unique<XOrderListCtrl>(&m_host, nullptr);
            m_host.node = 195;
            OpenFolder(*list, 195);
            ClickRow(*list, 1);
            asked = QStringList{"PO-7002"};
            break;
        }
        m_server->Script(operation, answer);
        FakeBrowser details;
        list->SetDetailsBrowser(&details);
        const QList<int> selectedBefore = list->SelectedRows();
        const QStringList rowsBefore = ColumnTexts(*list, 1);

        const auto command = [&]() -> bool {
            switch (where) {
            case Place::HotDealRemoval: return static_cast<XHotDealListCtrl &>(*list).DeleteSelected();
            case Place::ContactInfo: return static_cast<XQueryListCtrl &>(*list).RequestContactInfo(true);
            case Place::PaymentInfo: return static_cast<XOrderListCtrl &>(*list).FetchPaymentInfo(true);
            }
            return false;
        };

        // What the member does while the first request waits.
        bool againResult = true;
        bool acted = false;
        QStringList rowsDuringWait;
        QList<int> selectedDuringWait;
        bool refilledDuringWait = false;
        const auto act = [&] {
            acted = true;
            QVERIFY(IsForegroundWaiting());
            if (action == QLatin1String("same command again")) {
                againResult = command();
            } else if (action == QLatin1String("click another row")) {
                ClickRow(*list, list->model()->rowCount() - 1);
            } else if (action == QLatin1String("keys")) {
                QTest::keyClick(list.get(), Qt::Key_End);
                QTest::keyClick(list.get(), Qt::Key_Delete);
                QTest::keyClick(list.get(), Qt::Key_A, Qt::ControlModifier);
            } else if (action == QLatin1String("sort")) {
                ClickHeader(*list, 1);
                ClickHeader(*list, 2);
            } else if (action == QLatin1String("poll refresh") || action == QLatin1String("page switch")) {
                // A poll brought a newer record; the page switch empties the list.
                if (where == Place::HotDealRemoval)
                    AddDeal("NEW1", "new", true, 0, "2024-06-01 10:00:00");
                else if (where == Place::ContactInfo)
                    AddQuery("Q-2000", "2024-06-01 10:00:00");
                else
                    AddOrder("PO-7000", "2024-06-01 10:00:00");
                const bool page = action == QLatin1String("page switch");
                WhenNotWaiting(list.get(), [&list, page] {
                    if (page)
                        list->SetFolder(list->GetFolder() + 1);
                    list->Refill();
                });
                refilledDuringWait = list->model()->rowCount() != rowsBefore.size();
            } else if (action == QLatin1String("list refilled, another row selected")) {
                // The program's own calls, which no hold stops: what the
                // command acts on was fixed by id before it asked.
                if (where == Place::HotDealRemoval)
                    AddDeal("OWN0", "newest", false, 0, "2024-06-01 10:00:00");
                else if (where == Place::ContactInfo)
                    AddQuery("Q-2000", "2024-06-01 10:00:00");
                else
                    AddOrder("PO-7000", "2024-06-01 10:00:00");
                list->Refill();
                list->SelectItem(0, true);
            } else if (action == QLatin1String("exit")) {
                // What Exit, the tray's Exit and a signal do during a wait.
                CancelForegroundWaits();
            }
            QCoreApplication::processEvents();
            rowsDuringWait = ColumnTexts(*list, 1);
            selectedDuringWait = list->SelectedRows();
        };
        QTimer::singleShot(300, list.get(), act);

        QElapsedTimer clock;
        clock.start();
        const bool ok = command();
        const qint64 elapsed = clock.elapsed();
        QVERIFY(acted);

        // No second request, only the ids asked for, each once, in order.
        QStringList sentIds;
        for (const FakeServer::Request &r : m_server->RequestsFor(operation)) {
            const QByteArray open = "<" + idTag.toUtf8() + ">";
            const qsizetype from = r.body.indexOf(open) + open.size();
            sentIds << QString::fromUtf8(r.body.mid(from, r.body.indexOf('<', from) - from));
        }
        if (exiting) {
            QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
            QCOMPARE(sentIds, QStringList{asked.first()});
            QVERIFY(!ok);
            // Nothing more is said to a member who chose Exit.
            QVERIFY2(m_app->dialogs.log.Calls().filter("MessageBox|").isEmpty(),
                     qPrintable(m_app->dialogs.log.Calls().join('\n')));
        } else {
            QVERIFY(ok);
            QCOMPARE(sentIds, asked);
        }
        if (action == QLatin1String("same command again"))
            QVERIFY(!againResult);
        const bool programRefill = action == QLatin1String("list refilled, another row selected");
        // The member's input never reached the list while it waited.
        if (action != QLatin1String("poll refresh") && action != QLatin1String("page switch") && !programRefill) {
            QCOMPARE(rowsDuringWait, rowsBefore);
            QCOMPARE(selectedDuringWait, selectedBefore);
        }
        QVERIFY(!refilledDuringWait);

        // What was acted on, by id.
        switch (where) {
        case Place::HotDealRemoval:
            QCOMPARE(Scalar("SELECT COUNT(*) FROM HotDeals WHERE ID = 'IN1'"), QString("1"));
            QCOMPARE(Scalar("SELECT COUNT(*) FROM HotDeals WHERE ID IN ('OWN1', 'OWN2', 'OWN3')"), QString(exiting ? "3" : "0"));
            break;
        case Place::ContactInfo:
            QCOMPARE(Scalar("SELECT GROUP_CONCAT(ID) FROM Queries WHERE C_NAME = 'Alex Buyer'"),
                     exiting ? QString() : QString("Q-2002"));
            break;
        case Place::PaymentInfo:
            QCOMPARE(Scalar("SELECT GROUP_CONCAT(ID) FROM Orders WHERE IFNULL(B_NAME, '') <> ''"),
                     exiting ? QString() : QString("PO-7002"));
            break;
        }
        if (where != Place::HotDealRemoval && !exiting && !programRefill) {
            // The Details bar shows the record asked for, never another one.
            const QStringList shown = details.log.Calls().filter("SetHtml|");
            QVERIFY(!shown.isEmpty());
            QVERIFY2(shown.last().contains(asked.first()), qPrintable(shown.last().left(300)));
        }
        // What arrived meanwhile runs once the wait is over.
        if (action == QLatin1String("poll refresh")) {
            QTRY_VERIFY(list->model()->rowCount() > 0 && ColumnTexts(*list, 1) != rowsDuringWait);
        }
        QVERIFY(!IsForegroundWaiting());
    }

    // The box shows after a moment and its Cancel ends the wait; the server
    // is asked nothing more.
    void cancelFromTheBox()
    {
        AddDeal("OWN1", "mine", false, 0, "2024-05-03 10:00:00");
        AddDeal("OWN2", "mine too", false, 0, "2024-05-02 10:00:00");
        FakeServer::Answer slow;
        slow.body = FakeServer::Response(0);
        slow.delayMs = 20000;
        m_server->Script("removeDeal", slow);
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 0);
        ClickRow(list, 0);
        ClickRow(list, 1, Qt::ControlModifier);
        QTimer clicker;
        QString text;
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            QDialog *box = CWaitBox::CurrentBox();
            auto *button = box ? box->findChild<QPushButton *>("cancelWaitButton") : nullptr;
            if (!button || !button->isVisible())
                return;
            text = box->findChild<QLabel *>("waitText")->text();
            QTest::mouseClick(button, Qt::LeftButton);
            clicker.stop();
        });
        clicker.start(50);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!list.DeleteSelected());
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(text, QString("Removing the hot deal..."));
        QCOMPARE(m_server->RequestsFor("removeDeal").size(), 1);
        QCOMPARE(Scalar("SELECT COUNT(*) FROM HotDeals"), QString("2"));
        const QStringList boxes = m_app->dialogs.log.Calls().filter("MessageBox|");
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains("The request was cancelled.") && boxes[0].contains("OWN1"), qPrintable(boxes[0]));
    }

    // A silent server: the removal waits for it to the command's bound, no
    // stall limit of the transfer cutting it before, and the box names the
    // deal the server may have removed and the one it never got.
    void silentServerToTheCommandsBound()
    {
        AddDeal("OWN1", "mine", false, 0, "2024-05-03 10:00:00");
        AddDeal("OWN2", "mine too", false, 0, "2024-05-02 10:00:00");
        FakeServer::Answer silent;
        silent.body = FakeServer::Response(0);
        silent.delayMs = 20000;
        m_server->Script("removeDeal", silent);
        // The stall limit would end a silent exchange after some 6 s (its
        // speed is averaged over the last 5 s, the body's bytes among them).
        XRequest::SetLowSpeedTime(1);
        const auto restore = qScopeGuard([] { XRequest::SetLowSpeedTime(60); });
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 0);
        ClickRow(list, 0);
        ClickRow(list, 1, Qt::ControlModifier);
        QElapsedTimer clock;
        clock.start();
        {
            const CommandBound command(10000);
            QVERIFY(!list.DeleteSelected());
        }
        QVERIFY2(clock.elapsed() >= 9900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_server->RequestsFor("removeDeal").size(), 1);
        QCOMPARE(Scalar("SELECT COUNT(*) FROM HotDeals"), QString("2"));
        QCOMPARE(m_app->dialogs.log.Calls().filter("MessageBox|"),
                 QStringList{"MessageBox|The server did not answer in time.\n\nThe server may have removed the hot "
                             "deal OWN1 before the connection ended. It stays in the list as \"Not withdrawn\": "
                             "delete it again to be sure.\n\nThe hot deal OWN2 was "
                             "not removed.|Cannot remove the hot deal|16"});
    }

    // Enter on the wait box cancels nothing (the member may still be
    // pressing it for the window that sent); Escape cancels.
    void enterDoesNotCancelEscapeDoes()
    {
        AddDeal("OWN1", "mine", false, 0, "2024-05-03 10:00:00");
        FakeServer::Answer slow;
        slow.body = FakeServer::Response(0);
        slow.delayMs = 20000;
        m_server->Script("removeDeal", slow);
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 0);
        ClickRow(list, 0);
        QTimer presser;
        int step = 0;
        QString afterEnter;
        bool enabledAfterEnter = false;
        QObject::connect(&presser, &QTimer::timeout, [&] {
            QDialog *box = CWaitBox::CurrentBox();
            auto *button = box ? box->findChild<QPushButton *>("cancelWaitButton") : nullptr;
            if (!button || !box->isVisible())
                return;
            if (step == 0) {
                QTest::keyClick(box, Qt::Key_Return);
                QTest::keyClick(box, Qt::Key_Enter);
                QTest::keyClick(button, Qt::Key_Return);
                step = 1;
            } else if (step == 1) {
                afterEnter = box->findChild<QLabel *>("waitText")->text();
                enabledAfterEnter = button->isEnabled();
                QTest::keyClick(box, Qt::Key_Escape);
                step = 2;
                presser.stop();
            }
        });
        presser.start(200);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!list.DeleteSelected());
        QCOMPARE(step, 2);
        QVERIFY(enabledAfterEnter);
        QCOMPARE(afterEnter, QString("Removing the hot deal..."));
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(Scalar("SELECT COUNT(*) FROM HotDeals"), QString("1"));
    }

    // During a wait only its box takes input: neither a modal window open
    // when it began (a sheet that sent) nor one that something else opens
    // meanwhile.
    void onlyTheWaitsOwnWindowsTakeInput()
    {
        AddDeal("OWN1", "mine", false, 0, "2024-05-03 10:00:00");
        FakeServer::Answer slow;
        slow.body = FakeServer::Response(0);
        slow.delayMs = 1500;
        m_server->Script("removeDeal", slow);
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 0);
        ClickRow(list, 0);
        QDialog before;
        before.setModal(true);
        auto *beforeButton = new QPushButton("OK", &before);
        before.show();
        QVERIFY(QTest::qWaitForWindowExposed(&before));
        int clicks = 0;
        QObject::connect(beforeButton, &QPushButton::clicked, [&] { ++clicks; });
        std::unique_ptr<QDialog> later;
        QTimer::singleShot(300, [&] {
            QTest::mouseClick(beforeButton, Qt::LeftButton);
            later = std::make_unique<QDialog>();
            later->setModal(true);
            auto *laterButton = new QPushButton("OK", later.get());
            QObject::connect(laterButton, &QPushButton::clicked, [&] { ++clicks; });
            later->show();
            QTimer::singleShot(100, [&, laterButton] { QTest::mouseClick(laterButton, Qt::LeftButton); });
        });
        QVERIFY(list.DeleteSelected());
        QCOMPARE(clicks, 0);
        later.reset();
    }

    // The wait's own work asks the member before its box shows; the box
    // then stands over that question, and stays with its Cancel once the
    // member has answered it.
    void boxOutlivesTheQuestionItStoodOver()
    {
        std::atomic<int> answer{-2};
        bool boxAfterAnswer = false;
        std::atomic<bool> cancelled{false};
        const auto ask = [&] {
            QMessageBox question(QMessageBox::Question, QStringLiteral("Korvant"), QStringLiteral("Log in again?"),
                                 QMessageBox::Yes | QMessageBox::No);
            // The member answers at 900 ms, the wait's box up since 500 ms.
            QTimer::singleShot(900, &question, [&] {
                QVERIFY(CWaitBox::CurrentBox() && CWaitBox::CurrentBox()->isVisible());
                QTest::mouseClick(question.button(QMessageBox::Yes), Qt::LeftButton);
            });
            return question.exec();
        };
        QTimer clicker;
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (answer == -2 || QApplication::activeModalWidget() != CWaitBox::CurrentBox())
                return;
            clicker.stop();
            QDialog *box = CWaitBox::CurrentBox();
            auto *button = box ? box->findChild<QPushButton *>("cancelWaitButton") : nullptr;
            boxAfterAnswer = button && box->isVisible() && button->isEnabled();
            if (boxAfterAnswer)
                QTest::mouseClick(button, Qt::LeftButton);
        });
        clicker.start(50);
        WaitSpec spec;
        spec.operation = QStringLiteral("login");
        QElapsedTimer clock;
        clock.start();
        RunOffMainThread(
            [&] {
                answer = theApp().Dispatcher().Call<int>(ask, -1);
                QElapsedTimer waited;
                waited.start();
                while (!IsWaitCancelled() && waited.elapsed() < 8000)
                    QThread::msleep(10);
                cancelled = IsWaitCancelled();
            },
            spec);
        clicker.stop();
        QCOMPARE(answer.load(), int(QMessageBox::Yes));
        QVERIFY(boxAfterAnswer);
        QVERIFY(cancelled.load());
        QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    }

    // A box something other than the wait's work opens within the wait (a
    // timer's) is held back while the work runs; once the work is over the
    // wait awaits only that box, so it takes the member's click, and the wait
    // ends as it closes. The box opening before or over the wait's box, the
    // work ending before or after that box shows, and with or without a wait
    // of the box's own standing then.
    void aBoxOpenedWithinAWaitIsAnsweredOnceTheWorkIsOver_data()
    {
        QTest::addColumn<int>("boxAtMs");
        QTest::addColumn<int>("workMs");
        QTest::addColumn<bool>("waitInTheBox");
        // The box opens before the wait's box shows, or over it.
        for (const auto &[boxAtMs, workMs] : {std::pair{100, 300}, {100, 800}, {600, 1100}})
            for (bool waitInTheBox : {false, true})
                QTest::addRow("box at %d ms, work %d ms%s", boxAtMs, workMs, waitInTheBox ? ", a wait in the box" : "")
                    << boxAtMs << workMs << waitInTheBox;
    }
    void aBoxOpenedWithinAWaitIsAnsweredOnceTheWorkIsOver()
    {
        QFETCH(int, boxAtMs);
        QFETCH(int, workMs);
        QFETCH(bool, waitInTheBox);
        constexpr int InnerWaitMs = 600;
        // The window the member worked in when the wait began.
        QWidget window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QElapsedTimer clock;
        clock.start();
        std::atomic<qint64> workEnded{-1};
        qint64 innerEnded = -1, boxClosed = -1, clicksHeld = 0;
        bool activeWhenFree = false;
        int answer = -1;
        QTimer::singleShot(boxAtMs, [&] {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Korvant"), QStringLiteral("A page could not be made."),
                            QMessageBox::Ok);
            QTimer clicker;
            QObject::connect(&clicker, &QTimer::timeout, [&] {
                if (!box.isVisible())
                    return;
                if (workEnded < 0 || (waitInTheBox && innerEnded < 0))
                    ++clicksHeld;
                else
                    activeWhenFree = QApplication::activeWindow() == &box;
                QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
            });
            clicker.start(100);
            if (waitInTheBox)
                QTimer::singleShot(50, &box, [&] {
                    RunOffMainThread([] { QThread::msleep(InnerWaitMs); });
                    innerEnded = clock.elapsed();
                });
            // Were the two to wait on each other, the test ends here, failed.
            QTimer::singleShot(6000, &box, [&box] { box.done(-2); });
            answer = box.exec();
            boxClosed = clock.elapsed();
        });
        RunOffMainThread([&] {
            QThread::msleep(workMs);
            workEnded = clock.elapsed();
        });
        const qint64 waitEnded = clock.elapsed();
        QCOMPARE(answer, int(QMessageBox::Ok));
        QVERIFY2(clicksHeld > 0, "no click came while the work ran");
        // The keys go to the box too: it has the focus once the wait is over.
        QVERIFY(activeWhenFree);
        const qint64 free = std::max(workEnded.load(), innerEnded);
        QVERIFY2(boxClosed >= free && boxClosed < free + 500,
                 qPrintable(QStringLiteral("the box closed at %1 ms, the work over at %2 ms, the box's wait at %3 ms")
                                .arg(boxClosed).arg(workEnded.load()).arg(innerEnded)));
        QVERIFY2(waitEnded - boxClosed < 300, qPrintable(QStringLiteral("%1 ms after the box").arg(waitEnded - boxClosed)));
        QVERIFY(!CWaitBox::CurrentBox());
    }

private:
    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<CWaitBox> m_waitUi;
    std::unique_ptr<FakeServer> m_server;
    NetInit m_net;
    FakeListHost m_host;
};

KORVANT_TEST_MAIN(TestWaits)
#include "tst_waits.moc"
