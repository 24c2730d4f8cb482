// The auto-reply: incoming queries answered from the inventory through the rating script.

#include "SyncFixture.h"
#include "TestEnv.h"

#include "app/TasksDispatcher.h"
#include "app/XPhotoSet.h"
#include "db/XInventoryCarsSet.h"
#include "db/XInventorySet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

// Qt Test cases for the auto-reply; each slot gets its own SyncFixture from init, with auto-reply
// switched on and the rate-everything script installed, and loses it in cleanup.
class TestAutoReply : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void hundredPerRun();
    void notASellerMarksOnly();
    void nothingRatedSendsNothing();
    void bestQuotedAndQueryMarked();
    void pollsOwnQueriesAnswered();
    void firstQuoteFailsNextQueryAnswered();
    void scriptReadsOneStateOfInventory();
    void cancelMidRun();
    void waitsForImport();
    void carsQuoted();
    void carPicturesKeepTheirNumbers();
    void exitWithHangingQuote();

private:
    // Starts one auto-reply run and waits up to 20 s for it to end. The start counter must rise by
    // exactly one, so a start that is refused or folded into another run fails here at once
    // instead of as a timeout.
    void Run()
    {
        const int before = thePoller().AutoReplyStarts();
        thePoller().StartAutoReply();
        QCOMPARE(thePoller().AutoReplyStarts(), before + 1);
        QVERIFY(thePoller().WaitForAutoReply(20000));
    }
    // The current test's fixture; holding it in a unique_ptr lets init build a fresh one and
    // cleanup destroy it before the next slot starts.
    std::unique_ptr<SyncFixture> f;
};

namespace {

// Rates every part of the inventory, the first found best.
const char *const RateAll = R"JS(
MyObject.getInventoryList();
if (MyObject.ContextArray !== undefined) {
    var ids = new VBArray(MyObject.ContextArray).toArray();
    for (var i = 0; i < ids.length; i++)
        MyObject.addContextInventory(ids[i], 100 - i);
}
)JS";

// Inserts an incoming, unarchived, unchecked query with status 'New' and code 0 into the given
// table (Queries, or Queries_Cars for cars). The minute becomes the post time as HH:MM on one
// fixed day, so 75 gives 01:15; a larger minute is a newer query, which the tests use to fix the
// order of answering.
void AddQuery(const QString &id, const QString &market, int minute, const char *table = "Queries")
{
    theDatabase().Execute(QStringLiteral("INSERT INTO ") + table +
                              " (ID, IS_INCOMING, IS_ARCHIVE, STATUS, STATUS_CODE, AUTOREPL_CHECKED, MARKET_NAME, "
                              "POST_DATE) VALUES (?, 1, 0, 'New', 0, 0, ?, ?)",
                          {id, market, QStringLiteral("2024-03-01 %1:%2:00").arg(minute / 60, 2, 10, QChar('0')).arg(minute % 60, 2, 10, QChar('0'))});
}

// Stores n parts named "Part i" with stock number "Si" and price 10 + i, so part 0 costs 10 and
// part 4 costs 14; each row is committed by its own Update.
void AddParts(int n)
{
    for (int i = 0; i < n; ++i) {
        XInventorySet inv;
        inv.AddNew();
        inv.SetText("P_NAME", QStringLiteral("Part %1").arg(i));
        inv.SetText("P_STOCK_NUMBER", QStringLiteral("S%1").arg(i));
        inv.SetDouble("P_PRICE", 10 + i);
        inv.Update();
    }
}

// An Ok answer whose body is one element holding the quote id: QuoteAnswer("CA", "car_quote_id")
// yields <car_quote_id>CA</car_quote_id>.
FakeServer::Answer QuoteAnswer(const QByteArray &id, const char *element = "quote_id")
{
    return Ok("<" + QByteArray(element) + ">" + id + "</" + element + ">");
}

} // namespace

void TestAutoReply::init()
{
    f = std::make_unique<SyncFixture>();
    // Auto-reply is on for both parts and cars, with at most two quotes per part query and one per
    // car query; the tests' expected request counts rest on these two limits.
    theSettings().SetInt(Setting::AutoReply, 1);
    theSettings().SetInt(Setting::AutoReplyCars, 1);
    theSettings().SetInt(Setting::MaxRepliesOnQuery, 2);
    theSettings().SetInt(Setting::MaxRepliesOnQueryCars, 1);
    WriteMarketPlaces();
    WriteScript(RateAll);
}

void TestAutoReply::cleanup()
{
    // Destroying the fixture ends this test's environment before the next init builds a new one.
    f.reset();
}

void TestAutoReply::hundredPerRun()
{
    // 150 queries at minutes 0 to 149, so Q149 is the newest and Q0 the oldest.
    for (int i = 0; i < 150; ++i)
        AddQuery(QStringLiteral("Q%1").arg(i), "Sell Here", i);
    WriteScript("");  // rates nothing: no quote, every query only examined
    Run();
    // One run stops after 100 queries even though 150 wait.
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Queries WHERE AUTOREPL_CHECKED = 1"), 100);
    // The newest first: Q50..Q149.
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Queries WHERE AUTOREPL_CHECKED = 1 AND CAST(SUBSTR(ID, 2) AS INTEGER) >= 50"), 100);
    // The progress bar is started once with a total of 100 and stepped once per examined query.
    QCOMPARE(f->t.frame.log.Count("ProgressStart|Autoreply:|100"), 1);
    QCOMPARE(f->t.frame.log.Count("ProgressStep"), 100);
    // The second run takes the 50 that remain, Q0 to Q49.
    Run();
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Queries WHERE AUTOREPL_CHECKED = 1"), 150);
    QCOMPARE(f->t.frame.log.Count("ProgressStart|Autoreply:|50"), 1);
    // With nothing rated, no quote is requested and no query changes its status code.
    QCOMPARE(f->server.RequestsFor("newQuote").size(), 0);
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Queries WHERE STATUS_CODE <> 0"), 0);
    // Nothing left: no run, no status-bar text.
    Run();
    // Across all three runs only two progress bars were started, so a run that finds no unchecked
    // query shows none.
    QCOMPARE(f->t.frame.log.Count("ProgressStart"), 2);
}

// The script rates nothing while the inventory has parts: an empty
// selection is no quote, never the whole inventory.
void TestAutoReply::nothingRatedSendsNothing()
{
    AddParts(3);
    AddQuery("Q1", "Sell Here", 1);
    // A quote answer is ready on the server, so a missing request can only come from the empty
    // selection, not from a refusal.
    f->server.Script("newQuote", QuoteAnswer("QA"));
    // The script loads the list but adds nothing to the context, so the selection stays empty.
    WriteScript("MyObject.getInventoryList();");
    Run();
    QCOMPARE(f->server.RequestsFor("newQuote").size(), 0);
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Quotes"), 0);
    // The query still counts as examined, so the next run does not pick it up again.
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Queries WHERE AUTOREPL_CHECKED = 1"), 1);
}

void TestAutoReply::notASellerMarksOnly()
{
    AddParts(3);
    // Neither market name is "Sell Here"; both queries must be passed over without a quote.
    AddQuery("QB", "Buy Only", 1);
    AddQuery("QX", "Unknown Market", 2);
    Run();
    QCOMPARE(f->server.RequestsFor("newQuote").size(), 0);
    // Both are marked examined with code 0, and the seller-query list is not refreshed since
    // nothing was answered.
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Queries WHERE AUTOREPL_CHECKED = 1 AND STATUS_CODE = 0"), 2);
    QCOMPARE(f->t.frame.log.Count("RefreshSellerQueries"), 0);
}

void TestAutoReply::bestQuotedAndQueryMarked()
{
    AddParts(5);
    AddQuery("Q1", "Sell Here", 1);
    // Two answers queued, one for each quote the per-query limit allows.
    f->server.Enqueue("newQuote", QuoteAnswer("QA"));
    f->server.Enqueue("newQuote", QuoteAnswer("QB"));
    Run();
    // RateAll rated all five parts, 100 down to 96; only the two best are quoted.
    QCOMPARE(f->server.RequestsFor("newQuote").size(), 2);  // "MaxRepliesOnQuery" 2 of five rated
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Quotes WHERE ID IN ('QA', 'QB') AND QUERY_ID = 'Q1'"), 2);
    // Count returns the first column of the first row, so this reads STATUS_CODE of Q1 and gives 3
    // only when Q1 is also 'Auto Replied' and checked.
    QCOMPARE(f->Count("SELECT STATUS_CODE FROM Queries WHERE ID = 'Q1' AND STATUS = 'Auto Replied' AND "
                      "AUTOREPL_CHECKED = 1"),
             3);
    QCOMPARE(thePoller().GetAutoReplied(), 2);
    // One refresh of the seller's queries follows a run that answered something.
    QCOMPARE(f->t.frame.log.Count("RefreshSellerQueries"), 1);
    // The two best: the parts rated 100 and 99 are the first two ids.
    const QByteArray body = f->server.RequestsFor("newQuote").first().body;
    // The first request carries the part rated 100, the first id RateAll saw.
    QVERIFY2(body.contains("Part 0"), body.constData());
}

// The run a poll starts sees the queries that poll stored, while the poll
// goes on with its other lists.
void TestAutoReply::pollsOwnQueriesAnswered()
{
    AddParts(2);
    // Messages enough that the poll is still storing them when the run reads.
    QByteArray messages;
    // 2000 broadcast messages make the poll's storing long enough to overlap the auto-reply it
    // starts.
    for (int i = 0; i < 2000; ++i)
        messages += "<message><message_id>M" + QByteArray::number(i) + "</message_id><context_type>broadcast"
                    "</context_type><context_id>B" + QByteArray::number(i) + "</context_id><owner_id>B1</owner_id>"
                    "<body>b</body><create_time>2024-03-05 10:00:00</create_time></message>";
    // One incoming query Q9 on "Sell Here", followed by the long message list.
    f->server.Script("poll", Ok("<query_list><query><query_id>Q9</query_id><owner_id>B1</owner_id><create_time>"
                                "2024-03-01 10:00:00</create_time><live_time>30</live_time><market_info><name>"
                                "Sell Here</name></market_info><part_info><name>Door</name></part_info></query>"
                                "</query_list><message_list>" + messages + "</message_list>"));
    f->server.Enqueue("newQuote", QuoteAnswer("QA"));
    f->server.Enqueue("newQuote", QuoteAnswer("QB"));
    // No Run here: the poll itself starts the auto-reply, and WaitForAutoReply waits for that run.
    thePoller().Poll();
    QVERIFY(thePoller().WaitForAutoReply(20000));
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Quotes WHERE ID IN ('QA', 'QB') AND QUERY_ID = 'Q9'"), 2);
    // Q9, stored by that same poll, got both quotes and code 3.
    QCOMPARE(f->Count("SELECT STATUS_CODE FROM Queries WHERE ID = 'Q9' AND STATUS = 'Auto Replied'"), 3);
}

void TestAutoReply::firstQuoteFailsNextQueryAnswered()
{
    AddParts(2);
    // Q1 is posted a minute later than Q2, so it is answered first and meets the refusal.
    AddQuery("Q1", "Sell Here", 2);  // newest, answered first
    AddQuery("Q2", "Sell Here", 1);
    FakeServer::Answer refused;
    // A refused quote response with its error text, sent for Q1's first quote.
    refused.body = FakeServer::Response(9, {}, "Quote refused");
    f->server.Enqueue("newQuote", refused);
    f->server.Enqueue("newQuote", QuoteAnswer("QA"));
    f->server.Enqueue("newQuote", QuoteAnswer("QB"));
    Run();
    // One request for Q1, which gives up after its failure, plus two for Q2 = 3; Q1's second quote
    // is never asked for.
    QCOMPARE(f->server.RequestsFor("newQuote").size(), 3);  // Q1 stops at its first failure
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Quotes WHERE QUERY_ID = 'Q1'"), 0);
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Quotes WHERE QUERY_ID = 'Q2'"), 2);
    QCOMPARE(f->Count("SELECT STATUS_CODE FROM Queries WHERE ID = 'Q1'"), 0);
    // Q1 keeps code 0 while Q2 reaches 3, yet both are marked examined and the error reaches the
    // status bar once.
    QCOMPARE(f->Count("SELECT STATUS_CODE FROM Queries WHERE ID = 'Q2'"), 3);
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Queries WHERE AUTOREPL_CHECKED = 1"), 2);
    QCOMPARE(f->t.frame.log.Count("SetStatusText|Autoreply error: "), 1);
}

// A script reads the inventory as it stood when it began: a part changed
// while it runs (here while its message box stands) is rated as it was.
void TestAutoReply::scriptReadsOneStateOfInventory()
{
    AddParts(2);
    AddQuery("Q1", "Sell Here", 1);
    f->server.Script("newQuote", QuoteAnswer("QA"));
    // While the script waits in its message box, every part's price is set to 99 and committed.
    f->t.dialogs.onMessageBox = [](const QString &) {
        theDatabase().Execute(QStringLiteral("UPDATE Inventory SET P_PRICE = 99"));
    };
    // The script reads part 0's price, shows a box (the update happens then), reads part 1 so the
    // next look-up is not just the last row again, then reads part 0 once more.
    WriteScript(R"JS(
MyObject.getInventoryList();
var ids = new VBArray(MyObject.ContextArray).toArray();
var before = MyObject.getInventoryField(ids[0], "P_PRICE");
MyObject.ShowMessage("between");
MyObject.getInventoryField(ids[1], "P_PRICE");  // so the next look-up reads its row again
MyObject.ShowMessage("read " + before + " then " + MyObject.getInventoryField(ids[0], "P_PRICE"));
)JS");
    Run();
    // Clears the hook so a later message box does not rewrite the inventory.
    f->t.dialogs.onMessageBox = {};
    QCOMPARE(f->t.dialogs.log.Count("MessageBox|between|"), 1);
    // Both readings give 10, part 0's price from AddParts, though the second comes after the
    // update.
    QCOMPARE(f->t.dialogs.log.Count("MessageBox|read 10 then 10|"), 1);
    // The update did land, so the unchanged reading comes from the script's view, not from a lost
    // write.
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Inventory WHERE P_PRICE = 99"), 2);
}

void TestAutoReply::cancelMidRun()
{
    AddParts(1);
    // Ten queries Q0 to Q9 at minutes 0 to 9; Q9 is the newest and is answered first.
    for (int i = 0; i < 10; ++i)
        AddQuery(QStringLiteral("Q%1").arg(i), "Sell Here", i);
    // The first quote needs a new session; the member shuts down meanwhile.
    f->server.Enqueue("newQuote", FakeServer::Answer{FakeServer::Response(4)});
    f->server.Script("newQuote", QuoteAnswer("QA"));
    // The login the failed quote asks for stops the auto-reply, installs a new session and
    // succeeds, so the stop arrives while Q9 is in hand.
    f->t.login.onLogin = [] {
        thePoller().StopAutoReply();
        theApp().GetSession().LoggedIn(QStringLiteral("S-2"));
        return true;
    };
    Run();
    // Q9's retried quote still goes through with the one part, and only Q9 is marked; the run
    // stops before Q8 and asks for no refresh.
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Quotes WHERE QUERY_ID = 'Q9'"), 1);
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Queries WHERE AUTOREPL_CHECKED = 1"), 1);
    QCOMPARE(f->Count("SELECT AUTOREPL_CHECKED FROM Queries WHERE ID = 'Q9'"), 1);
    QCOMPARE(f->t.frame.log.Count("RefreshSellerQueries"), 0);
    QVERIFY(!theTasksDispatcher().IsTaskRunning(3));
}

void TestAutoReply::waitsForImport()
{
    AddQuery("Q1", "Sell Here", 1);
    WriteScript("");
    // Holding task 1 keeps the auto-reply from going on.
    QVERIFY(theTasksDispatcher().BeginTask(1));
    thePoller().StartAutoReply();
    // In 300 ms the run neither ends nor marks the query.
    QVERIFY(!thePoller().WaitForAutoReply(300));
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Queries WHERE AUTOREPL_CHECKED = 1"), 0);
    theTasksDispatcher().EndTask(1);
    // Ending task 1 lets the waiting run go on and mark Q1.
    QVERIFY(thePoller().WaitForAutoReply(10000));
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Queries WHERE AUTOREPL_CHECKED = 1"), 1);
    // And an import waits for a running auto-reply the same way.
    QVERIFY(theTasksDispatcher().TryBeginTask(1, 0));
    theTasksDispatcher().EndTask(1);
}

void TestAutoReply::carsQuoted()
{
    // Parts auto-reply is off, so only the car branch can send anything.
    theSettings().SetInt(Setting::AutoReply, 0);
    XInventoryCarsSet car;
    car.AddNew();
    car.SetText("MAKE", "Volvo");
    car.SetText("IMG1_TITLE", "Front");
    car.Update();
    AddQuery("CQ1", "Car Lot", 1, "Queries_Cars");
    // The script's second argument writes it for cars; it rates the single car 90.
    WriteScript(R"JS(
MyObject.getCarsInventoryList();
var ids = new VBArray(MyObject.ContextArray).toArray();
MyObject.addContextInventory(ids[0], 90);
)JS",
                true);
    // Car quotes come back in a car_quote_id element rather than quote_id.
    f->server.Enqueue("newCarQuote", QuoteAnswer("CA", "car_quote_id"));
    Run();
    QCOMPARE(f->server.RequestsFor("newCarQuote").size(), 1);
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Quotes_Cars WHERE ID = 'CA' AND QUERY_ID = 'CQ1'"), 1);
    QCOMPARE(f->Count("SELECT STATUS_CODE FROM Queries_Cars WHERE ID = 'CQ1' AND STATUS = 'Auto Replied' AND "
                      "AUTOREPL_CHECKED = 1"),
             3);
    // The car run has its own progress label, and its one query gives a total of 1.
    QCOMPARE(f->t.frame.log.Count("ProgressStart|Autoreply Cars:|1"), 1);
    QCOMPARE(f->t.frame.log.Count("RefreshSellerCarQueries"), 1);
}

void TestAutoReply::carPicturesKeepTheirNumbers()
{
    theSettings().SetInt(Setting::AutoReply, 0);
    XInventoryCarsSet car;
    car.AddNew();
    car.SetText("MAKE", "Volvo");
    car.SetText("IMG2_TITLE", "Side");
    car.SetText("IMG5_TITLE", "Engine");
    car.Update();
    // The new car's id names its photo files and has to be read before the files are written.
    const QString id = QString::number(car.GetLastInsertId());
    QDir().mkpath(theApp().GetDataFolder() + "images");
    // Photos 2 and 5 only, each saved under both file names GetPhotoFileName gives for the two
    // flag values.
    for (const char *n : {"2", "5"}) {
        QImage img(320, 240, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(XPhotoSet::GetPhotoFileName("images", id, n, false), "JPG"));
        QVERIFY(img.save(XPhotoSet::GetPhotoFileName("images", id, n, true), "JPG"));
    }
    AddQuery("CQ1", "Car Lot", 1, "Queries_Cars");
    WriteScript(R"JS(
MyObject.getCarsInventoryList();
var ids = new VBArray(MyObject.ContextArray).toArray();
MyObject.addContextInventory(ids[0], 90);
)JS",
                true);
    f->server.Enqueue("newCarQuote", QuoteAnswer("CB", "car_quote_id"));
    Run();
    // value(0) gives an empty body when no request was sent, so the checks below fail instead of
    // reaching past the end of the list.
    const QByteArray body = f->server.RequestsFor("newCarQuote").value(0).body;
    // Pictures keep their own numbers 2 and 5 in the request; nothing is sent for number 1.
    QVERIFY(body.contains("<image_2_small>"));
    QVERIFY(body.contains("<image_2_title>Side</image_2_title>"));
    QVERIFY(body.contains("<image_5_title>Engine</image_5_title>"));
    QVERIFY(!body.contains("<image_1_"));
    // Photo 5 is copied under the new quote's id CB, and no file exists for number 1.
    QVERIFY(QFile::exists(XPhotoSet::GetQuotePhotoFileName("images", "CB", "5", true)));
    QVERIFY(!QFile::exists(XPhotoSet::GetQuotePhotoFileName("images", "CB", "1", true)));
}

void TestAutoReply::exitWithHangingQuote()
{
    AddParts(1);
    // Two queries, so a run not cut short would send a second request.
    AddQuery("Q1", "Sell Here", 1);
    AddQuery("Q2", "Sell Here", 0);
    FakeServer::Answer hang = QuoteAnswer("QA");
    hang.delayMs = 6000;  // longer than Exit may take
    f->server.Script("newQuote", hang);
    thePoller().StartAutoReply();
    // Waits until the first quote request has reached the server and hangs there.
    QTRY_COMPARE(f->server.RequestsFor("newQuote").size(), 1);
    QElapsedTimer timer;
    timer.start();
    thePoller().Exit();
    // The 5 s limit is below the 6 s delay, so Exit does not wait for the hanging answer.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!thePoller().IsThreadRunning(XPoller::AutoReplySlot));
    // No second request: the run ends without going on to the other query.
    QCOMPARE(f->server.RequestsFor("newQuote").size(), 1);
    // The query examined so far is marked; after Exit nothing starts a run again.
    QCOMPARE(f->Count("SELECT COUNT(*) FROM Queries WHERE AUTOREPL_CHECKED = 1"), 1);
    const int starts = thePoller().AutoReplyStarts();
    thePoller().StartAutoReply();
    // After Exit a start request does not raise the start counter.
    QCOMPARE(thePoller().AutoReplyStarts(), starts);
}

KORVANT_TEST_MAIN(TestAutoReply)
#include "tst_autoreply.moc"
