/*
 * Turns the member's parts or cars filter into an XML document with one element per condition,
 * renders it through the specialities.xsl sheet and shows the resulting HTML. ShowSpeciality reads
 * the filter of the mode's side from the profile, and Show records the mode in m_shownMode so that
 * Refresh can build the same side again later. BuildXml picks the root name and the converter. The
 * converters read the filter's FilterExpr triples, copy the plain conditions and fold the year,
 * price and location conditions into single range lines. The page's edit links are passed on to
 * the frame's commands.
 */
#include "SpecialityBrowser.h"

#include "app/AppCore.h"
#include "app/Constants.h"
#include "app/FilterExpr.h"
#include "app/Utils.h"
#include "browser/WebHost.h"
#include "db/XQueryCarsSet.h"
#include "net/XProfile.h"

#include <QFileInfo>

namespace {

// Looked for under the application's XSL folder before each transform; when the file is absent the
// page is shown with empty HTML.
constexpr char kSheet[] = "specialities.xsl";

// "1991 - 2004", "till 2004", "from Present"...; empty without bounds.
QString YearsText(const QString &lower, const QString &upper, const QString &currentYear)
{
    // Both bounds give a plain range. One bound alone gets "till" or "from", and a bound equal to
    // currentYear reads "Present" in place of the number.
    if (!lower.isEmpty() && !upper.isEmpty())
        return lower + QStringLiteral(" - ") + upper;
    if (!upper.isEmpty())
        return upper == currentYear ? QStringLiteral("till Present") : QStringLiteral("till ") + upper;
    if (!lower.isEmpty())
        return lower == currentYear ? QStringLiteral("from Present") : QStringLiteral("from ") + lower;
    return QString();
}

// True when the filter says "receive nothing": every line shows "None".
bool AddedNone(const QString &filter, XmlNode parent, const QStringList &lines)
{
    // Only a filter that is the none marker and nothing else, after trimming, counts. Each name in
    // lines then gets a "None" child, in the order of the list.
    if (filter.trimmed() != QLatin1String(FilterExpr::kNone))
        return false;
    for (const QString &line : lines)
        parent.AddChild(line, QStringLiteral("None"));
    return true;
}

// A "#LT" bound becomes the year below it and a "#GT" bound the year above, so "#LT 2005" shows
// "2004" and "#GT 1990" shows "1991". A blank or non-numeric value gives an empty string, which
// leaves that side of the range open.
QString YearBeside(const QString &value, int step)
{
    return Utils::IsNumeric(value) && !value.trimmed().isEmpty() ? QString::number(Utils::StrToInt(value) + step)
                                                                : QString();
}

// An empty value stays empty, so the range text sees an open bound; any other value goes through
// StrToInt and FormatMoney.
QString Money(const QString &value)
{
    return value.isEmpty() ? QString() : Utils::FormatMoney(Utils::StrToInt(value), 0);
}

} // namespace

SpecialityBrowser::SpecialityBrowser(QWidget *parent, ViewCreation creation)
    : CWebBrowser2(parent, QStringLiteral("SpecialtyBrowser"), creation)
{
}

const QStringList &SpecialityBrowser::PartLines()
{
    // Built once on first use, so the returned reference stays valid for the program's life.
    static const QStringList lines{"originate_state", "pi_type", "pi_category", "vi_make", "vi_model", "years"};
    return lines;
}

const QStringList &SpecialityBrowser::CarLines()
{
    static const QStringList lines{"vi_category", "vi_make", "vi_model", "years", "price", "location"};
    return lines;
}

void SpecialityBrowser::ConvertPartFilter(const QString &filter, XmlNode parent, const QString &currentYear)
{
    // An empty filter adds nothing and leaves the root without children. The none marker is
    // handled before any triples are read.
    if (filter.isEmpty() || AddedNone(filter, parent, PartLines()))
        return;
    QString lower, upper;
    // The state is shown under the name originate_state, and a pi_type of "Any" is left out. A
    // later year bound of the same kind overwrites an earlier one.
    for (const FilterExpr::Triple &t : FilterExpr::ReadTriples(filter)) {
        if (t.field == u"si_state")
            parent.AddChild(QStringLiteral("originate_state"), t.value);
        else if (t.field == u"pi_type" && t.value != u"Any")
            parent.AddChild(QStringLiteral("pi_type"), t.value);
        else if (t.field == u"pi_category" || t.field == u"vi_make" || t.field == u"vi_model")
            parent.AddChild(t.field, t.value);
        else if (t.field == u"vi_year" && t.op == u"#LT")
            upper = YearBeside(t.value, -1);
        else if (t.field == u"vi_year" && t.op == u"#GT")
            lower = YearBeside(t.value, 1);
    }
    // The years element is added only when at least one bound survived YearBeside.
    const QString years = YearsText(lower, upper, currentYear);
    if (!years.isEmpty())
        parent.AddChild(QStringLiteral("years"), years);
}

void SpecialityBrowser::ConvertCarFilter(const QString &filter, XmlNode parent, const QString &currentYear)
{
    // An empty filter adds nothing, as on the parts side.
    if (filter.isEmpty() || AddedNone(filter, parent, CarLines()))
        return;
    // The writer puts the From bounds beside the "to"/"max" operands (the two
    // ranges overlap), so those are the lower ones.
    QString lowerYear, upperYear, lowerPrice, upperPrice, zip, distance;
    for (const FilterExpr::Triple &t : FilterExpr::ReadTriples(filter)) {
        if (t.field == u"vi_category" || t.field == u"vi_make" || t.field == u"vi_model")
            parent.AddChild(t.field, t.value);
        else if (t.field == u"vi_to_year")
            lowerYear = t.value;
        else if (t.field == u"vi_from_year")
            upperYear = t.value;
        else if (t.field == u"pi_max_price")
            lowerPrice = Money(t.value);
        else if (t.field == u"pi_min_price")
            upperPrice = Money(t.value);
        else if (t.field == u"pi_zip" && t.op == u"#CZD")
            zip = t.value;
        else if (t.field == u"pi_zip")
            distance = t.value;
    }
    const QString years = YearsText(lowerYear, upperYear, currentYear);
    if (!years.isEmpty())
        parent.AddChild(QStringLiteral("years"), years);
    // Added even when both bounds are empty; FormatRangeText alone decides what the open bounds
    // read.
    parent.AddChild(QStringLiteral("price"), FormatRangeText(lowerPrice, upperPrice));
    if (!zip.isEmpty() && !distance.isEmpty())
        parent.AddChild(QStringLiteral("location"), QStringLiteral("Zip: %1 Range: %2 Miles").arg(zip, distance));
}

XmlDoc SpecialityBrowser::BuildXml(int marketMode, const QString &filter, const QString &currentYear)
{
    // Any mode other than MarketCars is built as the parts side.
    const bool cars = marketMode == Korvant::MarketCars;
    XmlDoc doc = XmlDoc::Create(cars ? QStringLiteral("specialities_cars") : QStringLiteral("specialities"));
    if (cars)
        ConvertCarFilter(filter, doc.Root(), currentYear);
    else
        ConvertPartFilter(filter, doc.Root(), currentYear);
    return doc;
}

void SpecialityBrowser::ShowSpeciality(int marketMode)
{
    // Without a profile object, a default ProfileData is used, so the page shows that object's
    // empty filter.
    XProfile *profile = Globals::As<XProfile>(GlobalSlot::Profile);
    const ProfileData data = profile ? profile->Get() : ProfileData();
    Show(marketMode, marketMode == Korvant::MarketCars ? data.carFilter : data.filter);
}

void SpecialityBrowser::Refresh()
{
    // m_shownMode starts at -1, so a Refresh that comes before the first Show does nothing.
    if (m_shownMode >= 0)
        ShowSpeciality(m_shownMode);
}

void SpecialityBrowser::Show(int marketMode, const QString &filter)
{
    // The mode is recorded before the build, so Refresh repeats this side even when the transform
    // produces nothing.
    m_shownMode = marketMode;
    const XmlDoc doc = BuildXml(marketMode, filter, Utils::GetCurrentYear());
    AppCore *app = theAppIfAny();
    // Without the application object or the sheet file, ShowHtml receives an empty string.
    const bool sheet = app && QFileInfo::exists(app->GetXslFolder() + u'/' + QLatin1String(kSheet));
    ShowHtml(sheet ? Utils::TransformXml(doc.Raw(), QLatin1String(kSheet)) : QString());
}

bool SpecialityBrowser::RunAppCommand(const QString &command, const AppParams &)
{
    // Only the edit links; any other command of this page is dropped.
    const bool cars = command == u"edit-speciality-cars";
    if (!cars && command != u"edit-speciality")
        return false;
    // The command counts as handled even when no host or frame is there to take it.
    WebHost *host = WebHost::Instance();
    if (IFrameCommands *frame = host ? host->FrameCommands() : nullptr)
        frame->EditSpecialty(cars);
    return true;
}
