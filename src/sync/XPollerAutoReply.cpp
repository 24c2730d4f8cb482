// The auto-reply: new incoming queries answered with quotes from the
// seller's inventory, rated by the metadata's script.

#include "XPoller.h"

#include "CRateSystem.h"

#include "app/AppCore.h"
#include "app/TasksDispatcher.h"
#include "app/XPhotoSet.h"
#include "app/XSettings.h"
#include "db/KVDatabase.h"
#include "db/QuotePictures.h"
#include "db/SqlDb.h"
#include "db/XInventoryCarsSet.h"
#include "db/XInventorySet.h"
#include "db/XQueryCarsSet.h"
#include "db/XQuerySet.h"
#include "db/XQuoteCarsSet.h"
#include "db/XQuoteSet.h"
#include "net/XMarketPlaces.h"
#include "net/XRequest.h"

#include <QDir>
#include <QFile>

namespace {

// Caps how many queries one run examines and the progress bar's length. With 250 pending queries,
// the 100 newest are examined. The other 150 keep AUTOREPL_CHECKED = 0 and wait for a later start.
constexpr int MaxQueriesPerRun = 100;
// The task id this run registers under with the tasks dispatcher.
constexpr unsigned AutoReplyTask = 3;

void ErrorBox(const QString &text)
{
    theApp().ShowMessageBox(text, QStringLiteral("Error"), MsgBox::IconError);
}

// Prefers the exception's description and falls back to its message when the description is empty.
QString ErrorText(const DbException &e)
{
    return e.Description().isEmpty() ? e.Message() : e.Description();
}

// "ID IN (?, ...)" over the ids, bound.
QString InList(qsizetype n)
{
    // Builds one placeholder per id: n = 3 gives "ID IN (?, ?, ?)". Callers call it only with a
    // non-empty list, so the bound values match the marks one to one.
    QString marks;
    for (qsizetype i = 0; i < n; ++i)
        marks += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return QStringLiteral("ID IN (") + marks + u')';
}

// A picture that is one of a stored pair is taken as it is; anything else is scaled.
void LoadSlot(XPhotoSet &photos, const QString &file, int slot)
{
    const bool pair = file.endsWith(QLatin1String("_big.jpg")) || file.endsWith(QLatin1String("_sm.jpg"));
    // A pair file whose as-is load fails still gets the second, scaled load.
    if (!(pair && photos.LoadPhoto(file, slot, true)))
        photos.LoadPhoto(file, slot, false);
}

void EnsureFolders(const char *folder, bool outgoing)
{
    const QString base = theApp().GetDataFolder() + QLatin1String(folder);
    // mkpath also creates missing parents and succeeds when the folder already exists.
    QDir().mkpath(outgoing ? base + QStringLiteral("/outcoming") : base);
}

} // namespace

// Levels 0 to 4 map to thresholds from 35 to 95 in steps of 15. Any other level, negative ones
// included, gets 65, the same as level 2.
int XPoller::RatingThreshold(int level)
{
    switch (level) {
    case 0: return 35;
    case 1: return 50;
    case 2: return 65;
    case 3: return 80;
    case 4: return 95;
    default: return 65;
    }
}

int XPoller::GetMinAutoReplyRating(bool cars)
{
    XSettings *settings = theSettingsIfAny();
    // Cars and parts read separate settings. Without settings the level is 2, so the threshold is
    // 65.
    const int level = settings ? settings->GetInt(cars ? Setting::MinAutoReplyRatingCars : Setting::MinAutoReplyRating)
                               : 2;
    return RatingThreshold(level);
}

void XPoller::StartAutoReply()
{
    // The same mutex guards WaitForAutoReply, so a start cannot slip in while a wait is under way.
    QMutexLocker lock(&m_autoReplyStart);
    // After Exit nothing starts it again.
    if (m_exit || IsThreadRunning(AutoReplySlot))
        return;
    // Cleared on each start, so a cancel aimed at an earlier run does not stop this one.
    m_autoReplyCancel = false;
    ++m_autoReplyStarts;
    StartThread(AutoReplySlot, [this] { AutoReplyThread(); }, QThread::LowestPriority);
}

bool XPoller::WaitForAutoReply(int timeoutMs)
{
    QMutexLocker lock(&m_autoReplyStart);
    // Holding the start mutex means no new run begins during the wait. The result is
    // WaitForThread's.
    return WaitForThread(AutoReplySlot, timeoutMs);
}

void XPoller::AutoReplyThread()
{
    try {
        TasksDispatcher &tasks = theTasksDispatcher();
        // Waits while an import runs, but not past a cancel.
        while (!m_autoReplyCancel) {
            // Retried until the scope begins or a cancel arrives.
            TaskScope task(tasks, AutoReplyTask, 200);
            if (!task.Begun())
                continue;
            // Cars run before parts. Each is skipped once cancelled, and the break makes this a
            // single pass.
            if (!m_autoReplyCancel)
                AutoReplyCars();
            if (!m_autoReplyCancel)
                AutoReplyParts();
            break;
        }
    } catch (...) {
        // Any exception escaping the run ends the thread with a failure message instead of
        // propagating.
        ShowFailure(QStringLiteral("asyncAutoReplyCallback Unknown Error"));
    }
}

void XPoller::AutoReplyCars()
{
    AutoReplyRun(true);
}

void XPoller::AutoReplyParts()
{
    AutoReplyRun(false);
}

bool XPoller::IsAutoReplyOn(bool cars)
{
    const XSettings *settings = theSettingsIfAny();
    return settings && settings->IsOn(cars ? Setting::AutoReplyCars : Setting::AutoReply);
}

void XPoller::AutoReplyRun(bool cars)
{
    // Returns before touching the database when the feature is off or a cancel is pending.
    if (!IsAutoReplyOn(cars) || m_autoReplyCancel)
        return;

    std::unique_ptr<XBaseSet> queries;
    if (cars)
        queries = std::make_unique<XQueryCarsSet>();
    else
        queries = std::make_unique<XQuerySet>();
    // Writable because AutoReplyToQuery edits the current query row through this set.
    queries->SetReadOnly(false);
    // Only unanswered incoming queries that are neither archived nor checked. Newest first, so the
    // per-run cap keeps the most recent.
    queries->Select(SqlExpr(QStringLiteral("IS_INCOMING = 1 AND IS_ARCHIVE = 0 AND STATUS_CODE = ? AND "
                                           "AUTOREPL_CHECKED = 0"),
                            {0}),
                    QStringLiteral("POST_DATE DESC"));
    const int count = int(queries->GetRecordCount());
    if (count <= 0)
        return;

    // Resets the counter that SendAutoQuote increments, so the check at the end reflects this run
    // only.
    SetCount(NewCounts::AutoReplied, 0);
    IMainFrame *frame = theApp().Frame();
    if (!m_autoReplyCancel && frame)
        frame->ProgressStart(cars ? QStringLiteral("Autoreply Cars:") : QStringLiteral("Autoreply:"),
                             qMin(count, MaxQueriesPerRun));

    CRateSystem rating;
    // If the script cannot start, nothing is marked checked.
    if (!rating.Start(cars ? CRateSystem::Cars : CRateSystem::Parts)) {
        // Nothing examined: the queries wait for a script that runs.
        if (frame)
            frame->ProgressEnd();
        return;
    }
    SetRating(&rating);
    // Exit interrupts the run through this pointer: it goes however the run
    // ends, an exception included, before the rating itself does.
    struct RatingGuard
    {
        XPoller *poller;
        ~RatingGuard() { poller->SetRating(nullptr); }
    } ratingGuard{this};

    // Passed to FindMarketPlace: 1 for cars, 0 for parts.
    const int mode = cars ? 1 : 0;
    XMarketPlaces *markets = Globals::As<XMarketPlaces>(GlobalSlot::MarketPlaces);
    QVariantList examined;
    try {
        while (!m_autoReplyCancel && !queries->IsEOF() && examined.size() < MaxQueriesPerRun) {
            XMarketPlace market;
            market.name = queries->GetText("MARKET_NAME");
            // A query whose market is unknown, or where the user is not a seller, gets no quote.
            // It is still counted as examined below and marked checked.
            if (markets && markets->FindMarketPlace(market, mode) && market.asSeller) {
                try {
                    if (cars) {
                        QVariantList answered;
                        // answered holds at most this query's id. A non-empty list sets its status
                        // code to 3 in one statement.
                        AutoReplyToCarQuery(static_cast<XQueryCarsSet &>(*queries), rating, answered);
                        if (!answered.isEmpty())
                            theDatabase().ExecuteSQL(QStringLiteral("UPDATE Queries_Cars SET STATUS = 'Auto Replied', "
                                                                    "STATUS_CODE = 3 WHERE ") +
                                                         InList(answered.size()),
                                                     answered);
                    } else {
                        AutoReplyToQuery(static_cast<XQuerySet &>(*queries), rating);
                    }
                } catch (const DbException &) {
                    // Database errors end the whole run through the outer handler. Other standard
                    // exceptions are only logged, and the next query is tried.
                    throw;
                } catch (const std::exception &e) {
                    theApp().WriteLog(QString::fromUtf8(e.what()), QStringLiteral("Autoreply"), 2);
                }
            }
            // Appended whether or not a quote was sent, so the query is not examined again.
            examined.append(queries->GetText("ID"));
            queries->MoveNext();
            if (!m_autoReplyCancel && frame)
                frame->ProgressStep();
        }
    } catch (const DbException &e) {
        const QString reason = e.Message() + u' ' + ErrorText(e);
        if (cars)
            ErrorBox(QStringLiteral("Cars autoreply was stopped!\nReason: the data source was changed.\n") + reason);
        else
            theApp().ShowMessageBox(
                QStringLiteral("Autoreply was stopped!\nReason:  the data source was changed.\n") + reason, QString(),
                MsgBox::Ok);
    }

    // Cleared before Stop so Exit no longer reaches the rating while it stops. The guard clears it
    // again at scope end.
    SetRating(nullptr);
    rating.Stop();

    // Examined queries are never looked at again, also after a cancel.
    if (!examined.isEmpty())
        theDatabase().ExecuteSQL(QStringLiteral("UPDATE ") + (cars ? "Queries_Cars" : "Queries") +
                                     QStringLiteral(" SET AUTOREPL_CHECKED = 1 WHERE ") + InList(examined.size()),
                                 examined);
    if (frame)
        frame->ProgressEnd();
    // The list is refreshed only when this run sent at least one quote and was not cancelled.
    if (!m_autoReplyCancel && GetAutoReplied() > 0 && frame) {
        if (cars)
            frame->RefreshSellerCarQueries();
        else
            frame->RefreshSellerQueries();
    }
}

bool XPoller::SelectRatedInventory(XBaseSet &inventory, CRateSystem &rating, bool cars)
{
    XSettings *settings = theSettingsIfAny();
    const char *maxReplies = cars ? Setting::MaxRepliesOnQueryCars : Setting::MaxRepliesOnQuery;
    // Without settings the maximum number of replies passed is 0.
    rating.SelectBest(GetMinAutoReplyRating(cars), settings ? settings->GetInt(maxReplies) : 0);
    const SqlExpr filter = rating.GetSelectionFilter();
    // An empty filter means no inventory row qualified, so the query gets no quote.
    if (filter.isEmpty())
        return false;
    try {
        // A database error is shown and treated as no match, so the caller skips the query.
        inventory.Select(filter);
    } catch (const DbException &e) {
        ErrorBox(ErrorText(e));
        return false;
    }
    return true;
}

bool XPoller::SendAutoQuote(XBaseSet &quote, const QString &operation, const QString &idElement,
                            const std::function<void(XRequest &)> &build,
                            const std::function<void(const QString &)> &storePictures)
{
    XRequest request(operation);
    // The caller's builder fills the request, here the quote XML with the loaded photos.
    build(request);
    request.SendWithRelogin();
    // A failed send returns false. The caller then stops quoting further inventory for this query.
    if (!request.IsSuccess()) {
        theApp().SetStatusText(QStringLiteral("Autoreply error: %1").arg(request.GetStatusText()));
        return false;
    }
    // The server's id becomes the quote's ID. Pictures are saved under it before the row is
    // written.
    const QString quoteId = request.GetResponseText(idElement);
    quote.SetText("ID", quoteId);
    storePictures(quoteId);
    // A failed local write is shown but still returns true, because the server already holds the
    // quote.
    try {
        quote.Update();
        AddCount(NewCounts::AutoReplied);
    } catch (const DbException &e) {
        ErrorBox(ErrorText(e));
    }
    return true;
}

void XPoller::AutoReplyToQuery(XQuerySet &query, CRateSystem &rating)
{
    XInventorySet inventory;
    {
        // The script looks up a row at a time: one snapshot for them all.
        SqlReadScope reads(theDatabase().Connection());
        rating.RateQuery(query);
    }
    if (!SelectRatedInventory(inventory, rating, false))
        return;
    const QString queryId = query.GetText("ID");
    for (; !inventory.IsEOF() && !m_autoReplyCancel; inventory.MoveNext()) {
        XQuoteSet quote;
        quote.AddNew();
        quote.SetText("QUERY_ID", queryId);
        // The new quote row takes its part details from the current inventory row.
        inventory.FillPartQuote(quote);

        XPhotoSet photos;
        PictureHolder holder;
        XPhotoSet::LoadInventoryPicture(holder, inventory.GetText("SOURCE"), inventory.GetText("P_STOCK_NUMBER"),
                                        inventory.GetInt64(inventory.FieldIndex("ID")));
        // Parts quotes carry a single picture.
        PictureCollection pictures(1);
        pictures.SetPicture(0, holder.path, inventory.PictureTitle());
        pictures.CollectPictures();
        // An empty quote id loads the pictures into photos for the request. After the send, the
        // lambda calls this again with the server id to save the files.
        PrepareQuoteImages(photos, QString(), true, pictures, quote);

        const bool sent = SendAutoQuote(
            quote, QStringLiteral("newQuote"), QStringLiteral("quote_id"),
            [&](XRequest &request) { quote.BuildQuoteXml(request, &photos); },
            [&](const QString &quoteId) { PrepareQuoteImages(photos, quoteId, true, pictures, quote); });
        if (!sent)
            return;
        try {
            // Only a query still at status code 0 is edited, so later quotes for the same query do
            // not rewrite it.
            if (query.GetInt("STATUS_CODE") == 0) {
                query.Edit();
                query.SetText("STATUS", QStringLiteral("Auto Replied"));
                query.SetInt("STATUS_CODE", 3);
                query.Update();
            }
        } catch (const DbException &e) {
            // Drops the pending edit so the set is not left in edit mode for the next quote.
            query.CancelUpdate();
            ErrorBox(ErrorText(e));
        }
    }
}

void XPoller::AutoReplyToCarQuery(XQueryCarsSet &query, CRateSystem &rating, QVariantList &answered)
{
    XInventoryCarsSet inventory;
    {
        SqlReadScope reads(theDatabase().Connection());
        rating.RateCarQuery(query);
    }
    if (!SelectRatedInventory(inventory, rating, true))
        return;
    const QString queryId = query.GetText("ID");
    for (; !inventory.IsEOF() && !m_autoReplyCancel; inventory.MoveNext()) {
        XQuoteCarsSet quote;
        quote.AddNew();
        quote.SetText("QUERY_ID", queryId);
        inventory.FillCarQuote(quote);

        XPhotoSet photos;
        // Car quotes use every photo slot.
        PictureCollection pictures(XPhotoSet::SlotCount);
        LoadCarImages(pictures, inventory);
        pictures.CollectPictures();
        PrepareCarQuoteImages(photos, QString(), true, pictures, quote);

        const bool sent = SendAutoQuote(
            quote, QStringLiteral("newCarQuote"), QStringLiteral("car_quote_id"),
            [&](XRequest &request) { quote.BuildCarQuoteXml(request, &photos); },
            [&](const QString &quoteId) { PrepareCarQuoteImages(photos, quoteId, true, pictures, quote); });
        if (!sent)
            return;
        // Each query id is recorded once. The caller writes the status for all of them together.
        if (query.GetInt("STATUS_CODE") == 0 && !answered.contains(queryId))
            answered.append(queryId);
    }
}

void XPoller::PrepareQuoteImages(XPhotoSet &photos, const QString &quoteId, bool outgoing,
                                 const PictureCollection &pictures, XQuoteSet &quote)
{
    // Cleared first, so a quote whose picture "1" is missing or empty keeps no title.
    quote.SetPictureTitle(QString());
    EnsureFolders("part_images", outgoing);
    const QList<InvPicture> &list = pictures.Pictures();
    for (const InvPicture &p : list) {
        // The picture's number names its slot, so a gap keeps later pictures in place.
        const int i = p.number.toInt() - 1;
        if (p.file.isEmpty() || i < 0 || i >= XPhotoSet::SlotCount)
            continue;
        if (p.number == QLatin1String("1"))
            quote.SetPictureTitle(p.text);
        // An empty id means the load phase. Otherwise files are written, and only for ids IsSafeId
        // accepts.
        if (quoteId.isEmpty())
            LoadSlot(photos, p.file, i);
        else if (QuotePictures::IsSafeId(quoteId))  // server ids name files only when safe
            photos.SavePhotoFiles(i, XPhotoSet::GetQuotePhotoFileName(QStringLiteral("part_images"), quoteId, p.number, false),
                                  XPhotoSet::GetQuotePhotoFileName(QStringLiteral("part_images"), quoteId, p.number, true));
    }
}

void XPoller::LoadCarImages(PictureCollection &pictures, const XInventoryCarsSet &car)
{
    const QString id = QString::number(car.GetInt64(car.FieldIndex("ID")));
    // Stops at whichever is smaller, the photo slots or the collection's slots.
    for (int n = 1; n <= XPhotoSet::SlotCount && n <= pictures.Slots(); ++n) {
        const QString number = QString::number(n);
        // The true argument selects one file of the stored pair for the existence test.
        const QString file = XPhotoSet::GetPhotoFileName(QStringLiteral("images"), id, number, true);
        const QByteArray title = "IMG" + QByteArray::number(n) + "_TITLE";
        // A missing file leaves the slot with an empty path, which the prepare step skips. Titles
        // come from columns such as IMG2_TITLE for n = 2.
        pictures.SetPicture(n - 1, QFile::exists(file) ? file : QString(), car.GetText(title.constData()));
    }
}

void XPoller::PrepareCarQuoteImages(XPhotoSet &photos, const QString &quoteId, bool outgoing,
                                    const PictureCollection &pictures, XQuoteCarsSet &quote)
{
    EnsureFolders("images", outgoing);
    const QList<InvPicture> &list = pictures.Pictures();
    for (const InvPicture &p : list) {
        const int i = p.number.toInt() - 1;
        if (p.file.isEmpty() || i < 0 || i >= XPhotoSet::SlotCount)
            continue;
        const QByteArray title = "IMG" + p.number.toLatin1() + "_TITLE";
        // The title is written only when the quote set has that column.
        if (quote.FindField(title.constData()) >= 0)
            quote.SetText(title.constData(), p.text);
        if (quoteId.isEmpty())
            LoadSlot(photos, p.file, i);
        else if (QuotePictures::IsSafeId(quoteId))
            photos.SavePhotoFiles(i, XPhotoSet::GetQuotePhotoFileName(QStringLiteral("images"), quoteId, p.number, false),
                                  XPhotoSet::GetQuotePhotoFileName(QStringLiteral("images"), quoteId, p.number, true));
    }
}
