// The window's message and query commands on the record lists it shows:
// which record a new message is about, and a page's values for a new query.

#include "../views/ViewsFixture.h"
#include "TestEnv.h"

#include "app/Constants.h"
#include "app/XSLTransformer.h"
#include "app/XSettings.h"
#include "db/XMessageSet.h"
#include "dialogs/WaitBox.h"
#include "frame/CMainFrame.h"
#include "frame/CNavigatorTree.h"
#include "frame/FrameCommands.h"
#include "frame/FrameFormHost.h"
#include "dialogs/NodeIds.h"
#include "frame/FrameTables.h"
#include "frame/IFrameDialogs.h"
#include "views/ViewsPaneFactory.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

class RecordingDialogs : public PlaceholderFrameDialogs
{
public:
    int NewQueryDlg(const QString &title, const QMap<QString, QString> &fields) override
    {
        QStringList pairs;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            pairs << it.key() + '=' + it.value();
        log.Add("NewQueryDlg|" + title + '|' + pairs.join(','));
        return answer;
    }
    int NewMessageDlg(const MessageAddress &a) override
    {
        log.Add(QStringList{"NewMessageDlg", a.contextType, a.contextId, a.recipientId, a.subject}.join('|'));
        if (messageSent) {
            // The program's idle moments go on while the form stands.
            if (whileOpen)
                whileOpen();
            // What the sent message's store does to the record it answers.
            XMessageSet::MarkContextReplied(a.contextId, a.contextType);
            return MsgBox::IdOk;
        }
        return answer;
    }
    bool messageSent = false;
    std::function<void()> whileOpen;
    int NewQuoteDlg() override
    {
        log.Add("NewQuoteDlg");
        throw std::bad_alloc();
    }
    int CarQuoteDetail(const QString &caption, const QString &quoteId, bool, int) override
    {
        log.Add("CarQuoteDetail|" + caption + '|' + quoteId);
        return answer;
    }
    int PrintOrderDlg() override
    {
        log.Add("PrintOrderDlg");
        return answer;
    }
    int PrintDetailPage(const QString &html) override
    {
        log.Add(html.contains("O2") ? "PrintDetailPage|O2" : "PrintDetailPage");
        return answer;
    }
    CallLog log;
    int answer = MsgBox::IdCancel;
};

} // namespace

class TestRecordCommands : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        TestApp::Options options = ViewsOptions();
        options.extra[GlobalSlot::XslTransformer] = [] { return std::make_unique<XSLTransformer>(); };
        m_app = std::make_unique<TestApp>(options);
        m_app->App().SetModuleFolder(qEnvironmentVariable("KORVANT_SOURCE_DIR") + "/res/");
        QVERIFY(theDatabase().init());
        m_frame = std::make_unique<CMainFrame>(m_views, &m_dialogs);
        m_views.SetListHost(m_frame.get());
        QVERIFY(m_frame->OnCreate());
        m_frame->resize(1000, 600);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        m_dialogs.log.Clear();
    }
    void cleanup()
    {
        m_frame.reset();
        m_app.reset();
    }

    // Send Message writes about the selected record; on Pending Sales the
    // order is read once written about; without a list it is a broadcast.
    void sendMessageAboutTheSelection()
    {
        AddDeal("H1", "Brake pads", true, 0, "2024-05-02 10:00:00", "C9");
        theDatabase().Execute("INSERT INTO Orders (ID, IS_INCOMING, STATUS_CODE, STATUS, POST_DATE, C_ID, P_NAME) "
                              "VALUES ('O1', 1, 0, 'New', '2024-05-01 10:00:00', 'B1', 'Door')");
        m_frame->SelectNode(130);
        XBaseListCtrl *deals = XBaseListCtrl::FromPane(m_frame->CurrentList());
        QVERIFY(deals);
        ClickRow(*deals, 0);
        m_frame->RunCommand(FrameTables::CmdSendMessage);
        QCOMPARE(m_dialogs.log.Calls(), QStringList{"NewMessageDlg|deal|H1|C9|Hot Deal #H1 - Brake pads"});
        QCOMPARE(Scalar("SELECT STATUS_CODE FROM HotDeals"), QString("0"));

        m_frame->SelectNode(195);
        XBaseListCtrl *orders = XBaseListCtrl::FromPane(m_frame->CurrentList());
        QVERIFY(orders && orders != deals);
        ClickRow(*orders, 0);
        m_dialogs.log.Clear();
        m_frame->RunCommand(FrameTables::CmdSendMessage);
        QCOMPARE(m_dialogs.log.Calls(), QStringList{"NewMessageDlg|order|O1|B1|Purchase Order #O1 - Door"});
        QCOMPARE(Scalar("SELECT STATUS_CODE || STATUS FROM Orders"), QString("1Read"));

        orders->DeselectAll();
        m_dialogs.log.Clear();
        m_frame->RunCommand(FrameTables::CmdSendMessage);
        QCOMPARE(m_dialogs.log.Calls(), QStringList{"NewMessageDlg|broadcast|||"});
    }

    // The toolbar's and the menu's Delete follow the shown list: a poll that
    // brings or takes away its rows, a click that selects one, in every list.
    void deleteFollowsTheList_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("table");
        QTest::newRow("hot deals") << 130
                                   << "INSERT INTO HotDeals (ID, TITLE, IS_INCOMING, STATUS_CODE, STATUS, POST_DATE, C_ID, "
                                      "C_NAME) VALUES ('H1', 'Pads', 1, 0, 'New', '2024-05-02 10:00:00', 'C9', 'Lee')"
                                   << "HotDeals";
        QTest::newRow("pending sales") << 195
                                       << "INSERT INTO Orders (ID, IS_INCOMING, STATUS_CODE, STATUS, POST_DATE, C_ID, "
                                          "P_NAME) VALUES ('O1', 1, 0, 'New', '2024-05-01 10:00:00', 'B1', 'Door')"
                                       << "Orders";
        QTest::newRow("messages") << 118
                                  << "INSERT INTO Messages (ID, CONTEXT_TYPE, OWNER_ID, OWNER_NAME, IS_PARENT, "
                                     "STATUS_CODE, MESSAGE_SUBJ, MESSAGE_BODY, POST_DATE, LATEST_POST_DATE) VALUES "
                                     "('M1', 'broadcast', 'B1', 'Lee', 1, 0, 'Re', 'Hello', '2024-05-01 10:00:00', "
                                     "'2024-05-01 10:00:00')"
                                  << "Messages";
    }
    void deleteFollowsTheList()
    {
        QFETCH(int, node);
        QFETCH(QString, insert);
        QFETCH(QString, table);
        auto *tool = m_frame->findChild<QAction *>(QStringLiteral("tool%1").arg(int(FrameTables::CmdDelete)));
        QVERIFY(tool);
        QAction *menu = m_frame->Action(FrameTables::CmdDelete);
        QVERIFY(menu);
        const auto enabled = [&](bool on) { return tool->isEnabled() == on && menu->isEnabled() == on; };
        m_frame->SelectNode(node);
        XBaseListCtrl *list = XBaseListCtrl::FromPane(m_frame->CurrentList());
        QVERIFY(list);
        QCOMPARE(list->RowCount(), 0);
        QVERIFY(enabled(false));
        for (int round = 0; round < 2; ++round) {
            theDatabase().Execute(insert);
            m_frame->OnPollNotify();
            QTRY_COMPARE(list->RowCount(), 1);
            list->clearSelection();
            QTRY_VERIFY(enabled(false));
            ClickRow(*list, 0);
            QTRY_VERIFY2(enabled(true), qPrintable(table));
            theDatabase().Execute("DELETE FROM " + table);
            m_frame->OnPollNotify();
            QTRY_COMPARE(list->RowCount(), 0);
            QTRY_VERIFY2(enabled(false), qPrintable(table));
        }
    }

    // File > Export opens in the member's documents folder, then where the
    // member last saved a file, never in the program's own folder.
    void exportOpensWhereTheMemberLastChose()
    {
        const TestEnv::FreshHome fresh;
        const QString home = fresh.Home();
        QVERIFY(QDir(home).mkpath("Documents"));
        theSettings().SetString(Setting::LastFileFolder, QString());
        theDatabase().Execute("INSERT INTO Inventory (P_NAME, P_PRICE, V_MAKE, V_MODEL, V_YEAR) "
                              "VALUES ('Door', 10, 'Ford', 'Focus', '2001')");
        const auto asked = [this] {
            const QStringList calls = m_app->dialogs.log.Calls().filter("GetSaveFileName|Export Data...");
            return calls.isEmpty() ? QString() : QDir::cleanPath(calls.last().section('|', -1));
        };
        m_frame->RunCommand(FrameTables::CmdExportInventory);
        QCOMPARE(asked(), QDir::cleanPath(home + "/Documents"));
        const QString elsewhere = TestEnv::NewFolder();
        m_app->dialogs.QueueFileName(elsewhere + "/stock.csv");
        m_frame->RunCommand(FrameTables::CmdExportInventory);
        QTRY_VERIFY(QFile::exists(elsewhere + "/stock.csv"));
        m_app->dialogs.log.Clear();
        m_frame->RunCommand(FrameTables::CmdExportInventory);
        QCOMPARE(asked(), QDir::cleanPath(elsewhere));
    }

    // The deal page's link reads the deal and recounts, as a double-click does.
    void dealPageLinkMarksTheDealRead()
    {
        AddDeal("H1", "Brake pads", true, 0, "2024-05-02 10:00:00", "C9");
        m_frame->SelectNode(130);
        XBaseListCtrl *deals = XBaseListCtrl::FromPane(m_frame->CurrentList());
        QVERIFY(deals);
        ClickRow(*deals, 0);
        m_frame->TakeCountersDirty();
        bool viewer = false;
        QTimer::singleShot(0, m_frame.get(), [&] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                viewer = true;
                w->close();
            }
        });
        FrameCommands(*m_frame).ShowDealDetail();
        QVERIFY(viewer);
        QCOMPARE(Scalar("SELECT STATUS_CODE FROM HotDeals"), QString("1"));
        QVERIFY(m_frame->TakeCountersDirty());
    }

    // The deals read in the viewer, one by opening it and one by its Next,
    // are counted while it stands: the navigator behind it agrees with the
    // rows that no longer show bold.
    // In either market: the cars Home counts the hot deals too.
    void viewerReadsAreCountedWhileItStands_data()
    {
        QTest::addColumn<bool>("cars");
        QTest::newRow("parts") << false;
        QTest::newRow("cars") << true;
    }
    void viewerReadsAreCountedWhileItStands()
    {
        QFETCH(bool, cars);
        const CWaitBox waitUi;  // modal windows hold the window's other work, as in the program
        AddDeal("H1", "Brake pads", true, 0, "2024-05-02 10:00:00", "C9");
        AddDeal("H2", "Headlamps", true, 0, "2024-05-01 10:00:00", "C9");
        // The parts navigator, built once, holds the deals' pages in either market.
        m_frame->SwitchToParts();
        if (cars)
            m_frame->SwitchToCars();
        m_frame->SelectNode(NodeHotDeals);
        XBaseListCtrl *deals = XBaseListCtrl::FromPane(m_frame->CurrentList());
        QVERIFY(deals);
        QCOMPARE(m_frame->GetMarketMode(), cars ? Korvant::MarketCars : Korvant::MarketParts);
        const auto caption = [this] { return m_frame->PartsTree()->GetItemCaption(NodeHotDeals); };
        // What the program's idle moments do.
        const auto idle = [this, cars] {
            if (m_frame->TakeCountersDirty())
                cars ? m_frame->UpdateCarsCounters() : m_frame->UpdatePartsCounters();
        };
        idle();
        QTRY_COMPARE(caption(), QStringLiteral("Hot Deals  (2/2)"));
        ClickRow(*deals, 0);
        QStringList seen;
        QTimer::singleShot(0, m_frame.get(), [&] {
            QWidget *viewer = QApplication::activeModalWidget();
            if (!viewer || viewer->objectName() != QLatin1String("HotDealPrevDlg"))
                return;
            const auto counted = [&](const QString &expected) {
                idle();
                (void)QTest::qWaitFor([&] { return caption() == expected; }, 5000);
                const QModelIndex row = deals->model()->index(deals->GetSelectedItem(), 0);
                seen << caption() + (row.data(Qt::FontRole).value<QFont>().bold() ? " bold" : "");
            };
            counted(QStringLiteral("Hot Deals  (1/2)"));
            QTest::mouseClick(viewer->findChild<QPushButton *>("nextButton"), Qt::LeftButton);
            counted(QStringLiteral("Hot Deals  (2)"));
            viewer->close();
        });
        FrameCommands(*m_frame).ShowDealDetail();
        QCOMPARE(seen, QStringList({"Hot Deals  (1/2)", "Hot Deals  (2)"}));
        QCOMPARE(Scalar("SELECT GROUP_CONCAT(STATUS_CODE) FROM HotDeals"), QString("1,1"));
    }

    // A message answering a lead marks it "Replied": the lead leaves the
    // Incoming Leads for the replied page, and every page's count follows
    // its list, in either market.
    void countsFollowTheListsAfterAMessage_data()
    {
        QTest::addColumn<bool>("cars");
        QTest::newRow("parts lead") << false;
        QTest::newRow("car lead") << true;
    }
    void countsFollowTheListsAfterAMessage()
    {
        QFETCH(bool, cars);
        const char *table = cars ? "Queries_Cars" : "Queries";
        theDatabase().Execute(QStringLiteral("INSERT INTO %1 (ID, IS_INCOMING, IS_ARCHIVE, STATUS, STATUS_CODE, "
                                             "POST_DATE, C_ID, C_NAME) VALUES ('Q-1002', 1, 0, 'New', 0, "
                                             "'2024-05-02 10:00:00', 'B7', 'Dana')")
                                  .arg(QLatin1String(table)));
        const int leads = cars ? NodeCarsIncomingLeads : NodeIncomingLeads;
        const int replied = cars ? 162 : 20101;
        if (cars)
            m_frame->SwitchToCars();
        else
            m_frame->SwitchToParts();
        CNavigatorTree *tree = cars ? m_frame->CarsTree() : m_frame->PartsTree();
        const auto count = [tree](int node) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("\\((?:\\d+/)?(\\d+)\\)$")).match(tree->GetItemCaption(node));
            return m.hasMatch() ? m.captured(1).toInt() : 0;
        };
        // What the program's idle moments do.
        const auto idle = [this, cars] {
            if (m_frame->TakeCountersDirty())
                cars ? m_frame->UpdateCarsCounters() : m_frame->UpdatePartsCounters();
        };
        idle();
        QTRY_COMPARE(count(leads), 1);
        m_frame->SelectNode(leads);
        XBaseListCtrl *list = XBaseListCtrl::FromPane(m_frame->CurrentList());
        QVERIFY(list);
        QCOMPARE(list->RowCount(), 1);
        ClickRow(*list, 0);
        m_dialogs.messageSent = true;
        m_dialogs.whileOpen = [&] {
            idle();
            // The lead is read by now, and counted so.
            QTRY_VERIFY(tree->GetItemCaption(leads).endsWith("(1)"));
        };
        m_frame->RunCommand(FrameTables::CmdSendMessage);
        QCOMPARE(Scalar(QStringLiteral("SELECT STATUS FROM %1").arg(QLatin1String(table))), QString("Replied"));
        QTRY_COMPARE(list->RowCount(), 0);
        idle();
        QTRY_COMPARE(count(leads), 0);
        QTRY_COMPARE(count(replied), 1);
    }

    // A click on the poll's pop-up shows the list as the poll left it, even
    // when no rule picks another page.
    void pollNotifyReloadsTheShownList()
    {
        m_frame->SelectNode(130);
        XBaseListCtrl *deals = XBaseListCtrl::FromPane(m_frame->CurrentList());
        QVERIFY(deals);
        QCOMPARE(deals->RowCount(), 0);
        AddDeal("H1", "Brake pads", true, 1, "2024-05-02 10:00:00", "C9");
        m_frame->OnPollNotify();
        QCOMPARE(deals->RowCount(), 1);
    }

    // The navigator is counted from the start, after a sent record whatever
    // page is shown, after an import and after the tree is rebuilt.
    void countersFollowTheRecords()
    {
        QVERIFY(m_frame->TakeCountersDirty());  // the first idle moment counts
        m_frame->SwitchToParts();
        FrameFormHost host;
        host.Attach(m_frame.get());
        m_frame->SelectNode(NodeOpenRequests);
        m_frame->TakeCountersDirty();
        host.RefreshOpenQueries(false);
        QVERIFY(m_frame->TakeCountersDirty());
        m_frame->SelectNode(131);
        m_frame->TakeCountersDirty();
        host.RefreshMyHotDeals(false);
        QVERIFY(m_frame->TakeCountersDirty());

        theDatabase().Execute("INSERT INTO Inventory (P_STOCK_NUMBER, P_NAME) VALUES ('S1', 'Door'), ('S2', 'Hood')");
        m_frame->NotifyCatalogChanged();
        // Counted on the background reader, applied when back.
        QTRY_VERIFY2(m_frame->PartsTree()->GetItemCaption(NodePartsCatalog).endsWith("(2)"),
                     qPrintable(m_frame->PartsTree()->GetItemCaption(NodePartsCatalog)));

        m_frame->ReloadNavigator();
        QTRY_VERIFY2(m_frame->PartsTree()->GetItemCaption(NodePartsCatalog).endsWith("(2)"),
                 qPrintable(m_frame->PartsTree()->GetItemCaption(NodePartsCatalog)));
    }

    // A received order prints on the purchase-order form; a sent one prints its page.
    void printOrderByDirection()
    {
        theDatabase().Execute("INSERT INTO Orders (ID, IS_INCOMING, STATUS_CODE, STATUS, POST_DATE, C_ID, P_NAME) VALUES "
                              "('O1', 1, 1, 'Read', '2024-05-01 10:00:00', 'B1', 'Door'),"
                              "('O2', 0, 1, 'Read', '2024-05-01 10:00:00', 'S1', 'Hood')");
        m_frame->SwitchToParts();
        for (const auto &[node, expected] : {std::pair{195, "PrintOrderDlg"}, std::pair{196, "PrintDetailPage|O2"}}) {
            m_frame->SelectNode(node);
            XBaseListCtrl *orders = XBaseListCtrl::FromPane(m_frame->CurrentList());
            QVERIFY(orders);
            ClickRow(*orders, 0);
            m_dialogs.log.Clear();
            m_frame->RunCommand(FrameTables::CmdPrint);
            QCOMPARE(m_dialogs.log.Calls(), QStringList{expected});
        }
    }

    // The car quote's page link opens the quote detail under its own caption.
    void carQuoteDetailCaption()
    {
        theDatabase().Execute("INSERT INTO Queries_Cars (ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE, MAKE) "
                              "VALUES ('C1', 0, 0, 2, '2024-05-01 10:00:00', 'Ford')");
        theDatabase().Execute("INSERT INTO Quotes_Cars (ID, QUERY_ID, IS_INCOMING, IS_ARCHIVE, STATUS_CODE, POST_DATE) "
                              "VALUES ('CQ1', 'C1', 1, 0, 0, '2024-05-02 10:00:00')");
        m_frame->SwitchToCars();
        m_frame->SelectNode(159);
        XBaseListCtrl *list = XBaseListCtrl::FromPane(m_frame->CurrentList());
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 2);
        ClickRow(*list, 1);
        m_dialogs.log.Clear();
        FrameCommands(*m_frame).ShowCarQuoteDetail();
        QCOMPARE(m_dialogs.log.Calls(), QStringList{"CarQuoteDetail|Quote Detail|CQ1"});
    }

    // A failing quote form leaves a trace and the window running.
    void sendQuoteSurvivesAFailingForm()
    {
        m_frame->SwitchToParts();
        FrameCommands commands(*m_frame);
        commands.SendQuote();
        QCOMPARE(m_dialogs.log.Calls(), QStringList{"NewQuoteDlg"});
        QVERIFY(m_app->LogText().contains("Unknown Error"));
    }

    // A page's "continue_query" values reach the part query form.
    void continueQueryFillsTheForm()
    {
        m_frame->SwitchToParts();
        m_dialogs.log.Clear();
        FrameCommands commands(*m_frame);
        commands.NewQuery("New Query", {{"year", "2004"}, {"make", "Ford"}});
        QCOMPARE(m_dialogs.log.Calls(), QStringList{"NewQueryDlg|New Query|make=Ford,year=2004"});
    }

private:
    std::unique_ptr<TestApp> m_app;
    PlaceholderPaneFactory m_placeholders;
    ViewsPaneFactory m_views{m_placeholders};
    RecordingDialogs m_dialogs;
    std::unique_ptr<CMainFrame> m_frame;
};

KORVANT_TEST_MAIN(TestRecordCommands)
#include "tst_recordcommands.moc"
