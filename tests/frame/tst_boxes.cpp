// A box is a wait too: every command that asks before it acts acts on the
// records selected when the member started it, whatever arrives while its
// box stands (a poll's refresh, a page switch, a sort, the list's own refill
// and selection), and what arrives meanwhile runs once the box has closed.

#include "../views/ViewsFixture.h"
#include "FakeServer.h"
#include "TestEnv.h"

#include "app/ThreadWait.h"
#include "app/XSettings.h"
#include "dialogs/NodeIds.h"
#include "dialogs/WaitBox.h"
#include "frame/CMainFrame.h"
#include "frame/CNavigatorTree.h"
#include "frame/FrameTables.h"
#include "frame/FrameTimers.h"
#include "frame/IFrameDialogs.h"
#include "net/NetInit.h"
#include "views/ViewsPaneFactory.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QWindow>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>

namespace {

// The commands that ask before they act; rows carry them as ints.
enum class Command { Delete, Archive, Restore, HotDealRemoval };
enum class Arrival { PollRefresh, PageSwitch, Sort, ListRefill };

// One incoming lead with status New; the bound values fill the placeholders in order: id, archived
// flag, date.
void AddLead(const QString &id, const QString &date, int archived)
{
    theDatabase().Execute("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, STATUS, POST_DATE, C_NAME, "
                          "MARKET_ID, MARKET_NAME) VALUES (?, 1, ?, 0, 'New', ?, 'Lee', 'MP-1', 'Parts Market')",
                          {id, archived, date});
}

// A text field that leaves its shortcuts to the window, as a page's field does.
class PageField : public QWidget
{
public:
    // StrongFocus lets setFocus give it the keyboard, so Ctrl+A reaches it rather than the list.
    explicit PageField(QWidget *parent) : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled);
    }
    int selectAll = 0;

protected:
    // Counts only the select-all keystroke and ignores every other key.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::SelectAll))
            ++selectAll;
    }
};

// The window manager's own window takes the input as the box goes.
class WmKeepsTheInput : public QObject
{
protected:
    // On the box's Hide, no window is left active; returning false lets the hide go on as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            QApplication::setActiveWindow(nullptr);
        return false;
    }
};

} // namespace

class TestBoxes : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets a fresh app, database, wait box and fake server. The server's URL goes into
    // the settings before the frame is made, with delete confirmation on and a logged-in session.
    // The list host is set on the views factory before OnCreate builds the panes.
    void init()
    {
        TestApp::Options options = ViewsOptions();
        m_app = std::make_unique<TestApp>(options);
        m_app->App().SetModuleFolder(TestEnv::SourceDir() + "/res/");
        QVERIFY(theDatabase().init());
        m_waitUi = std::make_unique<CWaitBox>();
        m_server = std::make_unique<FakeServer>();
        m_server->Start();
        theSettings().SetString(Setting::ServerURL, m_server->Url());
        theSettings().SetInt(Setting::DeleteConfirm, 1);
        theApp().GetSession().SetPassportId("10000001");
        theApp().GetSession().LoggedIn("S-1");
        m_frame = std::make_unique<CMainFrame>(m_views, &m_dialogs);
        m_views.SetListHost(m_frame.get());
        QVERIFY(m_frame->OnCreate());
        m_frame->resize(1000, 600);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        m_frame->SwitchToParts();
    }
    void cleanup()
    {
        // Cleared first so no box callback capturing a finished test's locals can run while the
        // frame is torn down; the frame then goes before the server and the app it uses.
        m_app->dialogs.onBox = nullptr;
        m_frame.reset();
        m_server->Stop();
        m_server.reset();
        m_waitUi.reset();
        m_app.reset();
    }

    // Every command against every arrival: four by four gives sixteen rows, named like "delete,
    // sort".
    void commandsActOnTheRecordsSelectedAtTheirStart_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("arrival");
        const QList<std::pair<Command, const char *>> commands = {
            {Command::Delete, "delete"},
            {Command::Archive, "archive"},
            {Command::Restore, "restore"},
            {Command::HotDealRemoval, "hot deal removal"},
        };
        const QList<std::pair<Arrival, const char *>> arrivals = {
            {Arrival::PollRefresh, "poll refresh"},
            {Arrival::PageSwitch, "page switch"},
            {Arrival::Sort, "sort"},
            {Arrival::ListRefill, "list refilled, another row selected"},
        };
        for (const auto &[command, commandName] : commands)
            for (const auto &[arrival, arrivalName] : arrivals)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(commandName),
                                                                       QLatin1String(arrivalName))))
                    << int(command) << int(arrival);
    }
    void commandsActOnTheRecordsSelectedAtTheirStart()
    {
        QFETCH(int, command);
        QFETCH(int, arrival);
        const Command what = Command(command);
        const Arrival when = Arrival(arrival);

        // Three records, the newest selected; what arrives moves it off the
        // page (or down it), so the list would select its neighbour.
        int node = NodeIncomingLeads;
        // Changes only the selected record, Q-A1, and runs while the box stands.
        QString leave;
        switch (what) {
        case Command::Delete:
        case Command::Archive:
            for (const auto &[id, date] : {std::pair{"Q-A1", "2024-05-03 10:00:00"}, {"Q-A2", "2024-05-02 10:00:00"},
                                           {"Q-A3", "2024-05-01 10:00:00"}})
                AddLead(id, date, 0);
            leave = "UPDATE Queries SET STATUS_CODE = 2, STATUS = 'Replied' WHERE ID = 'Q-A1'";
            break;
        case Command::Restore:
            node = NodeSellArchive;
            for (const auto &[id, date] : {std::pair{"Q-A1", "2024-05-03 10:00:00"}, {"Q-A2", "2024-05-02 10:00:00"},
                                           {"Q-A3", "2024-05-01 10:00:00"}})
                AddLead(id, date, 1);
            // Restore's arrival removes the selected record outright while the box stands.
            leave = "DELETE FROM Queries WHERE ID = 'Q-A1'";
            break;
        case Command::HotDealRemoval:
            node = NodeMyHotDeals;
            AddDeal("OWN-A1", "mine", false, 0, "2024-05-03 10:00:00");
            AddDeal("OWN-A2", "mine too", false, 0, "2024-05-02 10:00:00");
            AddDeal("OWN-A3", "mine as well", false, 0, "2024-05-01 10:00:00");
            leave = "UPDATE HotDeals SET POST_DATE = '2020-01-01 10:00:00' WHERE ID = 'OWN-A1'";
            // removeDeal answers with response 0; the check below wants exactly one such request.
            m_server->Script("removeDeal", FakeServer::Answer{FakeServer::Response(0)});
            break;
        }
        m_frame->SelectNode(node);
        XBaseListCtrl *list = XBaseListCtrl::FromPane(m_frame->CurrentList());
        QVERIFY(list);
        QCOMPARE(list->RowCount(), 3);
        ClickRow(*list, 0);
        // Column 1 as shown before the command, to compare with what the list shows while the box
        // stands.
        const QStringList rowsBefore = ColumnTexts(*list, 1);

        // The box stands as a real modal window while something arrives.
        bool arrived = false;
        bool heldDuringBox = false;
        QStringList rowsDuringBox;
        // Stands in for the confirmation box with a real modal dialog. Its timer fires inside the
        // dialog's own event loop, so the arrival comes while the command is stopped at its
        // question.
        m_app->dialogs.onBox = [&](const QString &) {
            QDialog box(m_frame.get());
            box.setObjectName("standingBox");
            box.setModal(true);
            QTimer::singleShot(50, &box, [&] {
                arrived = true;
                // The data change goes in before the arrival, so any refresh that slipped past the
                // hold would show the moved rows.
                theDatabase().Execute(leave);
                switch (when) {
                case Arrival::PollRefresh:
                    m_frame->RefreshListAfterRequest();
                    m_frame->OnPollNotify();
                    break;
                case Arrival::PageSwitch: m_frame->ShowImportedRecords(); break;
                case Arrival::Sort: {
                    // Through the window system, as the member's click comes.
                    QHeaderView *h = list->horizontalHeader();
                    const QPoint at = h->viewport()->mapTo(
                        m_frame.get(), QPoint(h->sectionViewportPosition(1) + h->sectionSize(1) / 2, h->height() / 2));
                    // Sent through the window at the header's section-1 centre, mapped into frame
                    // coordinates, so the click takes the same route as one from the window
                    // system.
                    QTest::mouseClick(m_frame->windowHandle(), Qt::LeftButton, {}, at);
                    QTest::mouseClick(m_frame->windowHandle(), Qt::LeftButton, {}, at);
                    break;
                }
                case Arrival::ListRefill:
                    // The program's own calls, which no hold stops.
                    list->Refill();
                    list->SelectItem(0, true);
                    break;
                }
                // Gives held calls a chance to run. Hold state and rows are sampled before accept,
                // while the box still stands.
                QTest::qWait(100);
                heldDuringBox = IsHoldingCalls();
                rowsDuringBox = ColumnTexts(*list, 1);
                box.accept();
            });
            box.exec();
        };
        // Queued before the command so the box's question gets it: 1 for delete's box, Yes for the
        // others.
        m_app->dialogs.QueueAnswer(what == Command::Delete ? 1 : MsgBox::IdYes);
        switch (what) {
        case Command::Delete:
        // One command for both; the node selected earlier decides between a lead and a hot deal.
        case Command::HotDealRemoval: m_frame->RunCommand(FrameTables::CmdDelete); break;
        case Command::Archive: m_frame->RunCommand(FrameTables::CmdArchive); break;
        case Command::Restore: m_frame->RunCommand(FrameTables::CmdRestore); break;
        }
        QVERIFY(arrived);
        QVERIFY(heldDuringBox);
        // A refill is the program's own call and changes the rows, so only the other arrivals must
        // leave them as they were.
        if (when != Arrival::ListRefill)
            QCOMPARE(rowsDuringBox, rowsBefore);

        // Acted on the record selected at the start, by id; its neighbours untouched.
        switch (what) {
        case Command::Delete:
            // Ids sorted and joined: only Q-A1 is gone although the arrival changed it, and its
            // neighbours stay.
            QCOMPARE(Scalar("SELECT GROUP_CONCAT(ID) FROM (SELECT ID FROM Queries ORDER BY ID)"), QString("Q-A2,Q-A3"));
            break;
        case Command::Archive:
            QCOMPARE(Scalar("SELECT GROUP_CONCAT(ID) FROM (SELECT ID FROM Queries WHERE IS_ARCHIVE = 1 ORDER BY ID)"),
                     QString("Q-A1"));
            break;
        case Command::Restore:
            // Q-A1 left the table during the box; its neighbours must still be archived.
            QCOMPARE(Scalar("SELECT GROUP_CONCAT(ID) FROM (SELECT ID FROM Queries WHERE IS_ARCHIVE = 1 ORDER BY ID)"),
                     QString("Q-A2,Q-A3"));
            break;
        case Command::HotDealRemoval: {
            // One request naming OWN-A1 even though its date was moved back, and only that deal
            // left the local table.
            const QList<FakeServer::Request> sent = m_server->RequestsFor("removeDeal");
            QCOMPARE(sent.size(), 1);
            QVERIFY2(sent[0].body.contains("<deal_id>OWN-A1</deal_id>"), sent[0].body.constData());
            QCOMPARE(Scalar("SELECT GROUP_CONCAT(ID) FROM (SELECT ID FROM HotDeals ORDER BY ID)"),
                     QString("OWN-A2,OWN-A3"));
            break;
        }
        }
        // What arrived runs once the box has closed.
        QTRY_VERIFY(!IsHoldingCalls());
        // The held page switch still happens once the box is gone.
        if (when == Arrival::PageSwitch)
            QTRY_COMPARE(m_frame->CurrentNode(), int(NodePartsCatalog));
    }

    // The version check's answer (the updater's exit) waits for a wait to
    // end, and a timer's tick under a box runs once, after it.
    void versionAnswerAndTimersWaitForWaitsAndBoxes()
    {
        // checkVersion blocks until a main-thread timer releases it at 100 ms, so the check has to
        // run off the main thread for the test to finish.
        QSemaphore answer;
        bool updaterRan = false;
        int compactions = 0;
        FrameTimers::Callbacks c;
        c.checkVersion = [&] {
            answer.acquire();
            return true;
        };
        c.runUpdaterAndExit = [&] { updaterRan = true; };
        c.compactDatabase = [&] { ++compactions; };
        FrameTimers timers(c);
        timers.OnTimer(FrameTimers::VersionCheck);
        // Starts true so the check fails if the 700 ms timer never records.
        bool updaterDuringWait = true;
        bool done = false;
        QTimer::singleShot(100, [&] { answer.release(); });
        // At 700 ms the wait's condition turns true; what the updater did until then is noted
        // first.
        QTimer::singleShot(700, [&] {
            updaterDuringWait = updaterRan;
            done = true;
        });
        WaitSpec spec;
        spec.operation = QStringLiteral("removeDeal");
        QVERIFY(WaitOnMain([&] { return done; }, spec));
        QVERIFY(!updaterDuringWait);
        QTRY_VERIFY(updaterRan);

        int duringBox = -1;
        QDialog box(m_frame.get());
        box.setModal(true);
        QTimer::singleShot(50, &box, [&] {
            // Two ticks under one box; the checks below want none during it and exactly one after
            // it.
            timers.OnTimer(FrameTimers::CompactDb);
            timers.OnTimer(FrameTimers::CompactDb);
            QTest::qWait(50);
            duringBox = compactions;
            box.accept();
        });
        box.exec();
        QCOMPARE(duringBox, 0);
        QTRY_COMPARE(compactions, 1);
        // Waits a little past the first run to prove the second tick did not run too.
        QTest::qWait(50);
        QCOMPARE(compactions, 1);
        timers.Stop();
    }

    // The window takes the input back when a box closes, however it closed,
    // even where the window manager would keep it on a window of its own.
    void windowTakesTheInputBackAfterABox_data()
    {
        QTest::addColumn<bool>("click");
        QTest::newRow("OK clicked") << true;
        QTest::newRow("Enter") << false;
    }
    void windowTakesTheInputBackAfterABox()
    {
        QFETCH(bool, click);
        m_frame->activateWindow();
        QTRY_VERIFY(m_frame->isActiveWindow());
        bool closed = false;
        m_app->dialogs.onBox = [&](const QString &) {
            QDialog box(m_frame.get());
            box.setModal(true);
            auto *ok = new QPushButton(QStringLiteral("OK"), &box);
            // The default button, so Return in the box presses OK.
            ok->setDefault(true);
            connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
            // What a window manager does once the box is gone: the input
            // stays with none of the program's windows.
            WmKeepsTheInput wm;
            box.installEventFilter(&wm);
            // Runs inside the box's event loop once it starts, and acts only once the box has the
            // input.
            QTimer::singleShot(0, &box, [&] {
                QTRY_VERIFY(box.isActiveWindow());
                if (click)
                    QTest::mouseClick(ok, Qt::LeftButton);
                else
                    QTest::keyClick(&box, Qt::Key_Return);
                closed = !box.isVisible();
            });
            box.exec();
        };
        // Routed to onBox above, so the dialog stands in for the message box.
        theApp().ShowMessageBox(QStringLiteral("Your query was sent."), QStringLiteral("Korvant"), MsgBox::Ok);
        QVERIFY(closed);
        QTRY_VERIFY(m_frame->isActiveWindow());
    }

    // Ctrl+A in a page's text field selects its text, not every row.
    void selectAllInATextFieldStaysInTheField()
    {
        for (const auto &[id, date] : {std::pair{"Q-A1", "2024-05-03 10:00:00"}, {"Q-A2", "2024-05-02 10:00:00"}})
            AddLead(id, date, 0);
        m_frame->SelectNode(NodeIncomingLeads);
        XBaseListCtrl *list = XBaseListCtrl::FromPane(m_frame->CurrentList());
        QVERIFY(list);
        ClickRow(*list, 0);
        // Parented to the frame, so it goes with the frame in cleanup.
        auto *field = new PageField(m_frame.get());
        field->setGeometry(0, 0, 80, 20);
        field->show();
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        // The list keeps only the row clicked above.
        QCOMPARE(list->SelectedCount(), 1);
        QCOMPARE(field->selectAll, 1);
        // In the list itself, Ctrl+A still selects every row.
        list->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(list->SelectedCount(), 2);
    }

private:
    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<CWaitBox> m_waitUi;
    std::unique_ptr<FakeServer> m_server;
    // Order matters: m_placeholders is declared before m_views, which is built on it. m_frame is
    // declared last, so it is destroyed before the factories and dialogs it was given.
    NetInit m_net;
    PlaceholderPaneFactory m_placeholders;
    ViewsPaneFactory m_views{m_placeholders};
    PlaceholderFrameDialogs m_dialogs;
    std::unique_ptr<CMainFrame> m_frame;
};

KORVANT_TEST_MAIN(TestBoxes)
#include "tst_boxes.moc"
