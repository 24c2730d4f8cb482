/*
 * Drives the hot-deal, order and query list controls against a fresh test database, a host that
 * logs every call it gets, and a fake marketplace server. Each test seeds rows through the small
 * SQL helpers or direct statements, opens a folder in a list control, and simulates clicks and
 * keys. It then checks the outcome through Scalar queries, the host's call log, the dialog log and
 * the requests the server received. init builds a new TestApp and database before each test and
 * cleanup drops it, so no rows carry over; m_host outlives the tests and is reset in both. Network
 * tests start the server through LogInAt and stop it at their end.
 */
#include "FakeKeyring.h"
#include "FakeServer.h"
#include "TestEnv.h"
#include "ViewsFixture.h"

#include "app/PaymentVault.h"
#include "app/ThreadWait.h"
#include "forms/HotDealForm.h"
#include "app/XSettings.h"
#include "net/NetInit.h"
#include "net/XRequest.h"
#include "views/XHotDealListCtrl.h"
#include "views/MessSelDlg.h"
#include "views/XMessageListCtrl.h"
#include "views/XOrderListCtrl.h"
#include "views/XQueryListCtrl.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QImage>

namespace {

// Inserts one Orders row whose party names follow the id, with STATUS text 'x', P_NAME 'Door', and
// bools stored as 0/1. For example, AddOrder("O1", ...) stores C_NAME "Buyer O1", RCP_NAME "Seller
// O1" and, by default, SHIPPING 5.
void AddOrder(const QString &id, bool incoming, int status, bool updated, bool userNew, const QString &date,
              double shipping = 5)
{
    theDatabase().Execute("INSERT INTO Orders (ID, IS_INCOMING, STATUS_CODE, STATUS, IS_UPDATED, IS_U_NEW, POST_DATE, "
                          "C_NAME, RCP_NAME, SHIPPING, P_NAME) VALUES (?, ?, ?, 'x', ?, ?, ?, ?, ?, ?, 'Door')",
                          {id, incoming ? 1 : 0, status, updated ? 1 : 0, userNew ? 1 : 0, date,
                           "Buyer " + id, "Seller " + id, shipping});
}

// Joins the code and the member's new-flag with a slash, as the orderSpace rows expect. Status 1
// with IS_U_NEW 1 reads "1/1".
QString StatusAndFlag(const QString &id)
{
    return Scalar("SELECT STATUS_CODE || '/' || IS_U_NEW FROM Orders WHERE ID = ?", {id});
}

// Adds a parent message owned by P2 and tied to a record through CONTEXT_ID and CONTEXT_TYPE. Both
// dates take `latest`, so that one value alone orders the threads.
void AddThread(const QString &id, const QString &contextId, const QString &contextType, const QString &latest)
{
    theDatabase().Execute("INSERT INTO Messages (ID, CONTEXT_ID, CONTEXT_TYPE, OWNER_ID, IS_PARENT, STATUS_CODE, "
                          "MESSAGE_SUBJ, POST_DATE, LATEST_POST_DATE) VALUES (?, ?, ?, 'P2', 1, 1, 'Re', ?, ?)",
                          {id, contextId, contextType, latest, latest});
}

// A host whose SelectNode shows the node's list, as the main window does.
class NavigatingHost : public FakeListHost
{
public:
    // Logs the call before anything else, so tests can count it even when no list is attached.
    void SelectNode(int nodeId) override
    {
        log.Add(QStringLiteral("SelectNode|%1").arg(nodeId));
        node = nodeId;
        // Only node 118 goes to the messages list; every other id goes to the queries list, which
        // may be null.
        XBaseListCtrl *list = nodeId == 118 ? static_cast<XBaseListCtrl *>(messages) : queries;
        // With no list attached, the call stops after logging.
        if (!list)
            return;
        // The folder is set before Refill so the refill loads that node's rows.
        list->SetFolder(nodeId);
        list->Refill();
        list->show();
    }
    // Non-owning pointers to lists that live on a test's stack; cleanup nulls them.
    XMessageListCtrl *messages = nullptr;
    XQueryListCtrl *queries = nullptr;
};

} // namespace

// Qt Test runs init before and cleanup after each private slot, and pairs each slot with its _data
// slot, when there is one, to run it once per row.
class TestDealsOrders : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // A new application per test, built with the views options.
        m_app = std::make_unique<TestApp>(ViewsOptions());
        // QVERIFY stops the test here if the database cannot be set up.
        QVERIFY(theDatabase().init());
        // The host is shared by every test, so its log and node are cleared so that one test's
        // calls never count in the next.
        m_host.log.Clear();
        m_host.node = 0;
    }
    void cleanup()
    {
        // Resets the app first, which destroys the database and dialogs of this test.
        m_app.reset();
        // The lists these point to were locals of the finished test; nulling them keeps a later
        // SelectNode from reaching freed widgets.
        m_host.messages = nullptr;
        m_host.queries = nullptr;
    }

    // Space on the last of two rows marks it and moves to the first, alone.
    void hotDealSpace_data()
    {
        // Each row gives the node, the direction and starting code of both deals, and the expected
        // code/text of H2 after the first and second press.
        QTest::addColumn<int>("node");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("afterOne");
        QTest::addColumn<QString>("afterTwo");
        // Own deals are never marked. Incoming ones toggle on each press: for example, "incoming
        // read" goes from 1 to 0/New, then back to 1/Read.
        QTest::newRow("own: nothing") << 131 << false << 0 << "0/New" << "0/New";
        QTest::newRow("incoming read") << 130 << true << 1 << "0/New" << "1/Read";
        QTest::newRow("incoming new") << 130 << true << 0 << "1/Read" << "0/New";
    }
    void hotDealSpace()
    {
        QFETCH(int, node);
        QFETCH(bool, incoming);
        QFETCH(int, status);
        QFETCH(QString, afterOne);
        QFETCH(QString, afterTwo);
        // The later date puts H1 first and H2 on row 1, the row that is clicked.
        AddDeal("H1", "top", incoming, status, "2024-05-02 10:00:00");
        AddDeal("H2", "bottom", incoming, status, "2024-05-01 10:00:00");
        m_host.node = node;
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, node);
        // Re-reads H2 on each call, so each assertion sees the state after that press.
        const auto deal = [] { return Scalar("SELECT STATUS_CODE || '/' || STATUS FROM HotDeals WHERE ID = 'H2'"); };
        ClickRow(list, 1);
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(deal(), afterOne);
        // After the press, a single row is selected: row 0 for incoming deals and still row 1 for
        // own ones.
        QCOMPARE(Selected(list), QList<int>{incoming ? 0 : 1});
        // Clicks row 1 again, since the first press may have moved the selection away from it.
        ClickRow(list, 1);
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(deal(), afterTwo);
        // H1 keeps its seeded code, so only the clicked row is marked.
        QCOMPARE(Scalar("SELECT STATUS_CODE FROM HotDeals WHERE ID = 'H1'"), QString::number(status));
        // Incoming deals refresh the counters once per press, with first argument 7; own deals,
        // where nothing changes, refresh them never.
        QCOMPARE(m_host.log.Count("RefreshCounters|7|"), incoming ? 2 : 0);
    }

    void orderSpace_data()
    {
        // Each row gives the node, the seeded order fields, and the expected "code/IS_U_NEW" after
        // one Space.
        QTest::addColumn<int>("node");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("updated");
        QTest::addColumn<bool>("userNew");
        QTest::addColumn<QString>("after");
        // Pending sales toggle between 0 and 1 unless the member's new-flag is set, as in the
        // third row, which stays "1/1". Confirmed orders with updates flip IS_U_NEW and keep
        // status 5, and the others do not change.
        QTest::newRow("pending sale new") << 195 << true << 0 << false << false << "1/0";
        QTest::newRow("pending sale read") << 195 << true << 1 << false << false << "0/0";
        QTest::newRow("pending sale read, member's new") << 195 << true << 1 << false << true << "1/1";
        QTest::newRow("confirmed, updates new") << 199 << false << 5 << true << true << "5/0";
        QTest::newRow("confirmed, updates seen") << 199 << false << 5 << true << false << "5/1";
        QTest::newRow("confirmed, no updates") << 199 << false << 5 << false << false << "5/0";
        QTest::newRow("purchase order: no marks") << 196 << false << 0 << false << false << "0/0";
        QTest::newRow("completed sale updated") << 198 << true << 5 << true << false << "5/1";
    }
    void orderSpace()
    {
        QFETCH(int, node);
        QFETCH(bool, incoming);
        QFETCH(int, status);
        QFETCH(bool, updated);
        QFETCH(bool, userNew);
        QFETCH(QString, after);
        AddOrder("O1", incoming, status, updated, userNew, "2024-05-01 10:00:00");
        m_host.node = node;
        XOrderListCtrl list(&m_host, nullptr);
        OpenFolder(list, node);
        // Only O1 was seeded, so the folder must show exactly one row.
        QCOMPARE(list.RowCount(), 1);
        ClickRow(list, 0);
        // Print (Ctrl+P) follows the selection: every order page prints its order.
        QVERIFY(list.CanDo(XBaseListCtrl::OpPrint));
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(StatusAndFlag("O1"), after);
        // Every row, including those where nothing changes, expects exactly one host call:
        // RefreshCounters with 8 and the node.
        QCOMPARE(m_host.log.Calls(), QStringList{QStringLiteral("RefreshCounters|8|%1").arg(node)});
    }

    void orderColumnsFollowTheNode()
    {
        // O1 has shipping 0 and O2 the default 5; O2 is newer, so it comes first by date.
        AddOrder("O1", false, 5, false, false, "2024-05-01 10:00:00", 0);
        AddOrder("O2", false, 5, false, false, "2024-05-02 10:00:00");
        // Naming O2's recipient Zed makes a sort by name reverse the date order.
        theDatabase().Execute("UPDATE Orders SET RCP_NAME = 'Zed' WHERE ID = 'O2'");
        m_host.node = 199;
        XOrderListCtrl list(&m_host, nullptr);
        OpenFolder(list, 199);
        // At this node, column 2 is headed Seller and shows RCP_NAME.
        QCOMPARE(list.model()->headerData(2, Qt::Horizontal).toString(), QString("Seller"));
        // By default the rows run newest first, so O2 (Zed) comes before O1.
        QCOMPARE(ColumnTexts(list, 2), (QStringList{"Zed", "Seller O1"}));
        // Column 7 shows shipping as dollars with two decimals: 5 becomes "$5.00" and 0 becomes
        // "$0.00".
        QCOMPARE(ColumnTexts(list, 7), (QStringList{"$5.00", "$0.00"}));
        // A header click sorts by that column ascending, and "Seller O1" sorts before "Zed".
        ClickHeader(list, 2);
        QCOMPARE(list.GetSortOrder(), QString("RCP_NAME ASC"));
        QCOMPARE(ColumnTexts(list, 2), (QStringList{"Seller O1", "Zed"}));
        // GetSelectedProperty reads a named field of the selected order; here "status" comes back
        // empty.
        QCOMPARE(list.GetSelectedProperty("is_incoming"), QString("0"));
        QCOMPARE(list.GetSelectedProperty("status"), QString());

        // An incoming order for the other node, which the first one did not show.
        AddOrder("O3", true, 0, false, false, "2024-05-03 10:00:00");
        // The same control is switched to another folder; Refill is needed for its rows to load.
        list.SetFolder(195);
        list.Refill();
        // At the incoming node, column 2 is headed Buyer and shows C_NAME.
        QCOMPARE(list.model()->headerData(2, Qt::Horizontal).toString(), QString("Buyer"));
        QCOMPARE(ColumnTexts(list, 2), QStringList{"Buyer O3"});
        QCOMPARE(list.GetSortOrder(), QString("POST_DATE DESC"));  // another node: its own sort
        m_host.node = 195;  // the frame, once the page is shown
        ClickHeader(list, 2);
        // The same header now sorts by C_NAME, since the column maps to a different field at this
        // node.
        QCOMPARE(list.GetSortOrder(), QString("C_NAME ASC"));
        // Return on the selected order asks the host to update it, once.
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(m_host.log.Count("UpdateSelectedOrder"), 1);
    }

    // Own deals are withdrawn from the server first; a refused one stays with
    // the server's reason shown, the others go locally in one transaction.
    void mixedHotDealDelete()
    {
        // Answers are queued in order: the first removeDeal gets success, the second gets code 17
        // with the server's reason.
        NetInit net;
        FakeServer server;
        LogInAt(server);
        FakeServer::Answer ok;
        ok.body = FakeServer::Response(0);
        FakeServer::Answer refused;
        refused.body = FakeServer::Response(17, {}, "The deal has open orders");
        server.Enqueue("removeDeal", ok);
        server.Enqueue("removeDeal", refused);
        // The dates set the row order: OWN1, OWN2, IN1, then IN2, with the two own deals outgoing.
        AddDeal("OWN1", "mine", false, 0, "2024-05-03 10:00:00");
        AddDeal("OWN2", "mine too", false, 0, "2024-05-02 10:00:00");
        AddDeal("IN1", "theirs", true, 1, "2024-05-01 10:00:00");
        AddDeal("IN2", "kept", true, 1, "2024-04-01 10:00:00");
        m_host.node = 0;
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 0);
        // Control-clicks add rows 1 and 2, so all rows except IN2 are selected.
        ClickRow(list, 0);
        ClickRow(list, 1, Qt::ControlModifier);
        ClickRow(list, 2, Qt::ControlModifier);
        // The delete reports success even though one withdrawal was refused.
        QVERIFY(list.DeleteSelected());

        const QList<FakeServer::Request> sent = server.RequestsFor("removeDeal");
        // Only own deals are sent to the server, one request each, in row order.
        QCOMPARE(sent.size(), 2);
        QVERIFY(sent[0].body.contains("<deal_id>OWN1</deal_id>"));
        QVERIFY(sent[1].body.contains("<deal_id>OWN2</deal_id>"));
        // OWN1 was withdrawn and removed, IN1 was removed locally, and the refused OWN2 is kept
        // along with the unselected IN2.
        QCOMPARE(Scalar("SELECT GROUP_CONCAT(ID) FROM (SELECT ID FROM HotDeals ORDER BY ID)"), QString("IN2,OWN2"));
        // The refusal is shown once, in a box carrying the server's text.
        QCOMPARE(m_app->dialogs.log.Calls().filter("MessageBox|"),
                 QStringList{"MessageBox|The deal has open orders|Cannot remove the hot deal|16"});
        // Column 9 shows the ids; after the delete the list holds the two kept rows, newest first.
        QCOMPARE(ColumnTexts(list, 9), (QStringList{"OWN2", "IN2"}));
        // Stops the server before the test returns.
        server.Stop();
    }

    // Every road that withdraws an own deal (Delete in My Hot Deals, the
    // payment page left unpaid) leaves the same state for the same answer,
    // and the next start tells only of a withdrawal that did not finish.
    void everyWithdrawalKeepsTheSameStates_data()
    {
        QTest::addColumn<bool>("fromForm");
        QTest::addColumn<int>("answer");  // result code; -1 dropped, -2 the program ends meanwhile
        QTest::addColumn<bool>("rowStuck");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("toldAtStart");
        // One withdrawal outcome: the answer code, whether local deletes fail, the expected
        // "code|text" rows left in HotDeals, and whether a restart reports it.
        struct Case
        {
            const char *name;
            int answer;
            bool rowStuck;
            const char *state;
            bool told;
        };
        // An empty state means the row was removed. "Not withdrawn" keeps it, "Withdrawing" is
        // left when waiting is cut off, and "Withdrawn" remains when the server agreed but the
        // local delete failed.
        const Case cases[] = {
            {"withdrawn", 0, false, "", false},
            {"refused", 7, false, "5|Not withdrawn", false},
            {"no answer", -1, false, "5|Not withdrawn", false},
            {"program ends", -2, false, "4|Withdrawing", true},
            {"withdrawn, row kept here", 0, true, "6|Withdrawn", false},
        };
        // Each case runs once per road, so the table has ten rows.
        for (bool fromForm : {false, true}) {
            for (const Case &c : cases)
                QTest::addRow("%s, %s", fromForm ? "payment page" : "My Hot Deals", c.name)
                    << fromForm << c.answer << c.rowStuck << QString(c.state) << c.told;
        }
    }
    void everyWithdrawalKeepsTheSameStates()
    {
        QFETCH(bool, fromForm);
        QFETCH(int, answer);
        QFETCH(bool, rowStuck);
        QFETCH(QString, state);
        QFETCH(bool, toldAtStart);
        NetInit net;
        FakeServer server;
        LogInAt(server);
        FakeServer::Answer removal;
        // Positive answers are sent as that result code; 0, -1 and -2 all send code 0 with the
        // same reason text.
        removal.body = FakeServer::Response(answer > 0 ? answer : 0, {}, "The deal has open orders");
        // -1 makes the server drop the answer.
        removal.drop = answer == -1;
        // -2 holds the answer for 20 seconds and, after 300 ms, cancels the foreground waits so
        // the wait ends as it would when the program closes.
        if (answer == -2) {
            removal.delayMs = 20000;
            QTimer::singleShot(300, [] { CancelForegroundWaits(); });
        }
        server.Script("removeDeal", removal);
        // The trigger aborts every delete on HotDeals, so the local removal fails after the server
        // has agreed.
        if (rowStuck)
            theDatabase().Execute("CREATE TRIGGER stuck BEFORE DELETE ON HotDeals BEGIN SELECT RAISE(ABORT, 'disk "
                                  "full'); END");
        QString id = "OWN1";
        if (fromForm) {
            // Points the module folder at the sources' res directory before the form is built.
            m_app->App().SetModuleFolder(TestEnv::SourceDir() + "/res/");
            // newDeal answers with OWN1, so the deal the form sends and later withdraws has the
            // same id the checks use.
            server.Script("newDeal", FakeServer::Answer{FakeServer::Response(0, "<deal_id>OWN1</deal_id>")});
            HotDealForm form;
            form.title = "Wheel";
            SubmitPipeline pipeline;
            const FormOutcome sent = form.Submit(pipeline);
            // Submit must report Sent; if it does not, the dialog log is printed to show why.
            QVERIFY2(sent == FormOutcome::Sent, qPrintable(m_app->dialogs.log.Calls().join('\n')));
            // WithdrawDeal returns true only when the server answered 0.
            QCOMPARE(form.WithdrawDeal(), answer == 0);
            // Unpaid, the deal is withdrawn: the member reads why.
            const QStringList boxes = m_app->dialogs.log.Calls().filter("MessageBox|");
            // The expected message box for each answer; the cut-off wait (-2) expects none.
            const char *told = answer == 0    ? "The hot deal was not paid, so it was withdrawn from the marketplace."
                               : answer == -2 ? nullptr
                                              : "The hot deal was not paid, but it could not be withdrawn";
            QCOMPARE(boxes.size(), told ? 1 : 0);
            if (told)
                QVERIFY2(boxes[0].contains(QLatin1String(told)), qPrintable(boxes[0]));
        } else {
            // The list road: an own deal at node 131 is selected and deleted.
            AddDeal(id, "mine", false, 0, "2024-05-03 10:00:00");
            m_host.node = 131;
            XHotDealListCtrl list(&m_host, nullptr);
            OpenFolder(list, 131);
            ClickRow(list, 0);
            list.DeleteSelected();
        }
        // Clears the cancelled state left by the -2 timer, so later waits are not cut short.
        ClearForegroundWaitsCancelled();
        // Exactly one removeDeal request is sent on every road and for every answer.
        QCOMPARE(server.RequestsFor("removeDeal").size(), 1);
        const auto row = [] {
            // IFNULL turns "no rows left" into an empty string, matching the empty state of the
            // removed cases.
            return Scalar("SELECT IFNULL(GROUP_CONCAT(STATUS_CODE || '|' || STATUS), '') FROM HotDeals");
        };
        QCOMPARE(row(), state);
        // Only the cut-off withdrawal is reported at the next start; TakeUnfinishedWithdrawals
        // returns its id.
        QCOMPARE(XHotDealSet::TakeUnfinishedWithdrawals(), toldAtStart ? QStringList{id} : QStringList());
        if (rowStuck) {
            // With the trigger gone, this call reports nothing, yet the next row() check shows the
            // stuck "Withdrawn" row removed.
            theDatabase().Execute("DROP TRIGGER stuck");
            QCOMPARE(XHotDealSet::TakeUnfinishedWithdrawals(), QStringList());
            QCOMPARE(row(), QString());
        }
        server.Stop();
    }

    // "getOrder" stores the billing of the selected order; a refusal is shown and stores nothing.
    void paymentInfo()
    {
        NetInit net;
        FakeServer server;
        LogInAt(server);
        // A success without the payment would end the only fetch there is.
        FakeServer::Answer noOrder;
        // A success with no order element inside.
        noOrder.body = FakeServer::Response(0, "<orders/>");
        FakeServer::Answer noBilling;
        // A success naming the order but holding no billing block.
        noBilling.body = FakeServer::Response(0, "<order><order_id>O1</order_id></order>");
        FakeServer::Answer ok;
        // A complete billing block, card number and verification number included.
        ok.body = FakeServer::Response(0, "<order><billing_info><name>Pat Buyer</name>"
                                          "<payment_method>card</payment_method>"
                                          "<cc_number>4111111111111111</cc_number><cc_v_number>737</cc_v_number>"
                                          "</billing_info></order>");
        FakeServer::Answer refused;
        // A refusal, code 9, with the server's text.
        refused.body = FakeServer::Response(9, {}, "No such order");
        FakeServer::Answer another;
        // A success that names O2, not the order that was asked for.
        another.body = FakeServer::Response(0, "<order><order_id>O2</order_id><billing_info><name>Someone Else</name>"
                                               "</billing_info></order>");
        // The queued order matches the order of the fetches below, one answer per fetch.
        server.Enqueue("getOrder", noOrder);
        server.Enqueue("getOrder", noBilling);
        server.Enqueue("getOrder", ok);
        server.Enqueue("getOrder", refused);
        server.Enqueue("getOrder", another);
        XOrderListCtrl list(&m_host, nullptr);
        OpenOrderLackingPayment(list);
        const QString missing = "MessageBox|The server's answer holds no payment information. Nothing was changed; "
                                "please try again.|Cannot get the payment information|16";
        // The first two answers, with no order and with no billing, each fail with the same box,
        // the i-th one in the log.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!list.FetchPaymentInfo(true));
            QCOMPARE(m_app->dialogs.log.Calls().filter("MessageBox|").value(i), missing);
            // B_NAME stays null, read here as empty, and IS_BILLING_FULL stays 0, so nothing was
            // stored.
            QCOMPARE(Scalar("SELECT IFNULL(B_NAME, '') || '/' || IS_BILLING_FULL FROM Orders"), QString("/0"));
            // The page keeps exactly one get_billing_info="1" mark, so the fetch is still offered.
            QCOMPARE(QString(list.GetOrderXml(0)).count("get_billing_info=\"1\""), 1);
        }
        // The third answer is stored.
        QVERIFY(list.FetchPaymentInfo(true));
        // The request names the selected order, O1.
        QVERIFY(server.RequestsFor("getOrder")[0].body.contains("<order_id>O1</order_id>"));
        // Name, method and the full-billing flag are stored together.
        QCOMPARE(Scalar("SELECT B_NAME || '/' || PAYMENT_METHOD || '/' || IS_BILLING_FULL FROM Orders"),
                 QString("Pat Buyer/card/1"));
        // The card is sealed in the table, and in clear on the page.
        QVERIFY(Scalar("SELECT CC_NUMBER FROM Orders").startsWith("kvs2:"));
        // The verification number is stored with the same prefix as the card number.
        QVERIFY(Scalar("SELECT CC_V_NUMBER FROM Orders").startsWith("kvs2:"));
        // The page built for row 0 shows the number as received.
        QVERIFY(QString(list.GetOrderXml(0)).contains("<cc_number>4111111111111111</cc_number>"));
        // The fourth fetch gets the refusal; mid(2) skips the two earlier boxes, leaving only the
        // server's text.
        QVERIFY(!list.FetchPaymentInfo(true));
        QCOMPARE(m_app->dialogs.log.Calls().filter("MessageBox|").mid(2),
                 QStringList{"MessageBox|No such order|Cannot get the payment information|16"});
        // Another order's answer is refused and stored nowhere.
        QVERIFY(!list.FetchPaymentInfo(true));
        // The wrong-order answer gets its own box.
        QCOMPARE(m_app->dialogs.log.Calls().filter("MessageBox|").last(),
                 QString("MessageBox|The server answered with another order's information. Nothing was changed; please "
                         "try again.|Cannot get the payment information|16"));
        // The billing stored by the third fetch is left as it was.
        QCOMPARE(Scalar("SELECT B_NAME FROM Orders"), QString("Pat Buyer"));
        // The log names the id that was asked for.
        QVERIFY(m_app->LogText().contains("not the \"O1\" asked for; refused"));
        server.Stop();
    }

    // The fetched block is stored, or the member is told it could not be
    // kept and why: the store refusing it in each way it can, while the
    // server answers (the block may not be given again).
    void paymentInfoThatCannotBeKept_data()
    {
        // Each row names how the store fails while the server answers, and the reason the member
        // must read.
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("why");
        QTest::newRow("order removed") << "removed"
                                       << "The order is no longer stored on this computer (it was removed while the "
                                          "server answered).";
        QTest::newRow("change not taken") << "ignored" << "The database did not take the change.";
        // Only a prefix; the trigger's own message follows it, which is checked further down.
        QTest::newRow("change refused") << "aborted" << "The database refused it: ";
        QTest::newRow("seal refused") << "vault"
                                      << "The payment information cannot be kept safely now: the desktop keyring is "
                                         "locked or refused (the unlock prompt was dismissed). Unlock the keyring and "
                                         "try again.";
    }
    void paymentInfoThatCannotBeKept()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, why);
        // The fake keyring is used for the vault's key during this test.
        FakeKeyring keyring;
        // Forget runs before the test and, through the scope guard, on every exit, so vault state
        // never passes between tests.
        PaymentVault::Forget();
        const auto forget = qScopeGuard([] { PaymentVault::Forget(); });
        NetInit net;
        FakeServer server;
        LogInAt(server);
        // The responder runs while the fetch is in flight, so each refusal happens after the
        // request was sent and before the answer is stored.
        server.SetResponder("getOrder", [&](const FakeServer::Request &) -> std::optional<FakeServer::Answer> {
            if (refusal == "removed")
                theDatabase().Execute("DELETE FROM Orders WHERE ID = 'O1'");
            else if (refusal == "ignored")
                theDatabase().Execute("CREATE TRIGGER refuse BEFORE UPDATE ON Orders BEGIN SELECT RAISE(IGNORE); END");
            else if (refusal == "aborted")
                theDatabase().Execute("CREATE TRIGGER refuse BEFORE UPDATE ON Orders BEGIN "
                                      "SELECT RAISE(ABORT, 'orders are read only'); END");
            else if (refusal == "vault") {
                // Locked once the fetch was allowed: the key is asked for again.
                keyring.Set([](FakeKeyring::State &s) { s.readsLocked = s.writesLocked = true; });
                PaymentVault::Forget();
            }
            // Releases the database connection the responder used before the answer goes back.
            theDatabase().ReleaseThreadConnection();
            FakeServer::Answer ok;
            ok.body = FakeServer::Response(0, "<order><order_id>O1</order_id><billing_info><name>Pat Buyer</name>"
                                              "<cc_number>4111111111111111</cc_number></billing_info></order>");
            return ok;
        });
        XOrderListCtrl list(&m_host, nullptr);
        OpenOrderLackingPayment(list);
        // The fetch fails in every case, even though the server answered with a full block.
        QVERIFY(!list.FetchPaymentInfo(true));
        // Exactly one request is sent; the failed store does not trigger another fetch.
        QCOMPARE(server.RequestsFor("getOrder").size(), 1);
        const QStringList boxes = m_app->dialogs.log.Calls().filter("MessageBox|");
        QCOMPARE(boxes.size(), 1);
        // The box text is PaymentNotKeptText filled with the order id and the row's reason.
        const QString said = QString(XOrderListCtrl::PaymentNotKeptText).arg("O1", why);
        const QString box = boxes[0];
        QVERIFY2(box.startsWith("MessageBox|" + said) && box.endsWith("|Cannot keep the payment information|16"),
                 qPrintable(box));
        if (refusal == "aborted")
            QVERIFY2(box.contains("orders are read only"), qPrintable(box));
        // The log names the order but never holds the card number.
        QVERIFY(m_app->LogText().contains("the payment information of \"O1\" could not be kept"));
        QVERIFY(!m_app->LogText().contains("4111111111111111"));
        // A removed order has no row left to check.
        if (refusal != "removed") {
            // Nothing of the block was kept: the fetch is offered again.
            theDatabase().Execute("DROP TRIGGER IF EXISTS refuse");
            // Both the name and the number are absent and the flag is 0, so the block was not kept
            // in part.
            QCOMPARE(Scalar("SELECT IFNULL(B_NAME, '') || '/' || IFNULL(CC_NUMBER, '') || '/' || IS_BILLING_FULL "
                            "FROM Orders"),
                     QString("//0"));
        }
        server.Stop();
    }

    // "Get payment information" with a keyring that can keep no key: nothing
    // is asked of the server, and the member reads why.
    void paymentInfoNotAskedWhileNoKeyCanBeKept()
    {
        FakeKeyring keyring;
        // Both reads and writes are refused from the start.
        keyring.Set([](FakeKeyring::State &s) { s.readsLocked = s.writesLocked = true; });
        // Forget means a key held earlier cannot stand in for the locked keyring.
        PaymentVault::Forget();
        NetInit net;
        FakeServer server;
        LogInAt(server);
        XOrderListCtrl list(&m_host, nullptr);
        OpenOrderLackingPayment(list);
        // The fetch fails before anything is sent.
        QVERIFY(!list.FetchPaymentInfo(true));
        // No request reaches the server.
        QCOMPARE(server.RequestsFor("getOrder").size(), 0);
        const QStringList boxes = m_app->dialogs.log.Calls().filter("MessageBox|");
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains("the desktop keyring is locked or refused") &&
                     boxes[0].endsWith("|Cannot get the payment information|16"),
                 qPrintable(boxes[0]));
        server.Stop();
        // Forgets the key again, so the locked state does not reach other tests.
        PaymentVault::Forget();
    }

    void hotDealRulesAndPreview()
    {
        AddDeal("H1", "theirs", true, 0, "2024-05-02 10:00:00");
        // H2 is given an empty owner.
        AddDeal("H2", "no owner", true, 1, "2024-05-01 10:00:00", QString());
        m_host.node = 130;
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130);
        // Right after opening, the first row, H1, is selected, and its status is 0.
        QCOMPARE(list.GetSelectedStatus(), 0);
        // An unread incoming deal can be marked read and contacted, but not marked new.
        QVERIFY(list.CanDo(XBaseListCtrl::OpMarkRead));
        QVERIFY(!list.CanDo(XBaseListCtrl::OpMarkNew));
        QVERIFY(list.CanDo(XBaseListCtrl::OpContact));
        // Return marks H1 read before the preview opens.
        QTest::keyClick(&list, Qt::Key_Return);  // opens the preview, marked read first
        QCOMPARE(Scalar("SELECT STATUS FROM HotDeals WHERE ID = 'H1'"), QString("Read"));
        // The preview is the last host call.
        QVERIFY(m_host.log.Calls().endsWith("ShowHotDealPreview"));
        ClickRow(list, 1);
        // Contact is not offered for H2, which has no owner.
        QVERIFY(!list.CanDo(XBaseListCtrl::OpContact));
        list.DeselectAll();
        // With nothing selected, the status is -1.
        QCOMPARE(list.GetSelectedStatus(), -1);
        // Delete needs a selection.
        QVERIFY(!list.CanDo(XBaseListCtrl::OpDelete));
    }

    // The viewer's Next reads the next deal: it is marked read, the counters
    // follow, and the selection stays on it; an own deal is left as it is.
    void viewerStepMarksRead()
    {
        AddDeal("H1", "first", true, 0, "2024-05-02 10:00:00");
        AddDeal("H2", "second", true, 0, "2024-05-01 10:00:00");
        AddDeal("H3", "mine", false, 0, "2024-04-30 10:00:00");
        m_host.node = 130;
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130);
        // Stepping to row 1 marks H2 read and leaves H1 unread.
        list.GoToItem(1);
        QCOMPARE(Scalar("SELECT STATUS_CODE || '/' || STATUS FROM HotDeals WHERE ID = 'H2'"), QString("1/Read"));
        QCOMPARE(Scalar("SELECT STATUS_CODE FROM HotDeals WHERE ID = 'H1'"), QString("0"));
        // The selection follows the step to row 1.
        QCOMPARE(list.GetSelectedItem(), 1);
        // H2 is already read, so Mark Read is no longer offered.
        QVERIFY(!list.CanDo(XBaseListCtrl::OpMarkRead));
        // One counter refresh for the one deal marked.
        QCOMPARE(m_host.log.Count("RefreshCounters|7|"), 1);
        // At node 131 the only row is H3, an own deal.
        m_host.node = 131;
        OpenFolder(list, 131);
        list.GoToItem(0);
        // Stepping onto an own deal leaves its code at 0.
        QCOMPARE(Scalar("SELECT STATUS_CODE FROM HotDeals WHERE ID = 'H3'"), QString("0"));
    }

    // The note lands on the selected record alone, quotes and "%" kept, and its details show again.
    void comments_data()
    {
        // Runs the same checks on the hot-deal list and on the order list.
        QTest::addColumn<bool>("deals");
        QTest::newRow("hot deal") << true;
        QTest::newRow("order") << false;
    }
    void comments()
    {
        QFETCH(bool, deals);
        // The same ids exist in both tables, so a note stored in the wrong table or on the wrong
        // row would fail the checks.
        AddDeal("R1", "top", true, 1, "2024-05-02 10:00:00");
        AddDeal("R2", "bottom", true, 1, "2024-05-01 10:00:00");
        AddOrder("R1", true, 1, false, false, "2024-05-02 10:00:00");
        AddOrder("R2", true, 1, false, false, "2024-05-01 10:00:00");
        std::unique_ptr<XBaseListCtrl> list;
        if (deals)
            list = std::make_unique<XHotDealListCtrl>(&m_host, nullptr);
        else
            list = std::make_unique<XOrderListCtrl>(&m_host, nullptr);
        FakeBrowser browser;
        list->SetDetailsBrowser(&browser);
        // The first row of each list is R1, so the click on row 1 selects R2.
        OpenFolder(*list, deals ? 130 : 195);
        ClickRow(*list, 1);
        // A zero wait lets queued events run, such as the details page for the click, before the
        // browser log is cleared.
        QTest::qWait(0);
        browser.log.Clear();
        // A quote, a percent sign, an ampersand and markup, all of which must come back unchanged.
        const QString note = QStringLiteral("it's 100% & <b>done</b>");
        QVERIFY(list->SetComments(note));
        const QString table = deals ? "HotDeals" : "Orders";
        // The table name is built into the statement; Scalar binds only values.
        QCOMPARE(Scalar("SELECT COMMENTS FROM [" + table + "] WHERE ID = 'R2'"), note);
        // Only the selected row received the note.
        QCOMPARE(Scalar("SELECT COUNT(*) FROM [" + table + "] WHERE COMMENTS IS NOT NULL"), QString("1"));
        QCOMPARE(list->GetComments(), note);
        // The details browser receives exactly one call after the note is stored.
        QCOMPARE(browser.log.Calls().size(), 1);  // the page again (no sheets here: cleared)
        list->DeselectAll();
        // With no selection, the note is not stored and the call returns false.
        QVERIFY(!list->SetComments("lost"));
    }

    // The record's thread (the latest of several) is selected on the Messages
    // page; a record without one leaves the page alone.
    void showMessages_data()
    {
        QTest::addColumn<bool>("deals");
        QTest::newRow("hot deal") << true;
        QTest::newRow("order") << false;
    }
    void showMessages()
    {
        QFETCH(bool, deals);
        // The CONTEXT_TYPE string the threads of this list use.
        const QString type = deals ? "deal" : "order";
        AddDeal("R1", "top", true, 1, "2024-05-02 10:00:00");
        AddDeal("R2", "bottom", true, 1, "2024-05-01 10:00:00");
        AddOrder("R1", true, 1, false, false, "2024-05-02 10:00:00");
        AddOrder("R2", true, 1, false, false, "2024-05-01 10:00:00");
        // T1 and T2 match R2 and this list's type, and T2 is the latest of them.
        AddThread("T1", "R2", type, "2024-05-03 10:00:00");
        AddThread("T2", "R2", type, "2024-05-04 10:00:00");
        // T3 is newer but of the other type, so it must not be picked.
        AddThread("T3", "R2", deals ? "order" : "deal", "2024-05-05 10:00:00");
        // T4 is the newest of all, but its id only begins with R1, so an exact match must ignore
        // it.
        AddThread("T4", "R1x", type, "2024-05-06 10:00:00");
        XMessageListCtrl messages(&m_host, nullptr);
        // Registered so the host's SelectNode can refill and show this list.
        m_host.messages = &messages;
        std::unique_ptr<XBaseListCtrl> list;
        if (deals)
            list = std::make_unique<XHotDealListCtrl>(&m_host, nullptr);
        else
            list = std::make_unique<XOrderListCtrl>(&m_host, nullptr);
        OpenFolder(*list, deals ? 130 : 195);
        // ShowMessages is called on each concrete type through a cast.
        const auto show = [&] {
            if (auto *d = qobject_cast<XHotDealListCtrl *>(list.get()))
                d->ShowMessages();
            else
                qobject_cast<XOrderListCtrl *>(list.get())->ShowMessages();
        };
        // R1, on row 0, has no thread of its own, so the Messages page is not selected.
        ClickRow(*list, 0);
        show();
        QVERIFY(m_host.log.Calls().filter("SelectNode").isEmpty());
        ClickRow(*list, 1);
        show();
        // For R2, the host switches to node 118, which NavigatingHost maps to the messages list.
        QCOMPARE(m_host.log.Calls().filter("SelectNode"), QStringList{"SelectNode|118"});
        // Of the threads that match, only the latest one, T2, is selected.
        QCOMPARE(messages.SelectedKeys(), QStringList{"T2"});
    }

    // An order placed from a quote selects that quote on its page; an order
    // from anything else, or from a quote that is gone, says so.
    void goToOrderQuote()
    {
        // Query Q1 with two quotes, A and B, both incoming.
        theDatabase().Execute("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE) VALUES "
                              "('Q1', 0, 0, 2, '2024-05-01 10:00:00')");
        theDatabase().Execute("INSERT INTO Quotes (ID, QUERY_ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE) "
                              "VALUES ('A', 'Q1', 1, 0, 1, '2024-05-01 11:00:00'), "
                              "('B', 'Q1', 1, 0, 1, '2024-05-01 12:00:00')");
        // By date, the rows are O1, O2, O3.
        AddOrder("O1", false, 1, false, false, "2024-05-03 10:00:00");
        AddOrder("O2", false, 1, false, false, "2024-05-02 10:00:00");
        AddOrder("O3", false, 1, false, false, "2024-05-01 10:00:00");
        // O1 comes from quote A; O2 has the id A but type deal; O3 names a quote that does not
        // exist.
        theDatabase().Execute("UPDATE Orders SET CONTEXT_ID = 'A', CONTEXT_TYPE = 'quote' WHERE ID = 'O1'");
        theDatabase().Execute("UPDATE Orders SET CONTEXT_ID = 'A', CONTEXT_TYPE = 'deal' WHERE ID = 'O2'");
        theDatabase().Execute("UPDATE Orders SET CONTEXT_ID = 'gone', CONTEXT_TYPE = 'quote' WHERE ID = 'O3'");
        XQueryListCtrl queries(&m_host, nullptr);
        // Registered so the host's SelectNode can show the query list.
        m_host.queries = &queries;
        XOrderListCtrl list(&m_host, nullptr);
        OpenFolder(list, 196);
        // Called without a click: it acts on the first row, O1, selected on opening.
        list.GoToOrderQuote();
        // Node 20003 is not 118, so NavigatingHost refills the query list there.
        QCOMPARE(m_host.log.Calls().filter("SelectNode"), QStringList{"SelectNode|20003"});
        // Only quote A is selected, not its sibling B.
        QCOMPARE(queries.RowId(queries.GetSelectedItem()), QString("A"));
        QCOMPARE(queries.SelectedCount(), 1);
        // The found quote shows no message.
        QVERIFY(m_app->dialogs.log.Calls().filter("MessageBox|").isEmpty());
        // O2 (wrong type) and O3 (missing quote) each show the same box.
        for (int row : {1, 2}) {
            ClickRow(list, row);
            list.GoToOrderQuote();
        }
        QCOMPARE(m_app->dialogs.log.Calls().filter("MessageBox|"),
                 QStringList(2, "MessageBox|Quote not found|Korvant|64"));
    }

    // Several threads about a query: the member picks one in the selection
    // dialog (or cancels, and nothing moves).
    void severalThreadsAskWhich()
    {
        // The id holds a percent sign, which must come through the window title verbatim.
        theDatabase().Execute("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE, V_YEAR, "
                              "V_MAKE, V_MODEL, P_NAME) VALUES ('Q%2', 0, 0, 2, '2024-05-01 10:00:00', '2004', "
                              "'Ford', 'Focus', 'Door')");
        // Two threads about the query, and one of type quote that must not be offered.
        AddThread("T1", "Q%2", "query", "2024-05-03 10:00:00");
        AddThread("T2", "Q%2", "query", "2024-05-04 10:00:00");
        AddThread("T3", "Q%2", "quote", "2024-05-05 10:00:00");
        XMessageListCtrl messages(&m_host, nullptr);
        m_host.messages = &messages;
        XQueryListCtrl queries(&m_host, nullptr);
        OpenFolder(queries, 20003);
        ClickRow(queries, 0);
        QString title;
        QStringList offered;
        // The timer fires once the modal dialog's event loop is running. It records the title and
        // column 4 of the offered threads, clicks row 1, and presses OK or Cancel.
        const auto answer = [&](bool ok) {
            QTimer::singleShot(0, [&, ok] {
                auto *dlg = qobject_cast<MessSelDlg *>(QApplication::activeModalWidget());
                QVERIFY(dlg);
                title = dlg->windowTitle();
                XMessageListCtrl *list = dlg->Threads();
                // QTRY_VERIFY waits until the list is shown before reading it.
                QTRY_VERIFY(list->isVisible());
                offered = ColumnTexts(*list, 4);
                // Row 1 is T1, since T2 is newer and is listed first.
                ClickRow(*list, 1);
                auto *buttons = dlg->findChild<QDialogButtonBox *>();
                QTest::mouseClick(buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                                  Qt::LeftButton);
            });
        };
        // Cancel: the dialog appeared, but the page did not change.
        answer(false);
        queries.ShowMessages();
        QCOMPARE(title, QString("Messages for Query #Q%2 , 2004 Ford Focus Door"));
        // The quote thread is not offered, leaving two.
        QCOMPARE(offered.size(), 2);
        QVERIFY(m_host.log.Calls().filter("SelectNode").isEmpty());
        // OK: the host switches to the messages page and selects the thread clicked.
        answer(true);
        queries.ShowMessages();
        QCOMPARE(m_host.log.Calls().filter("SelectNode"), QStringList{"SelectNode|118"});
        QCOMPARE(messages.SelectedKeys(), QStringList{"T1"});
    }

    // Whom Send Message writes to, about what, from each list.
    void messageAddress()
    {
        AddDeal("D1", "Brake pads", true, 1, "2024-05-02 10:00:00", "C9");
        AddOrder("O1", true, 1, false, false, "2024-05-03 10:00:00");
        AddOrder("O2", false, 1, false, false, "2024-05-02 10:00:00");
        AddOrder("O3", false, 1, false, false, "2024-05-01 10:00:00");
        // The buyer id is "B" plus the order id and the recipient id is "S" plus it, so each
        // address shows which field it came from.
        theDatabase().Execute("UPDATE Orders SET C_ID = 'B' || ID, RCP_ID = 'S' || ID");
        // Ids holding a quote are looked up as they are.
        theDatabase().Execute("UPDATE Orders SET ID = 'O''3', RCP_ID = NULL, CONTEXT_ID = 'A''1', "
                              "CONTEXT_TYPE = 'quote' WHERE ID = 'O3'");
        // The quote's own party is P7, called Quoter.
        theDatabase().Execute("INSERT INTO Quotes (ID, QUERY_ID, C_ID, C_NAME) VALUES ('A''1', 'Q1', 'P7', 'Quoter')");
        const auto text = [](const MessageAddress &a) {
            return QStringList{a.contextType, a.contextId, a.recipientId, a.recipientName, a.subject}.join('|');
        };
        MessageAddress a;
        XHotDealListCtrl deals(&m_host, nullptr);
        OpenFolder(deals, 130);
        // Kind 0 gives the plain subject; kinds 2 and 3 add "(Question)" and "(Buy)".
        QVERIFY(deals.GetMessageAddress(0, &a));
        QCOMPARE(text(a), QString("deal|D1|C9|Lee|Hot Deal #D1 - Brake pads"));
        QVERIFY(deals.GetMessageAddress(2, &a));
        QCOMPARE(a.subject, QString("Hot Deal #D1 (Question) - Brake pads"));
        QVERIFY(deals.GetMessageAddress(3, &a));
        QCOMPARE(a.subject, QString("Hot Deal #D1 (Buy) - Brake pads"));

        XOrderListCtrl orders(&m_host, nullptr);
        // Node 0 shows all three orders, newest first: O1, O2, O'3.
        OpenFolder(orders, 0);
        // The incoming O1 is addressed to its buyer and the outgoing O2 to its seller; O'3, with
        // no recipient, is addressed to the party of its quote.
        const QStringList expected{"order|O1|BO1|Buyer O1|Purchase Order #O1 - Door",
                                   "order|O2|SO2|Seller O2|Purchase Order #O2 - Door",
                                   "order|O'3|P7|Quoter|Purchase Order #O'3 - Door"};
        for (int row = 0; row < 3; ++row) {
            ClickRow(orders, row);
            MessageAddress o;
            QVERIFY(orders.GetMessageAddress(0, &o));
            QCOMPARE(text(o), expected[row]);
        }
        // With nothing selected, the call fails and the address is left as a broadcast.
        orders.DeselectAll();
        MessageAddress none;
        QVERIFY(!orders.GetMessageAddress(0, &none));
        QCOMPARE(none.contextType, QString("broadcast"));
    }

    // A query row, a quote row, and a quote row asked for its query.
    void messageAddressOfQueries()
    {
        theDatabase().Execute("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE, V_YEAR, "
                              "V_MAKE, V_MODEL, P_NAME, C_ID, C_NAME) VALUES ('Q1', 0, 0, 2, "
                              "'2024-05-01 10:00:00', '2004', 'Ford', 'Focus', 'Door', 'P1', 'Me')");
        theDatabase().Execute("INSERT INTO Quotes (ID, QUERY_ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE, "
                              "V_YEAR, V_MAKE, V_MODEL, P_NAME, C_ID, C_NAME) VALUES ('A', 'Q1', 1, 0, 1, "
                              "'2024-05-01 11:00:00', '2004', 'Ford', 'Focus', 'Door', 'P7', 'Quoter')");
        XQueryListCtrl queries(&m_host, nullptr);
        OpenFolder(queries, 20003);
        // Selects a row and returns the address of the given kind as one joined string.
        const auto address = [&](int row, int kind) {
            ClickRow(queries, row);
            MessageAddress a;
            // QVERIFY returns from the function it sits in, so it is wrapped in a lambda that
            // returns void; a failure still fails the test.
            [&] { QVERIFY(queries.GetMessageAddress(kind, &a)); }();
            return QStringList{a.contextType, a.contextId, a.recipientId, a.subject}.join('|');
        };
        // Row 0 is the query, row 1 its quote.
        QCOMPARE(address(0, 0), QString("query|Q1|P1|Query #Q1, 2004 Ford Focus Door"));
        QCOMPARE(address(1, 0), QString("quote|A|P7|Quote #A, 2004 Ford Focus Door"));
        // Kind 1 on the quote row gives the address of its query.
        QCOMPARE(address(1, 1), QString("query|Q1|P1|Query #Q1, 2004 Ford Focus Door"));
    }

    // A deal found is selected alone; a missing one selects the first row.
    void locateById()
    {
        AddDeal("H1", "a", true, 1, "2024-05-03 10:00:00");
        AddDeal("H2", "b", true, 1, "2024-05-02 10:00:00");
        AddDeal("H3", "c", true, 1, "2024-05-01 10:00:00");
        XHotDealListCtrl list(&m_host, nullptr);
        FakeBrowser browser;
        list.SetDetailsBrowser(&browser);
        OpenFolder(list, 130);
        // Starts with two rows selected.
        ClickRow(list, 0);
        ClickRow(list, 1, Qt::ControlModifier);
        browser.log.Clear();
        // Found: H3 alone is selected and the details browser is reloaded.
        QVERIFY(list.LocateById("H3", true));
        QCOMPARE(list.SelectedKeys(), QStringList{"H3"});
        QVERIFY(!browser.log.Calls().isEmpty());
        // Missing: false is returned and the first row, H1, is selected.
        QVERIFY(!list.LocateById("H9", false));
        QCOMPARE(list.SelectedKeys(), QStringList{"H1"});
    }

    // The list as the member sees it, a row selected (saved for a look, not blank).
    void screenshotOfHotDeals()
    {
        // Eight deals alternating between codes 0 and 1, dated on days 1 to 8, so the rows are not
        // alike.
        for (int i = 0; i < 8; ++i)
            AddDeal(QStringLiteral("H%1").arg(i), QStringLiteral("Pallet of brake pads %1").arg(i), true, i % 2,
                    QStringLiteral("2024-05-0%1 10:00:00").arg(i + 1));
        m_host.node = 130;
        XHotDealListCtrl list(&m_host, nullptr);
        OpenFolder(list, 130, 260);
        ClickRow(list, 2);
        // Grabs the widget as it paints, with row 2 selected.
        const QImage shot = list.grab().toImage();
        // Samples every fourth pixel in each direction; more than three distinct colours means
        // something was painted.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                colours.insert(shot.pixel(x, y));
        QVERIFY(colours.size() > 3);
        // Saved in a screenshots folder next to the test binary's directory, created if missing.
        const QString folder = QCoreApplication::applicationDirPath() + "/../screenshots";
        QDir().mkpath(folder);
        QVERIFY(shot.save(folder + "/hotdeal-list.png"));
    }

private:
    // The member P1000 logged in, with `server` as the marketplace.
    void LogInAt(FakeServer &server)
    {
        // Starts the server, points the ServerURL setting at it, and sets up a session for member
        // P1000.
        server.Start();
        theSettings().SetString(Setting::ServerURL, server.Url());
        theApp().GetSession().SetPassportId("P1000");
        theApp().GetSession().LoggedIn("S-1");
    }
    // Received Orders showing O1, whose payment block was not fetched yet.
    void OpenOrderLackingPayment(XOrderListCtrl &list)
    {
        AddOrder("O1", true, 0, false, false, "2024-05-01 10:00:00");
        // Sets the full-billing flag to 0 on all orders, so the payment block is still to be
        // fetched.
        theDatabase().Execute("UPDATE Orders SET IS_BILLING_FULL = 0");
        // The node is set before opening, since the list reads it from the host.
        m_host.node = 195;
        OpenFolder(list, 195);
    }

    // Rebuilt in init and dropped in cleanup for every test.
    std::unique_ptr<TestApp> m_app;
    // Shared by all tests; its log, node and list pointers are reset around each one.
    NavigatingHost m_host;
};

// Provides main for this test class; the moc include supplies the Q_OBJECT code.
KORVANT_TEST_MAIN(TestDealsOrders)
#include "tst_dealsorders.moc"
