/*
 * Builds a market's dashboard page in an embedded web view and keeps it current. A small XML
 * document of search lists, year lists and the member's filter is built from the metadata and the
 * profile, passed through the XSL transformer and shown as HTML. After each successful load, the
 * kept counters and the speciality lines are pushed into the page by script. A make chosen on the
 * page comes back over the exposed bridge to refill the model list. Link commands from the page go
 * through the market's own action table and then a shared one, each action selecting a navigator
 * node or calling a frame command.
 */
#include "DashboardBrowser.h"

#include "SpecialityBrowser.h"

#include "app/CSortStringArray.h"
#include "app/Constants.h"
#include "app/XSLTransformer.h"
#include "browser/WebHost.h"
#include "net/ItemSink.h"
#include "net/XMetaData.h"
#include "net/XProfile.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

// The oldest year the year lists offer; AddYears counts down to it and includes it.
constexpr int kFirstYear = 1950;
// The lowest year treated as current: ListYear and BuildXml raise any earlier year to this one.
constexpr int kFloorYear = 2005;
// The number of values a speciality line shows before it adds the "more" link.
constexpr int kMaxShownValues = 5;

// The page's script runs in its own world; DOM events reach this listener too.
constexpr char kMakeScript[] = R"JS(
(function () {
    if (window.top !== window) return;
    document.addEventListener('change', function (event) {
        var t = event.target;
        var objects = window.__korvantObjects;
        if (t && t.id === 'make' && objects && objects.dashboard)
            objects.dashboard.makeChanged(String(t.value));
    }, true);
})();
)JS";

// The cars mode reads the car metadata and every other mode reads the general metadata; callers
// treat a null result as no metadata.
XMetaDataBase *Metadata(int marketMode)
{
    if (marketMode == Korvant::MarketCars)
        return Globals::As<XMetaDataCars>(GlobalSlot::MetaCars);
    return Globals::As<XMetaData>(GlobalSlot::Meta);
}

// Turns one kind of metadata list into text/value items, the value being the item's numeric data
// as a decimal string; null metadata gives an empty list. The first entry for a key wins, so a
// later item with the same data but other text is dropped, and the list's order is kept.
QList<DashboardBrowser::Item> ListOf(const XMetaDataBase *meta, int kind)
{
    QList<DashboardBrowser::Item> items;
    if (!meta)
        return items;
    ItemList list;
    meta->FillList(list, kind);
    // One entry per key, as the metadata's maps have them.
    QSet<qint64> keys;
    for (const ItemList::Item &item : list.Items()) {
        if (!keys.contains(item.data)) {
            keys.insert(item.data);
            items.append({item.text, QString::number(item.data)});
        }
    }
    return items;
}

// Writes one item child per entry, with the text as content and the value as an attribute. An item
// is marked default when defaultText equals its value or its text, so more than one may be marked;
// an empty defaultText marks none.
void AddItems(XmlNode parent, const QString &name, const QList<DashboardBrowser::Item> &items,
              const QString &defaultText = QString())
{
    XmlNode list = parent.AddChild(name);
    for (const DashboardBrowser::Item &item : items) {
        XmlNode node = list.AddChild(QStringLiteral("item"), item.text);
        node.SetAttr(QStringLiteral("value"), item.value);
        if (!defaultText.isEmpty() && (item.value == defaultText || item.text == defaultText))
            node.SetAttr(QStringLiteral("default"), QStringLiteral("1"));
    }
}

// Model names serve as both the shown text and the posted value, since ModelsOfMake returns names
// only.
void AddModels(XmlNode parent, const QStringList &models)
{
    XmlNode list = parent.AddChild(QStringLiteral("models"));
    for (const QString &model : models)
        list.AddChild(QStringLiteral("item"), model).SetAttr(QStringLiteral("value"), model);
}

// Lists years from one after the given year down to kFirstYear, newest first, with the given year
// as default: for 2024 the list runs 2025, 2024 (default), 2023 … 1950.
void AddYears(XmlNode parent, const QString &name, int year)
{
    XmlNode list = parent.AddChild(name);
    for (int y = year + 1; y >= kFirstYear; --y) {
        XmlNode node = list.AddChild(QStringLiteral("item"), QString::number(y));
        node.SetAttr(QStringLiteral("value"), QString::number(y));
        if (y == year)
            node.SetAttr(QStringLiteral("default"), QStringLiteral("1"));
    }
}

// Compact JSON text of the array, spliced into the scripts below as a literal argument.
QString JsonArray(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

using Refresh = std::function<void()>;
using Action = std::function<void(const AppParams &, IFrameCommands &, const Refresh &)>;
using Table = QHash<QString, Action>;

// An action that only selects the navigator node; it ignores the parameters and the refresh.
Action Select(int node)
{
    return [node](const AppParams &, IFrameCommands &f, const Refresh &) { f.SelectNavigatorItem(node); };
}

// Wraps a no-argument IFrameCommands member, so the tables can name frame commands directly.
Action Call(void (IFrameCommands::*member)())
{
    return [member](const AppParams &, IFrameCommands &f, const Refresh &) { (f.*member)(); };
}

// withModeName puts the market mode's name before the query title; fromPage passes the page's
// parameters on, otherwise the query starts with empty parameters.
Action NewQuery(bool withModeName, bool fromPage)
{
    return [withModeName, fromPage](const AppParams &p, IFrameCommands &f, const Refresh &) {
        const QString title = withModeName ? f.GetMarketModeName() + QStringLiteral(" - New Query")
                                           : QStringLiteral("New Query");
        f.NewQuery(title, fromPage ? p : AppParams());
    };
}

// Re-renders the page only when the speciality dialog returns true and a refresh callback was
// given.
Action ChangeFilter(bool cars)
{
    return [cars](const AppParams &, IFrameCommands &f, const Refresh &refresh) {
        if (f.RunSpecialtyDialog(cars) && refresh)
            refresh();
    };
}

Action AddToInventory(bool cars)
{
    return [cars](const AppParams &, IFrameCommands &f, const Refresh &) { f.NewCatalogRecord(cars); };
}

// The parts dashboard's commands, built once on first use; several keys may select the same node,
// as pending_quotes and bg2 do.
const Table &PartsTable()
{
    static const Table table = {
        {"b_help", Select(20000)},
        {"s_help", Select(20100)},
        {"b_guide", Select(20005)},
        {"s_guide", Select(20109)},
        {"open_queries", Select(20002)},
        {"pending_quotes", Select(20003)},
        {"purchase_orders", Select(196)},
        {"confirmed_sales", Select(199)},
        {"buy_archive", Select(20004)},
        {"pending_queries", Select(20102)},
        {"replied_quotes", Select(20101)},
        {"pending_orders", Select(195)},
        {"completed_sales", Select(198)},
        {"inventory", Select(20105)},
        {"sell_archive", Select(20104)},
        {"marketplaces", Select(124)},
        {"speciality", Select(20106)},
        {"continue_query", NewQuery(false, true)},
        {"change_filter", ChangeFilter(false)},
        {"add_inv", AddToInventory(false)},
        {"online_shops", Select(121)},
        {"store_guide", Select(151)},
        {"bg1", NewQuery(true, false)},
        {"bg2", Select(20003)},
        {"bg3", Select(32836)},
        {"referafriend", Select(125)},
    };
    return table;
}

// bg3 is listed with an empty action, so RunCommand still reports it as known in the cars mode
// while doing nothing.
const Table &CarsTable()
{
    static const Table table = {
        {"b_guide", Select(167)},
        {"b_help", Select(167)},
        {"s_guide", Select(166)},
        {"s_help", Select(166)},
        {"open_queries", Select(158)},
        {"pending_quotes", Select(159)},
        {"buy_archive", Select(160)},
        {"pending_queries", Select(161)},
        {"replied_quotes", Select(162)},
        {"inventory", Select(155)},
        {"sell_archive", Select(163)},
        {"marketplaces", Select(168)},
        {"speciality", Select(169)},
        {"change_filter", ChangeFilter(true)},
        {"add_inv", AddToInventory(true)},
        {"continue_query", NewQuery(true, true)},
        {"store_guide", Select(170)},
        {"referafriend", Select(182)},
        {"bg1", NewQuery(true, false)},
        {"bg2", Select(159)},
        {"bg3", [](const AppParams &, IFrameCommands &, const Refresh &) {}},
    };
    return table;
}

// Commands of both markets; RunCommand looks here after the market's own table.
const Table &SharedTable()
{
    static const Table table = {
        {"messages", Select(118)},
        {"hotdeals", Select(130)},
        {"my_hotdeals", Select(131)},
        {"affiliate", Select(134)},
        {"edit_profile", Call(&IFrameCommands::EditMyProfile)},
        {"inv_import", Call(&IFrameCommands::ShowInventoryImport)},
        {"inv_export", Call(&IFrameCommands::ExportInventory)},
        {"new_deal", Call(&IFrameCommands::NewHotDeal)},
        {"sponsors", Select(192)},
        {"subscription", Select(207)},
        {"member_lookup", Call(&IFrameCommands::MemberLookup)},
    };
    return table;
}

} // namespace

// The bridge and the make listener are registered through WhenViewMade; the bridge is a child of
// this browser, so its lifetime follows the browser's.
DashboardBrowser::DashboardBrowser(QWidget *parent, ViewCreation creation)
    : CWebBrowser2(parent, QStringLiteral("DashboardBrowser"), creation)
{
    WhenViewMade([this] {
        // This name is the one the injected script looks up as objects.dashboard.
        Expose(QStringLiteral("dashboard"), new DashboardBridge(this));
        AddScript(QStringLiteral("korvant-dashboard"), QString::fromLatin1(kMakeScript), true);
    });
    // Failed loads are ignored. A successful load replays every kept counter and rewrites the
    // speciality lines, so values set before or during the load reach the new page.
    connect(this, &CWebBrowser2::loadFinished, this, [this](bool ok) {
        if (!ok)
            return;
        ApplyCounters();
        // The profile may have come while the page loaded (at start, with
        // the login): what it changed went to the page being replaced.
        UpdateSpecialities();
    });
}

// Maps a navigator node to the page's counter number; an unlisted node gives 0, which SetCounter
// treats as no counter.
int DashboardBrowser::CounterNumber(int nodeId)
{
    static const QHash<int, int> counters = {
        {20002, 1},  {20003, 2},  {196, 3},   {199, 4},   {20004, 5},  {20102, 6},  {20101, 7},  {195, 8},
        {198, 9},    {20104, 10}, {20105, 11}, {130, 12},  {118, 13},   {124, 14},   {137, 15},   {131, 16},
        {158, 17},   {159, 18},   {160, 19},  {161, 20},  {162, 21},   {163, 22},   {155, 23},   {168, 24},
    };
    return counters.value(nodeId, 0);
}

int DashboardBrowser::ListYear()
{
    const QDate today = QDate::currentDate();
    // An invalid date falls back to kFloorYear, and an earlier year is raised to it.
    return today.isValid() ? std::max(today.year(), kFloorYear) : kFloorYear;
}

DashboardBrowser::Lists DashboardBrowser::MetadataLists(int marketMode)
{
    // Models come from the first make alone, and with no makes they stay empty. Categories and
    // prices are filled only in the cars mode, so in the parts mode they stay empty.
    const XMetaDataBase *meta = Metadata(marketMode);
    Lists lists;
    lists.makes = ListOf(meta, 0);
    if (!lists.makes.isEmpty())
        lists.models = ModelsOfMake(marketMode, lists.makes.first().value);
    if (marketMode == Korvant::MarketCars) {
        lists.categories = ListOf(meta, 16);
        lists.prices = ListOf(meta, 7);
    }
    return lists;
}

QStringList DashboardBrowser::ModelsOfMake(int marketMode, const QString &makeId)
{
    bool ok = false;
    // The make id arrives as text from the page: " 12 " becomes 12 after trimming. A non-numeric
    // or negative id, or missing metadata, gives no models.
    const int id = makeId.trimmed().toInt(&ok);
    const XMetaDataBase *meta = Metadata(marketMode);
    if (!ok || id < 0 || !meta)
        return {};
    QMap<QString, QString> models;
    // Only the keys of the filled map are used, as the model names.
    meta->GetDependentMap(models, 1, id);
    CSortStringArray names(models.keys());
    names.Sort();
    return names;
}

// The root element's name depends on the mode, and the root holds one filter element. The year is
// floored first, so for 1999 the year lists are topped by 2006 with 2005 as default, and the
// filter conversion gets "2005".
XmlDoc DashboardBrowser::BuildXml(int marketMode, int year, const Lists &lists, const ProfileData &profile)
{
    const bool cars = marketMode == Korvant::MarketCars;
    const int shownYear = std::max(year, kFloorYear);
    XmlDoc doc = XmlDoc::Create(cars ? QStringLiteral("dashboard-cars") : QStringLiteral("dashboard-parts"));
    XmlNode filter = doc.Root().AddChild(QStringLiteral("filter"));
    const QString currentYear = QString::number(shownYear);
    if (cars) {
        // The category whose text or value is "Pre-Owned" is marked as default.
        AddItems(filter, QStringLiteral("category"), lists.categories, QStringLiteral("Pre-Owned"));
        AddItems(filter, QStringLiteral("makes"), lists.makes);
        AddModels(filter, lists.models);
        AddYears(filter, QStringLiteral("years_fr"), shownYear);
        AddYears(filter, QStringLiteral("years_to"), shownYear);
        // Only the lower price list gets a leading "$0" item with value "0", which ContinueParams
        // later turns into no lower limit.
        AddItems(filter, QStringLiteral("price_fr"), QList<Item>{{QStringLiteral("$0"), QStringLiteral("0")}} + lists.prices);
        AddItems(filter, QStringLiteral("price_to"), lists.prices);
        SpecialityBrowser::ConvertCarFilter(profile.carFilter, filter, currentYear);
    } else {
        AddYears(filter, QStringLiteral("years"), shownYear);
        AddItems(filter, QStringLiteral("makes"), lists.makes);
        AddModels(filter, lists.models);
        SpecialityBrowser::ConvertPartFilter(profile.filter, filter, currentYear);
    }
    return doc;
}

// Each value is escaped before the join, so the "more" link's markup is kept. Seven values show
// the first five and the link; exactly five show no link.
QString DashboardBrowser::SpecialityText(const QStringList &values)
{
    if (values.isEmpty())
        return QStringLiteral("Any");
    QStringList shown;
    for (qsizetype i = 0; i < values.size() && i < kMaxShownValues; ++i)
        shown << values[i].toHtmlEscaped();
    QString text = shown.join(QStringLiteral(", "));
    if (values.size() > kMaxShownValues)
        text += QStringLiteral(", ...&#160;&#160;<a href='app:change_filter'>more</a>");
    return text;
}

// Returns true when at least one table has the command. The mode's table acts first, then the
// shared table.
bool DashboardBrowser::RunCommand(int marketMode, const QString &command, const AppParams &params,
                                  IFrameCommands &frame, const std::function<void()> &refresh)
{
    // Both tables may act on one command.
    bool known = false;
    // The cars mode uses the cars table; any other mode uses the parts table.
    const Table &own = marketMode == Korvant::MarketCars ? CarsTable() : PartsTable();
    for (const Table *table : {&own, &SharedTable()}) {
        const auto found = table->constFind(command);
        if (found != table->constEnd()) {
            (*found)(params, frame, refresh);
            known = true;
        }
    }
    return known;
}

// Works on its own copy of params. nameOf gives the text of the first item with that value and
// leaves an unknown value unchanged. For example, make "12" becomes the text of the make whose
// value is "12".
AppParams DashboardBrowser::ContinueParams(int marketMode, const Lists &lists, AppParams params)
{
    const auto nameOf = [](const QList<Item> &items, const QString &value) {
        for (const Item &item : items) {
            if (item.value == value)
                return item.text;
        }
        return value;
    };
    if (params.contains(QStringLiteral("make")))
        params[QStringLiteral("make")] = nameOf(lists.makes, params.value(QStringLiteral("make")));
    // Only the cars mode renames category to categ, year_from to year_fr and price_from to
    // price_fr, and turns category and price ids into names.
    if (marketMode == Korvant::MarketCars) {
        if (params.contains(QStringLiteral("category")))
            params[QStringLiteral("categ")] = nameOf(lists.categories, params.take(QStringLiteral("category")));
        if (params.contains(QStringLiteral("year_from")))
            params[QStringLiteral("year_fr")] = params.take(QStringLiteral("year_from"));
        // The price lists post the metadata's ids: the form takes the amounts
        // as the member read them ("$1,000"); "$0" is no lower limit.
        if (params.contains(QStringLiteral("price_from"))) {
            const QString from = params.take(QStringLiteral("price_from"));
            // A price_from of "0" gives an empty price_fr; any other id is looked up in the
            // prices.
            params[QStringLiteral("price_fr")] = from == u"0" ? QString() : nameOf(lists.prices, from);
        }
        if (params.contains(QStringLiteral("price_to")))
            params[QStringLiteral("price_to")] = nameOf(lists.prices, params.value(QStringLiteral("price_to")));
    }
    return params;
}

// Without a host or its frame commands, the command is reported unknown.
bool DashboardBrowser::RunAppCommand(const QString &command, const AppParams &params)
{
    WebHost *host = WebHost::Instance();
    IFrameCommands *frame = host ? host->FrameCommands() : nullptr;
    if (!frame)
        return false;
    const int mode = frame->GetMarketMode();
    // Only continue_query has its parameters translated, using metadata lists read now for the
    // frame's current mode.
    const AppParams given =
        command == QLatin1String("continue_query") ? ContinueParams(mode, MetadataLists(mode), params) : params;
    // The refresh re-shows the dashboard in the mode last shown, or in the frame's mode while none
    // has been shown yet.
    return RunCommand(mode, command, given, *frame, [this, mode] { ShowDashboard(m_mode >= 0 ? m_mode : mode); });
}

void DashboardBrowser::ShowDashboard(int marketMode)
{
    // The mode is stored first, so SetCounter, UpdateSpecialities and a deferred show all see it.
    // The deferred lambda rereads m_mode, so the latest mode asked for wins over this call's
    // argument.
    m_mode = marketMode;
    // Before the view is made the page is built when it is, from the profile then.
    if (ShowLater([this] { ShowDashboard(m_mode); }))
        return;
    XProfile *profile = Globals::As<XProfile>(GlobalSlot::Profile);
    // A missing profile gives a default ProfileData.
    const XmlDoc doc = BuildXml(marketMode, ListYear(), MetadataLists(marketMode), profile ? profile->Get() : ProfileData());
    XSLTransformer *xsl = theXSLTransformerIfAny();
    // Without a transformer the page is set to empty HTML.
    ShowHtml(xsl ? xsl->Transform(XSLTransformer::Dashboard, doc.Raw()) : QString());
}

void DashboardBrowser::SetCounter(int nodeId, int total, int second, bool bold)
{
    // Nodes without a counter number are dropped.
    const int number = CounterNumber(nodeId);
    if (number == 0)
        return;
    // Kept by counter number, replacing any earlier value, so ApplyCounters can replay it after
    // the next load.
    m_counters.insert(number, {total, second, bold});
    // Every load shows the kept values; a page still to be made needs no script.
    if (m_mode >= 0 && ViewMade()) {
        QJsonArray one;
        // The script takes an array of [number, total, second, bold] entries, so a single counter
        // goes in a one-element array.
        one.append(QJsonArray{number, total, second, bold});
        RunScript(CounterScript().arg(JsonArray(one)), {}, ScriptWorld::Page);
    }
}

// Sends all kept counters in one script call; with none kept, no script runs. Hash order does not
// matter, because each entry names its counter.
void DashboardBrowser::ApplyCounters()
{
    QJsonArray all;
    for (auto it = m_counters.cbegin(); it != m_counters.cend(); ++it)
        all.append(QJsonArray{it.key(), it->total, it->second, it->bold});
    if (!all.isEmpty())
        RunScript(CounterScript().arg(JsonArray(all)), {}, ScriptWorld::Page);
}

QString DashboardBrowser::CounterScript() const
{
    // The page's own function, in the page's world; a page without it is left alone.
    return QStringLiteral("(function(c){if(typeof setCounter!=='function')return;"
                          "c.forEach(function(v){setCounter(v[0],v[1],v[2],v[3]);});})(%1)");
}

// Called through the bridge when the page's make list changes. The model list is emptied, given a
// placeholder option with an empty value, then refilled with the make's sorted models. An invalid
// make leaves only the placeholder, and a page lacking either list is left alone.
void DashboardBrowser::OnMakeChanged(const QString &makeId)
{
    QJsonArray models;
    for (const QString &name : ModelsOfMake(m_mode, makeId))
        models.append(name);
    RunScript(QStringLiteral("(function(models){"
                             "var make=document.getElementById('make'),model=document.getElementById('model');"
                             "if(!make||!model)return;"
                             "while(model.options.length)model.remove(0);"
                             "model.add(new Option('--Please Select Model --',''));"
                             "models.forEach(function(m){model.add(new Option(m,m));});"
                             "})(%1)")
                  .arg(JsonArray(models)));
}

// Converts the current profile filter into a separate filter document. For each line id, it
// gathers the text of the nodes that SelectAll finds for that id and writes the line's
// SpecialityText into the page element with that id. Elements missing from the page are skipped.
void DashboardBrowser::UpdateSpecialities()
{
    // A page still to be made is built from the profile as it is then.
    if (m_mode < 0 || !ViewMade())
        return;
    const bool cars = m_mode == Korvant::MarketCars;
    XProfile *profile = Globals::As<XProfile>(GlobalSlot::Profile);
    const ProfileData data = profile ? profile->Get() : ProfileData();
    XmlDoc doc = XmlDoc::Create(QStringLiteral("filter"));
    const QString year = QString::number(ListYear());
    if (cars)
        SpecialityBrowser::ConvertCarFilter(data.carFilter, doc.Root(), year);
    else
        SpecialityBrowser::ConvertPartFilter(data.filter, doc.Root(), year);
    // Each name serves as the node name searched in the filter document and as the element id on
    // the page.
    static const QStringList partLines{"originate_state", "vi_make", "vi_model", "pi_type", "pi_category", "years"};
    QJsonArray lines;
    for (const QString &line : cars ? SpecialityBrowser::CarLines() : partLines) {
        QStringList values;
        for (const XmlNode &node : doc.Root().SelectAll(line))
            values << node.Text();
        lines.append(QJsonArray{line, SpecialityText(values)});
    }
    // innerHTML is used because SpecialityText returns escaped values together with link markup.
    RunScript(QStringLiteral("(function(lines){lines.forEach(function(l){"
                             "var e=document.getElementById(l[0]);if(e)e.innerHTML=l[1];});})(%1)")
                  .arg(JsonArray(lines)));
}
