// A quote sent from the window's own lead list: the buyer's contact is
// fetched for the lead quoted, though the list's selection moved while the
// success box stood.

#include "../forms/FormsFixture.h"
#include "../views/ViewsFixture.h"

#include "app/Constants.h"
#include "app/XSLTransformer.h"
#include "dialogs/NodeIds.h"
#include "forms/NewQuoteDlg.h"
#include "forms/SellerQueries.h"
#include "frame/CMainFrame.h"
#include "frame/FrameFormHost.h"
#include "frame/IFrameDialogs.h"
#include "views/ViewsPaneFactory.h"
#include "views/XTreeListCtrl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The quote's details pane without a web engine.
class TextPane : public IBrowserPane
{
public:
    explicit TextPane(QWidget *parent) : m_label(new QLabel(parent)) {}
    QWidget *Widget() override { return m_label; }
    void Navigate(const QString &) override {}
    // Only the first 200 characters of the page reach the label.
    void SetHtml(const QString &html) override { m_label->setText(html.left(200)); }
    void Clear() override { m_label->clear(); }

private:
    QLabel *m_label;
};

// Inserts an incoming, unarchived lead with status 'New' and fixed buyer, market, part and vehicle
// values; only the id and post time vary, bound to the two placeholders in that order. Q1 is
// posted later than Q2.
void AddLead(const QString &id, const QString &posted)
{
    theDatabase().Execute("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS, STATUS_CODE, POST_DATE, C_NAME, "
                          "MARKET_ID, MARKET_NAME, P_TYPE, P_CATEGORY, P_NAME, P_QUANTITY, V_MAKE, V_MODEL, V_YEAR, "
                          "IS_CONTACT_FULL) VALUES (?, 1, 0, 'New', 0, ?, 'Alex Buyer', 'MP-100', "
                          "'National Parts Exchange', 'Used', 'Engine', 'Starter', 2, 'Ford', 'Focus', '2005', 0)",
                          {id, posted});
}

// Finds the top-level row whose query id matches, skipping child rows. Returns -1 when there is no
// match, or when the list is not an XTreeListCtrl: a null cast stops the loop before its first
// pass.
int RowOf(XBaseListCtrl &list, const QString &queryId)
{
    auto *tree = dynamic_cast<XTreeListCtrl *>(&list);
    for (int row = 0; tree && row < tree->RowCount(); ++row) {
        if (tree->IsTopLevelRow(row) && tree->QueryIdOf(row) == queryId)
            return row;
    }
    return -1;
}

} // namespace

class TestQuoteContact : public QObject
{
    Q_OBJECT
private slots:
    // Runs before any test, so every NewQuoteDlg built later gets a TextPane for its details.
    void initTestCase()
    {
        NewQuoteDlg::SetPaneMaker([](QWidget *parent) { return std::make_unique<TextPane>(parent); });
    }

    void contactFetchedForTheQuotedLead()
    {
        TestApp::Options options = FormsOptions();
        for (const auto &[slot, make] : ViewsOptions().extra)
            options.extra.emplace(slot, make);
        options.extra[GlobalSlot::XslTransformer] = [] { return std::make_unique<XSLTransformer>(); };
        FormsFixture f(options);
        f.t.App().SetModuleFolder(qEnvironmentVariable("KORVANT_SOURCE_DIR") + "/res/");
        // With the confirm setting at 1 the send shows a box, and the onBox hook below depends on
        // that box appearing; the test checks that it stood.
        theSettings().SetInt(Setting::SendQuoteConfirm, 1);
        theSettings().SetInt(Setting::SaveToInventoryParts, 0);
        AddLead("Q1", "2024-05-02 10:00:00");
        AddLead("Q2", "2024-05-01 10:00:00");
        // Only one newQuote answer is queued, matching the single post checked at the end.
        f.server.Enqueue("newQuote", Answer(0, "<quote_id>QT-1</quote_id><create_time>2009-03-04 05:06:07</create_time>"));

        PlaceholderPaneFactory placeholders;
        ViewsPaneFactory views{placeholders};
        PlaceholderFrameDialogs dialogs;
        CMainFrame frame(views, &dialogs);
        // The factory is given the frame as its list host only after the frame exists, and before
        // OnCreate builds the panes.
        views.SetListHost(&frame);
        QVERIFY(frame.OnCreate());
        frame.resize(1000, 600);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.SwitchToParts();
        frame.SelectNode(NodeIncomingLeads);
        XBaseListCtrl *list = XBaseListCtrl::FromPane(frame.CurrentList());
        QVERIFY(list);
        const int quoted = RowOf(*list, "Q1");
        QVERIFY(quoted >= 0 && RowOf(*list, "Q2") >= 0);
        // Selecting Q1 makes it the lead the dialog quotes, as its title then shows.
        ClickRow(*list, quoted);

        FrameFormHost host;
        host.Attach(&frame);
        // The host attached to the frame reads the lead from the frame's own list for the parts
        // market.
        std::unique_ptr<ISellerQueries> leads = host.SellerQueries(Korvant::MarketParts);
        QVERIFY(leads);
        bool boxStood = false;
        // The box hook runs its body only once, guarded by boxStood. It refills the list and
        // clicks Q2, so the selection moves while the box stands.
        f.t.dialogs.onBox = [&](const QString &) {
            if (boxStood)
                return;
            boxStood = true;
            // A poll refills the list under the box and the member clicks the other lead.
            list->Refill();
            const int other = RowOf(*list, "Q2");
            QVERIFY(other >= 0);
            ClickRow(*list, other);
        };
        NewQuoteDlg dlg(&host, std::move(leads));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(dlg.windowTitle().contains("[Q1]"));
        QLineEdit *price = dlg.findChild<QLineEdit *>("priceEdit");
        QVERIFY(price);
        // The click sends the quote, and the box, with the hook that moves the selection, comes up
        // inside the click.
        QTest::keyClicks(price, "10");
        QTest::mouseClick(dlg.findChild<QPushButton *>("submitButton"), Qt::LeftButton);
        // The hook captures list and boxStood by reference, and both are destroyed before f, so it
        // is cleared while they still live.
        f.t.dialogs.onBox = nullptr;

        QVERIFY(boxStood);
        QCOMPARE(f.Posts("newQuote"), 1);
        // Exactly one contact fetch, naming Q1 and not Q2, shows that the lead quoted was kept
        // rather than the selection read again. On failure the request body is printed.
        const QList<FakeServer::Request> fetches = f.server.RequestsFor("getQuery");
        QCOMPARE(fetches.size(), 1);
        QVERIFY2(fetches.first().body.contains("<query_id>Q1</query_id>"), fetches.first().body.constData());
    }
};

KORVANT_TEST_MAIN(TestQuoteContact)
#include "tst_quotecontact.moc"
