/*
 * Keeps the member's marketplace list, read from a cached XML document or refreshed from the
 * server, and hands it to readers as immutable snapshots. Two mutexes split the work. m_docMutex
 * guards the cache document that init, Refresh and ResetNewFlag rewrite. m_snapMutex guards only
 * the swap of the snapshot pointer and the generation count, so lookups copy the pointer and then
 * read without a lock. A refresh fetches the list, copies it into the document, parses the
 * document into a new Snapshot, sets the new flag for the requested kind and publishes the result;
 * during parsing, the icons of subscribed marketplaces are written as files in the data folder.
 */
#include "XMarketPlaces.h"

#include "XRequest.h"
#include "app/AppCore.h"
#include "app/XBase64.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>

namespace {

const QString CacheFileName = QStringLiteral("mplaces.xml");

// Mode 0 matches only "parts" records and mode 1 only "cars" records; any other mode matches
// nothing, so lookups made with it find no marketplace.
bool TypeMatches(const QString &type, int marketMode)
{
    if (marketMode == 0)
        return type == QLatin1String("parts");
    if (marketMode == 1)
        return type == QLatin1String("cars");
    return false;
}

void ErrorBox(const QString &text, const QString &caption)
{
    theApp().ShowMessageBox(text, caption, MsgBox::IconError);
}

} // namespace

XMarketPlaces &theMarketPlaces()
{
    return Globals::Require<XMarketPlaces>(GlobalSlot::MarketPlaces, "theMarketPlaces");
}

XMarketPlaces::XMarketPlaces() : m_snapshot(std::make_shared<Snapshot>()) {}

// Any mode other than 0 reads the cars total, whereas TypeMatches rejects modes other than 0 and
// 1.
int XMarketPlaces::Snapshot::CountOf(int marketMode) const
{
    return marketMode == 0 ? partsTotal : carsTotal;
}

int XMarketPlaces::CurrentMode()
{
    AppCore *app = theAppIfAny();
    IMainFrame *frame = app ? app->Frame() : nullptr;
    // Falls back to 0, the parts kind, when there is no app or no frame.
    return frame ? frame->GetMarketMode() : 0;
}

bool XMarketPlaces::IsSafeId(const QString &id)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // Both the length cap and the anchored pattern must hold; an empty id fails the pattern,
    // because + needs at least one character.
    return id.size() <= MaxIdLength && safe.match(id).hasMatch();
}

// The returned pointer keeps its snapshot alive even after a later Publish swaps in another, so a
// reader can walk the list without the lock.
std::shared_ptr<const XMarketPlaces::Snapshot> XMarketPlaces::Current() const
{
    QMutexLocker l(&m_snapMutex);
    return m_snapshot;
}

void XMarketPlaces::Publish(std::shared_ptr<const Snapshot> snapshot)
{
    QMutexLocker l(&m_snapMutex);
    m_snapshot = std::move(snapshot);
    // Bumped under the same lock as the swap, so a reader that sees a new generation also gets the
    // new snapshot.
    ++m_generation;
}

quint64 XMarketPlaces::Generation() const
{
    QMutexLocker l(&m_snapMutex);
    return m_generation;
}

QString XMarketPlaces::WriteIcon(const XmlNode &icon, const QString &marketId, bool &isIcon) const
{
    // isIcon is set from the content type before the id check, so it reflects the type even when
    // no file results; an unknown type returns an empty path and leaves isIcon unchanged.
    const QString type = icon.Attr(QStringLiteral("content_type"));
    if (type == QLatin1String("image/x-icon"))
        isIcon = true;
    else if (type == QLatin1String("image/bmp"))
        isIcon = false;
    else
        return {};
    // The id becomes a file name: nothing that could leave the data folder.
    if (!IsSafeId(marketId))
        return {};
    const QByteArray bytes = XBase64::DecodeText(icon.Text().toLatin1());
    const QString path = theApp().GetDataFolder() + marketId + (isIcon ? QStringLiteral(".ico") : QStringLiteral(".bmp"));
    // Every start reads the icons from the cache: a file that already holds
    // them is not written (and synced) again.
    QFile kept(path);
    // The existing file counts as the same only when it opens, has the decoded length and holds
    // identical bytes.
    const bool same = kept.open(QIODevice::ReadOnly) && kept.size() == bytes.size() && kept.readAll() == bytes;
    kept.close();
    // Text that decodes to nothing gives no file, whatever is already on disk.
    if (bytes.isEmpty())
        return {};
    if (same)
        return path;  // checked when it was written; decoding it again held every start
    // The picture must decode before it is kept; the file is written only
    // then, so a bad one never replaces a good one.
    QImage image;
    // An empty path on failure leaves the record without iconFile, so Parse gives it no iconIndex.
    if (!image.loadFromData(bytes, isIcon ? "ICO" : "BMP") || !SaveFileAtomic(path, bytes))
        return {};
    return path;
}

XMarketPlaces::Snapshot XMarketPlaces::Parse(const XmlDoc &doc, bool &hadPlaces) const
{
    Snapshot s;
    // Cleared first, so every early return reports that there were no marketplaces.
    hadPlaces = false;
    const XmlNode root = doc.Root();
    if (root.IsNull())
        return s;
    s.version = root.Attr(QStringLiteral("version"));
    s.partsNew = root.Attr(QStringLiteral("new")) == QLatin1String("1");
    s.carsNew = root.Attr(QStringLiteral("new_cars")) == QLatin1String("1");
    const QList<XmlNode> places = root.SelectAll(QStringLiteral("market_place"));
    // A root without market_place children still supplies its version and new flags, but hadPlaces
    // stays false, and Refresh uses that to keep the old list.
    if (places.isEmpty())
        return s;
    hadPlaces = true;
    // Maps a market id to its position in s.list so that repeats can be found.
    QHash<QString, qsizetype> index;
    int icons = 0;
    for (const XmlNode &p : places) {
        XMarketPlace m;
        m.marketId = p.ChildText(QStringLiteral("market_id"));
        m.ownerId = p.ChildText(QStringLiteral("owner_id"));
        m.createTime = GetChildDate(p, QStringLiteral("create_time"));
        m.updateTime = GetChildDate(p, QStringLiteral("update_time"));
        m.name = p.ChildText(QStringLiteral("name"));
        m.type = p.ChildText(QStringLiteral("type"));
        m.description = p.ChildText(QStringLiteral("description"));
        m.isDefault = p.Attr(QStringLiteral("default")) == QLatin1String("1");
        m.asSeller = p.Attr(QStringLiteral("as_seller")) == QLatin1String("1");
        m.asBuyer = p.Attr(QStringLiteral("as_buyer")) == QLatin1String("1");
        m.subscribed = p.Attr(QStringLiteral("subscribed")) == QLatin1String("1");
        const QString search = p.Attr(QStringLiteral("allow_search"));
        m.allowSearch = search == QLatin1String("1");
        m.allowSearch2 = search == QLatin1String("2");
        const XmlNode icon = p.Select(QStringLiteral("icon"));
        // Only subscribed marketplaces with a non-empty icon element get an icon file; iconIndex
        // numbers the written files 0, 1, 2 in document order.
        if (m.subscribed && !icon.IsNull() && !icon.Text().isEmpty()) {
            m.iconFile = WriteIcon(icon, m.marketId, m.iconIsIcon);
            if (!m.iconFile.isEmpty())
                m.iconIndex = icons++;
        }
        // A later record with the same id replaces the earlier one in its place.
        if (auto it = index.constFind(m.marketId); it != index.constEnd()) {
            s.list[*it] = m;
        } else {
            index.insert(m.marketId, s.list.size());
            s.list.append(m);
        }
    }
    // Counted on the final list, so a repeated id is not counted twice.
    for (const XMarketPlace &m : s.list) {
        const bool parts = m.type == QLatin1String("parts");
        (parts ? s.partsTotal : s.carsTotal)++;
        if (m.subscribed)
            (parts ? s.partsSubscribed : s.carsSubscribed)++;
    }
    return s;
}

void XMarketPlaces::init()
{
    try {
        // The lock covers the path and the document, and Publish takes the snapshot lock inside
        // it; this is the same order, document lock first, that Refresh and ResetNewFlag use.
        QMutexLocker l(&m_docMutex);
        m_cachePath = theApp().GetDataFolder() + CacheFileName;
        // Without a cache file, the snapshot stays the empty one made by the constructor.
        if (!QFile::exists(m_cachePath))
            return;
        QString error;
        XmlDoc doc = XmlDoc::LoadFile(m_cachePath, &error);
        // A load failure becomes an exception so that the catch below reports it; m_doc keeps its
        // earlier value.
        if (doc.IsNull())
            throw XmlError(error);
        m_doc = doc;
        bool had = false;
        // hadPlaces is ignored here: a list without marketplaces is published exactly as read.
        Publish(std::make_shared<Snapshot>(Parse(m_doc, had)));
    } catch (...) {
        ErrorBox(QStringLiteral("Cannot initialize marketplaces"), QStringLiteral("Error"));
    }
}

bool XMarketPlaces::SaveCache()
{
    // Writes the whole document to m_cachePath; every caller here holds m_docMutex.
    return m_doc.SaveFile(m_cachePath);
}

// The list is fetched with no lock held (the re-login of an expired session
// runs inside the send) and stored and parsed under the document lock.
bool XMarketPlaces::RetrieveMarketPlaces()
{
    AppCore &app = theApp();
    // When the app is not logged in, it first tries DoLogin; if that fails, nothing is fetched.
    if (!app.GetSession().IsLoggedIn() && !app.DoLogin())
        return false;
    XRequest request(QStringLiteral("getMarketPlaces"));
    if (!request.SendWithRelogin()) {
        ErrorBox(request.GetStatusText(), QStringLiteral("Cannot get the marketplaces."));
        return false;
    }
    const QList<XmlNode> children = request.GetResponseRoot().Children();
    if (children.isEmpty())
        return true;  // nothing to store: the cached list stands
    QMutexLocker l(&m_docMutex);
    if (m_doc.IsNull())
        m_doc = XmlDoc::Create(QStringLiteral("market_place_list"));
    // The first child of the answer replaces the document root, and the published snapshot's new
    // flag, parts checked before cars, is then copied onto it.
    XmlNode root = m_doc.SetRootCopy(children.first());
    const auto before = Current();
    if (before->partsNew)
        root.SetAttr(QStringLiteral("new"), QStringLiteral("1"));
    else if (before->carsNew)
        root.SetAttr(QStringLiteral("new_cars"), QStringLiteral("1"));
    // The save result is not checked; Refresh parses the in-memory document next.
    SaveCache();
    return true;
}

void XMarketPlaces::Refresh(int marketMode)
{
    {
        // Set here as well, so a refresh before init still saves to the cache file in the data
        // folder.
        QMutexLocker l(&m_docMutex);
        if (m_cachePath.isEmpty())
            m_cachePath = theApp().GetDataFolder() + CacheFileName;
    }
    // On failure nothing is parsed or published, and the old snapshot stays current.
    if (!RetrieveMarketPlaces())
        return;
    QMutexLocker l(&m_docMutex);
    const auto old = Current();
    bool had = false;
    auto fresh = std::make_shared<Snapshot>(Parse(m_doc, had));
    // Example: an answer with a version and no market_place elements keeps the old list and counts
    // but takes the new version and flags.
    if (!had) {
        // A list without marketplaces leaves the previous ones in place.
        fresh->list = old->list;
        fresh->partsTotal = old->partsTotal;
        fresh->partsSubscribed = old->partsSubscribed;
        fresh->carsTotal = old->carsTotal;
        fresh->carsSubscribed = old->carsSubscribed;
    }
    // News means the count of the requested kind grew: 3 parts before and 4 now sets partsNew,
    // while 4 before and 4 now clears it; the other kind's flag stays as parsed.
    const bool news = fresh->CountOf(marketMode) > old->CountOf(marketMode);
    (marketMode == 0 ? fresh->partsNew : fresh->carsNew) = news;
    // Only growth is written into the document; when there is no growth, no 0 is written back.
    if (news && !m_doc.IsNull()) {
        m_doc.Root().SetAttr(marketMode == 0 ? QStringLiteral("new") : QStringLiteral("new_cars"), QStringLiteral("1"));
        SaveCache();
    }
    // The navigator counter is set from the fresh snapshot, for the requested kind only, before
    // publishing.
    if (IMainFrame *frame = theApp().Frame(); frame && frame->HasNavigatorTree()) {
        const bool parts = marketMode == 0;
        frame->SetItemCounter(parts ? PartsNodeId : CarsNodeId, parts ? fresh->partsTotal : fresh->carsTotal,
                              parts ? fresh->partsSubscribed : fresh->carsSubscribed, news);
    }
    Publish(std::move(fresh));
}

void XMarketPlaces::CheckVersion(int marketMode)
{
    if (m_cachePath.isEmpty())
        m_cachePath = theApp().GetDataFolder() + CacheFileName;
    // Without a cache file there is no version to compare, so the list is refreshed at once.
    if (!QFile::exists(m_cachePath)) {
        Refresh(marketMode);
        return;
    }
    XRequest request(QStringLiteral("getMainInfo"));
    if (!request.Send()) {
        ErrorBox(request.GetStatusText(), QStringLiteral("Cannot retrieve main info"));
        return;
    }
    // Compared with the published snapshot's version; any difference, including an empty answer
    // against a cached version, triggers a refresh.
    if (request.GetResponseText(QStringLiteral("market_list_version")) != CachedVersion())
        Refresh(marketMode);
}

void XMarketPlaces::ResetNewFlag(int marketMode)
{
    QMutexLocker l(&m_docMutex);
    // Without a document root there is nothing to mark, and the snapshot is left as it is.
    if (m_doc.Root().IsNull())
        return;
    // Copies the current snapshot, so readers holding the old one never see the flag change under
    // them.
    auto next = std::make_shared<Snapshot>(*Current());
    (marketMode == 0 ? next->partsNew : next->carsNew) = false;
    m_doc.Root().SetAttr(marketMode == 0 ? QStringLiteral("new") : QStringLiteral("new_cars"), QStringLiteral("0"));
    SaveCache();
    Publish(std::move(next));
    if (IMainFrame *frame = theApp().Frame(); frame && frame->HasNavigatorTree())
        frame->SetItemBold(marketMode == 0 ? PartsNodeId : CarsNodeId, false);
}

// Names are appended to the caller's list, which is not cleared; every flag set in flags must
// hold, and SearchAllowed accepts an allow_search of "1" or "2".
void XMarketPlaces::GetMarketNames(QStringList &names, unsigned flags, int marketMode) const
{
    const auto s = Current();
    for (const XMarketPlace &m : s->list) {
        if (!TypeMatches(m.type, marketMode))
            continue;
        if ((flags & Subscribed) && !m.subscribed)
            continue;
        if ((flags & AsBuyer) && !m.asBuyer)
            continue;
        if ((flags & AsSeller) && !m.asSeller)
            continue;
        if ((flags & SearchAllowed) && !m.allowSearch && !m.allowSearch2)
            continue;
        names.append(m.name);
    }
}

int XMarketPlaces::FindMarketPlace(XMarketPlace &record, int marketMode) const
{
    const auto s = Current();
    // A record that has an id is looked up by id alone across both kinds, ignoring marketMode; a
    // hit overwrites record and returns 1, otherwise 0 is returned.
    if (!record.marketId.isEmpty()) {
        for (const XMarketPlace &m : s->list) {
            if (m.marketId == record.marketId) {
                record = m;
                return 1;
            }
        }
        return 0;
    }
    // With neither an id nor a name there is nothing to match.
    if (record.name.isEmpty())
        return 0;
    for (const XMarketPlace &m : s->list) {
        if (TypeMatches(m.type, marketMode) && m.name == record.name) {
            record = m;
            return 1;
        }
    }
    return 0;
}

QString XMarketPlaces::GetIconFileName(const QString &marketId) const
{
    const auto s = Current();
    for (const XMarketPlace &m : s->list) {
        // iconIndex is non-negative only when WriteIcon produced a file during Parse.
        if (m.marketId == marketId)
            return m.iconIndex >= 0 ? m.iconFile : QString();
    }
    return {};
}

QString XMarketPlaces::GetDefaultMarketName(int marketMode) const
{
    const auto s = Current();
    // The first default record of the kind wins; the result is empty when there is none.
    for (const XMarketPlace &m : s->list) {
        if (m.isDefault && TypeMatches(m.type, marketMode))
            return m.name;
    }
    return {};
}

int XMarketPlaces::GetMarketCount(int marketMode) const
{
    return Current()->CountOf(marketMode);
}

int XMarketPlaces::GetSubscribedCount(int marketMode) const
{
    const auto s = Current();
    // Any mode other than 0 reads the cars count, as CountOf does.
    return marketMode == 0 ? s->partsSubscribed : s->carsSubscribed;
}

bool XMarketPlaces::HasNewMarkets(int marketMode) const
{
    const auto s = Current();
    return marketMode == 0 ? s->partsNew : s->carsNew;
}

QList<XMarketPlace> XMarketPlaces::All() const
{
    // Returned by value, apart from the snapshot that holds it.
    return Current()->list;
}

QString XMarketPlaces::CachedVersion() const
{
    return Current()->version;
}
