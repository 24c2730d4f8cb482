/*
 * Plays the marketplace's other members for the test server. Install puts a responder on each
 * scripted operation. Each responder answers the member at once and queues through Later what the
 * other side sends back, which the next Poll drains into one answer grouped by list. The
 * responders share counters, pending lists, stored billing blocks and profiles under m_mutex.
 * SaveState writes the counters and the member's profile to an optional file that RememberIn reads
 * back. Timestamps come from Clock, which runs on from a start set by SetClock or follows the
 * computer's time. RequestLog appends every request the server hears to a file.
 */
#include "MarketScript.h"

#include <QFile>
#include <QSaveFile>

#include <QDateTime>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <iterator>

namespace {

// One member as the scripted answers show them; every field points at a string literal in
// kMembers.
struct Member
{
    const char *id;
    const char *name;
    const char *company;
    const char *businessType;
    const char *city;
    const char *state;
    const char *zip;
};

// The members of the sample records, and those the member lookup finds.
const Member kMembers[] = {
    {"20002001", "Alex Buyer", "Buyer Garage", "Auto Recycler", "Salem", "OR", "97301"},
    {"20002002", "Sam Fixer", "Fixer & Sons", "Car Repair", "Salem", "OR", "97301"},
    {"20002003", "Robin Dealer", "Dealer Lot", "Car Dealer", "Salem", "OR", "97301"},
    {"30003001", "Pat Seller", "Seller Parts", "Auto Recycler", "Salem", "OR", "97301"},
    {"30003002", "Lee Cars", "Lee Auto Sales", "Car Dealer", "Salem", "OR", "97301"},
    {"10000234", "Lee Halvorsen", "Halvorsen Salvage", "Auto Recycler", "Dayton", "OH", "45402"},
    {"10000318", "Kim Arbeloa", "Arbeloa Body Works", "Body Shop", "Tucson", "AZ", "85701"},
};
// Who quotes the member's part queries and answers car queries.
constexpr const char *kSeller = "30003001";
constexpr const char *kCarSeller = "30003002";
// Who orders when the member's quote answers a query not from the sample.
constexpr const char *kBuyer = "20002001";
// The sample order of the first poll, and who placed it.
constexpr const char *kSampleOrder = "PO-7001";
constexpr const char *kSampleOrderBuyer = "Dana B. Buyer";

// Scans kMembers in order; an unknown id yields nullptr. Callers passing kSeller, kCarSeller,
// kBuyer or a lead's owner dereference the result directly, since those ids are in the table.
const Member *FindMember(const QString &id)
{
    for (const Member &m : kMembers) {
        if (id == QLatin1String(m.id))
            return &m;
    }
    return nullptr;
}

QByteArray Esc(const QString &text)
{
    // toHtmlEscaped turns &, <, > and " into entities, which is what element text built by hand
    // below needs.
    return text.toHtmlEscaped().toUtf8();
}

QByteArray Element(const char *name, const QString &text)
{
    // Only the text is escaped; the element name goes in as given. Element("name", "A & B") gives
    // "<name>A &amp; B</name>".
    return QByteArray("<") + name + '>' + Esc(text) + "</" + name + '>';
}

QByteArray Stamp(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

// The payment block a buyer's order carries: a test card that no bank takes.
QByteArray TestCard(const QString &holder)
{
    return "<billing_info><payment_method>Credit card</payment_method><payment_account></payment_account>"
           "<cc_number>4012 8888 8888 1881</cc_number><cc_month>11</cc_month><cc_year>2030</cc_year>"
           "<cc_v_number>9173</cc_v_number>" + Element("name", holder) +
           "<phone>555-0200</phone><email>billing@example.com</email><street>9 Bank Rd</street>"
           "<city>Eugene</city><state>OR</state><zip>97401</zip><country>USA</country></billing_info>";
}

QString Money(double value)
{
    // Always two decimals: 95 gives "95.00", 12.5 gives "12.50".
    return QString::number(value, 'f', 2);
}

// The text of the first element whose path ends in `path` ("part_info/name").
QString Field(const QByteArray &body, const QString &path)
{
    // The path is compared with the tail of the stack of open element names. So "part_info/name"
    // finds the <name> under <part_info> but not the one under <contact_info>. The first match in
    // document order wins; no match, or XML the reader stops on, gives an empty string.
    // IncludeChildElements folds any child elements into the returned text.
    const QStringList want = path.split(u'/');
    QStringList stack;
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            stack.append(xml.name().toString());
            if (stack.size() >= want.size() && stack.mid(stack.size() - want.size()) == want)
                return xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (token == QXmlStreamReader::EndElement) {
            stack.removeLast();
        }
    }
    return {};
}

QByteArray Contact(const Member &m)
{
    const QString name = QString::fromUtf8(m.name);
    const QString company = QString::fromUtf8(m.company);
    // Every contact shares phone, street and website; only name, place, company and business type
    // come from the member.
    return "<contact_info>" + Element("name", name) + "<phone>555-0110</phone><mobile>555-0111</mobile><fax></fax>" +
           "<website>www.example.com</website><street>12 Yard Road</street>" +
           Element("city", QString::fromUtf8(m.city)) + Element("state", QString::fromUtf8(m.state)) +
           Element("zip", QString::fromUtf8(m.zip)) + "<country>USA</country>" + Element("company", company) +
           Element("signature", name + QStringLiteral(", ") + company) +
           Element("business_type", QString::fromUtf8(m.businessType)) + "</contact_info>";
}

FakeServer::Answer Xml(const QByteArray &body)
{
    FakeServer::Answer a;
    a.body = body;
    return a;
}

// Query id -> owner of the queries in a poll answer.
QMap<QString, QString> QueryOwners(const QByteArray &poll)
{
    QMap<QString, QString> owners;
    QXmlStreamReader xml(poll);
    QString id;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The id is cleared at each query or car_query start, so an owner_id pairs only with an id
        // read earlier in the same record. An owner_id that comes before its record's id is not
        // recorded, and a repeated id keeps the later owner.
        if (xml.name() == u"query" || xml.name() == u"car_query")
            id.clear();
        else if (xml.name() == u"query_id" || xml.name() == u"car_query_id")
            id = xml.readElementText();
        else if (xml.name() == u"owner_id" && !id.isEmpty())
            owners.insert(id, xml.readElementText());
    }
    return owners;
}

// The children of the first "profile" element, in order, as (name, text);
// the marketplace never keeps a password it could hand back.
QList<std::pair<QByteArray, QString>> ProfileElements(const QByteArray &body, bool *found = nullptr)
{
    QList<std::pair<QByteArray, QString>> elements;
    QXmlStreamReader xml(body);
    // Elements before the first <profile> are skipped, and reading stops at the first </profile>.
    // Each child's text is read whole, grandchildren flattened into it, so nested structure is
    // lost; a password child is read and dropped. found tells whether a profile element was seen
    // at all.
    bool inside = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"profile")
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!inside) {
            inside = xml.name() == u"profile";
            continue;
        }
        const QByteArray name = xml.name().toUtf8();
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (name != "password")
            elements.append({name, text});
    }
    if (found)
        *found = inside;
    return elements;
}

QByteArray Elements(const QList<std::pair<QByteArray, QString>> &elements)
{
    // Rebuilds flat XML through Element, which escapes again what the reader unescaped, so
    // ProfileElements then Elements round-trips a flat profile.
    QByteArray out;
    for (const auto &[name, text] : elements)
        out += Element(name.constData(), text);
    return out;
}

} // namespace

// The owners of the first poll's queries are read up front so NewQuote can place the order as the
// member who asked.
MarketScript::MarketScript(FakeServer &server, QByteArray firstPoll)
    : m_server(server), m_firstPoll(std::move(firstPoll)), m_queryOwners(QueryOwners(m_firstPoll))
{
}

QStringList MarketScript::Operations()
{
    // The operations Install takes over; naming any of them in Install's untouched list keeps the
    // responder the server already has for it.
    return {QStringLiteral("poll"),       QStringLiteral("newQuery"),     QStringLiteral("newCarQuery"),
            QStringLiteral("newQuote"),   QStringLiteral("newCarQuote"),  QStringLiteral("newOrder"),
            QStringLiteral("getOrder"),
            QStringLiteral("newDeal"),    QStringLiteral("newMessage"),   QStringLiteral("getProfile"),
            QStringLiteral("newProfile"), QStringLiteral("changeProfile")};
}

void MarketScript::Install(const QStringList &untouched)
{
    using R = FakeServer::Request;
    // Each responder captures this, so the MarketScript has to outlive the server's use of them.
    const QMap<QString, FakeServer::Responder> responders = {
        {QStringLiteral("poll"), [this](const R &r) { return Poll(r); }},
        {QStringLiteral("newQuery"), [this](const R &r) { return NewQuery(r, false); }},
        {QStringLiteral("newCarQuery"), [this](const R &r) { return NewQuery(r, true); }},
        {QStringLiteral("newQuote"), [this](const R &r) { return NewQuote(r, false); }},
        {QStringLiteral("newCarQuote"), [this](const R &r) { return NewQuote(r, true); }},
        {QStringLiteral("newOrder"), [this](const R &r) { return NewOrder(r); }},
        {QStringLiteral("getOrder"), [this](const R &r) { return GetOrder(r); }},
        {QStringLiteral("newDeal"), [this](const R &r) { return NewDeal(r); }},
        {QStringLiteral("newMessage"), [this](const R &r) { return NewMessage(r); }},
        {QStringLiteral("getProfile"), [this](const R &r) { return GetProfile(r); }},
        {QStringLiteral("newProfile"), [this](const R &r) { return NewProfile(r); }},
        {QStringLiteral("changeProfile"), [this](const R &r) { return ChangeProfile(r); }},
    };
    for (auto it = responders.cbegin(); it != responders.cend(); ++it) {
        if (!untouched.contains(it.key()))
            m_server.SetResponder(it.key(), it.value());
    }
}

QString MarketScript::NextId(const char *prefix)
{
    // One counter serves every prefix, so ids stay distinct across kinds: a first NewQuery gives
    // "Q-8001", then "QT-8002". Each id saves the state, so a restart goes on after the last id
    // handed out. Callers hold m_mutex.
    const QString id = QLatin1String(prefix) + QString::number(8000 + ++m_counter);
    SaveState();
    return id;
}

void MarketScript::SetOwnProfile(const QByteArray &answer)
{
    QMutexLocker lock(&m_mutex);
    // Stored without the <profile> wrapper and without the password; a later RememberIn can
    // replace it with the saved profile.
    m_ownProfile = Elements(ProfileElements(answer));
}

void MarketScript::RememberIn(const QString &file)
{
    QMutexLocker lock(&m_mutex);
    // The path is kept even when the file is missing, so the first SaveState creates it.
    m_stateFile = file;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return;
    // "polls <n>", "ids <n>", "deals <n>" and "profile <its elements in base64>", one a line.
    for (const QByteArray &line : in.readAll().split('\n')) {
        // Lines that do not split into exactly two words are skipped; a number that does not parse
        // reads as 0.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() != 2)
            continue;
        if (words[0] == "polls")
            m_polls = words[1].toInt();
        else if (words[0] == "ids")
            m_counter = words[1].toInt();
        else if (words[0] == "deals")
            m_deals = words[1].toInt();
        else if (words[0] == "profile")
            m_ownProfile = QByteArray::fromBase64(words[1]);
    }
}

void MarketScript::SaveState() const
{
    if (m_stateFile.isEmpty())
        return;
    // QSaveFile writes a temporary file and replaces the old one only on commit, so a failed write
    // leaves the previous state whole; if open fails nothing is written.
    QSaveFile out(m_stateFile);
    if (out.open(QIODevice::WriteOnly)) {
        out.write("polls " + QByteArray::number(m_polls) + "\nids " + QByteArray::number(m_counter) + "\ndeals " +
                  QByteArray::number(m_deals) + '\n');
        // Sign-ups and the leads already sent are not part of the saved state.
        if (!m_ownProfile.isEmpty())
            out.write("profile " + m_ownProfile.toBase64() + '\n');
        out.commit();
    }
}

void MarketScript::Later(List list, const QByteArray &record)
{
    // Records wait in their list until the next Poll; callers hold m_mutex.
    m_pending[list].append(record);
}

std::optional<FakeServer::Answer> MarketScript::Poll(const FakeServer::Request &)
{
    QMutexLocker lock(&m_mutex);
    // The poll is counted and saved before it is answered, so a restart after the first poll does
    // not send the sample again.
    ++m_polls;
    SaveState();
    // The first poll returns only the sample, its dates moved next to the clock; records queued
    // before it wait for the second poll. With no sample, the first poll drains the lists like any
    // other.
    if (m_polls == 1 && !m_firstPoll.isEmpty())
        return Xml(Dated(m_firstPoll, Clock()));
    // The sample deal comes once, with the second poll; a state file already past two polls never
    // sends it.
    if (m_polls == 2) {
        const Member &seller = *FindMember(QLatin1String(kSeller));
        Later(Deals, "<deal><deal_id>D-6002</deal_id>" + Element("owner_id", QLatin1String(kSeller)) +
                         "<create_time>" + Now() + "</create_time><live_time>3</live_time>" + Contact(seller) +
                         "<meta_info><title>Headlamps, pair, like new</title><make>Honda</make><model>Accord</model>"
                         "<year>2011</year><price>80.00</price><quantity>4</quantity><stock_number>HL-4</stock_number>"
                         "<application>2008-2012</application><notes>Two days only.</notes></meta_info></deal>");
    }
    // Indexed by the same values as m_pending, so these names have to follow the order of the List
    // values.
    static const char *const kLists[ListCount] = {"query_list",   "car_query_list", "quote_list", "car_quote_list",
                                                  "message_list", "deal_list",      "order_list",     "order_update_list"};
    QByteArray inner;
    for (int list = 0; list < ListCount; ++list) {
        if (m_pending[list].isEmpty())
            continue;
        // Only lists holding records appear; with nothing pending the answer is result code 0 with
        // empty content.
        inner += QByteArray("<") + kLists[list] + '>' + m_pending[list].join() + "</" + kLists[list] + '>';
        m_pending[list].clear();
    }
    return Xml(FakeServer::Response(0, inner));
}

std::optional<FakeServer::Answer> MarketScript::NewQuery(const FakeServer::Request &request, bool cars)
{
    // "Members' Yard" (MP-102) refuses queries: the member's subscription there
    // does not cover them.
    if (Field(request.body, QStringLiteral("market_id")) == u"MP-102")
        return Xml(FakeServer::Response(110, {}, "The marketplace does not accept your queries"));

    // The refusal above comes before the lock and before any id is taken, so a refused query uses
    // up no id.
    QMutexLocker lock(&m_mutex);
    // The member gets the query id now; the seller's quote for it is queued and comes with the
    // next poll.
    const QString queryId = NextId(cars ? "CQ-" : "Q-");
    const QString quoteId = NextId(cars ? "CQT-" : "QT-");
    const QByteArray now = Now();
    const Member &seller = *FindMember(QLatin1String(cars ? kCarSeller : kSeller));
    const QByteArray head = "<owner_id>" + QByteArray(seller.id) + "</owner_id><create_time>" + now +
                            "</create_time><live_time>14</live_time>" +
                            Element("market_id", Field(request.body, QStringLiteral("market_id"))) + Contact(seller);
    auto from = [&](const char *path) { return Field(request.body, QLatin1String(path)); };
    if (cars) {
        // A car quote takes its year from from_year; make and model are read without a path, so
        // they are the first such elements anywhere in the request.
        Later(CarQuotes, "<car_quote>" + Element("car_quote_id", quoteId) + Element("car_query_id", queryId) + head +
                             "<car_info><category>Passenger</category>" + Element("make", from("make")) +
                             Element("model", from("model")) + Element("year", from("from_year")) +
                             "<asking_price>5200</asking_price><body_style>Sedan</body_style><mileage>87000</mileage>"
                             "<actual_mileage>1</actual_mileage></car_info>"
                             "<business_info><qualification>4</qualification></business_info></car_quote>");
        return Xml(FakeServer::Response(0, Element("car_query_id", queryId) + "<create_time>" + now + "</create_time>"));
    }
    // A part quote copies vehicle and part names from the request, with a fixed price, a stock
    // number built from the quote id and the sample picture if one was set.
    Later(Quotes, "<quote>" + Element("quote_id", quoteId) + Element("query_id", queryId) + head + "<vehicle_info>" +
                      Element("make", from("vehicle_info/make")) + Element("model", from("vehicle_info/model")) +
                      Element("year", from("vehicle_info/year")) + "</vehicle_info><part_info>" +
                      Element("category", from("part_info/category")) + Element("type", from("part_info/type")) +
                      Element("name", from("part_info/name")) +
                      "<quantity>1</quantity><box_quantity>1</box_quantity><price>95.00</price>"
                      "<core_deposit>0.00</core_deposit><shipping_handling>15.00</shipping_handling><brand>OEM</brand>" +
                      Element("stock_number", QStringLiteral("STK-") + quoteId) +
                      "<other>In stock, ships the next day.</other>" + QuotePicture() + "</part_info>"
                      "<business_info><qualification>5</qualification></business_info></quote>");
    return Xml(FakeServer::Response(0, Element("query_id", queryId) + "<create_time>" + now + "</create_time>"));
}

std::optional<FakeServer::Answer> MarketScript::NewQuote(const FakeServer::Request &request, bool cars)
{
    QMutexLocker lock(&m_mutex);
    const QString quoteId = NextId(cars ? "CQT-" : "QT-");
    const QByteArray now = Now();
    // A car quote only gets its id; no buyer follows it up.
    if (cars)
        return Xml(FakeServer::Response(0, Element("car_quote_id", quoteId) + "<create_time>" + now + "</create_time>"));

    const QString queryId = Field(request.body, QStringLiteral("query_id"));
    // The buyer is the owner of the quoted query, known from the first poll or from a lead
    // ChangeProfile sent; for any other query it is kBuyer.
    const Member *buyer = FindMember(m_queryOwners.value(queryId));
    if (!buyer)
        buyer = FindMember(QLatin1String(kBuyer));
    auto money = [&](const char *path) {
        // Commas and dollar signs are dropped before parsing, so "$1,234.50" reads as 1234.5; text
        // that does not parse reads as 0.
        return Field(request.body, QLatin1String(path)).remove(u',').remove(u'$').toDouble();
    };
    const double price = money("part_info/price");
    const double shipping = money("part_info/shipping_handling");
    const double coreDeposit = money("part_info/core_deposit");
    // At least 1, so a missing or zero quantity still orders one.
    const int quantity = qMax(1, Field(request.body, QStringLiteral("part_info/quantity")).toInt());
    const QString orderId = NextId("PO-");
    // The queued order carries only the payment method; the card kept here is what GetOrder hands
    // out for it.
    m_billing.insert(orderId, TestCard(QString::fromUtf8(buyer->name)));
    // total_price is quantity times price plus shipping and core deposit: 2 × 95.00 + 15.00 + 0.00
    // gives 205.00.
    Later(Orders, "<order>" + Element("order_id", orderId) + Element("context_id", quoteId) +
                      "<context_type>quote</context_type><create_time>" + now + "</create_time><live_time>14</live_time>" +
                      Element("owner_id", QLatin1String(buyer->id)) + "<shipping_info>" +
                      Element("name", QString::fromUtf8(buyer->name)) + "<phone>555-0110</phone>" +
                      "<street>12 Yard Road</street>" + Element("city", QString::fromUtf8(buyer->city)) +
                      Element("state", QString::fromUtf8(buyer->state)) + Element("zip", QString::fromUtf8(buyer->zip)) +
                      "<country>USA</country></shipping_info><product_info>" +
                      Element("stock_number", Field(request.body, QStringLiteral("part_info/stock_number"))) +
                      Element("part_name", Field(request.body, QStringLiteral("part_info/name"))) +
                      Element("quantity", QString::number(quantity)) + Element("price", Money(price)) +
                      Element("core_deposit", Money(coreDeposit)) + Element("shipping", Money(shipping)) +
                      Element("total_price", Money(quantity * price + shipping + coreDeposit)) +
                      "<notes>Please ship this week.</notes></product_info>"
                      "<billing_info><payment_method>Credit card</payment_method></billing_info></order>");
    return Xml(FakeServer::Response(0, Element("quote_id", quoteId) + "<create_time>" + now + "</create_time>"));
}

std::optional<FakeServer::Answer> MarketScript::NewOrder(const FakeServer::Request &request)
{
    QMutexLocker lock(&m_mutex);
    const QString orderId = NextId("PO-");
    const QByteArray now = Now();
    auto money = [&](const char *path) {
        return Field(request.body, QLatin1String(path)).remove(u',').remove(u'$').toDouble();
    };
    const QString sentTotal = Field(request.body, QStringLiteral("product_info/total_price"));
    // The member's own total wins when sent; otherwise it is rebuilt from the parts: price 40,
    // quantity 3, shipping 10 and core deposit 5 give 135.
    const double total = !sentTotal.isEmpty()
                             ? money("product_info/total_price")
                             : money("product_info/price") *
                                       qMax(1, Field(request.body, QStringLiteral("product_info/quantity")).toInt()) +
                                   money("product_info/shipping") + money("product_info/core_deposit");
    // The buyer's payment block, as the member sent it, for the seller's "getOrder".
    const qsizetype from = request.body.indexOf("<billing_info>");
    const qsizetype to = request.body.indexOf("</billing_info>");
    // The slice runs from "<billing_info>" through its closing tag, whose 15 characters the end
    // offset adds. A request without the block stores nothing, and GetOrder then gives this id the
    // usual buyer's card.
    if (from >= 0 && to > from)
        m_billing.insert(orderId, request.body.mid(from, to + 15 - from));
    // The seller ships at once: the next poll brings an update marked Shipped with this total.
    Later(OrderUpdates, "<order_update>" + Element("order_id", orderId) +
                            Element("invoice_number", QStringLiteral("INV-") + orderId) +
                            "<status>Shipped</status><date_shipped>" + now +
                            "</date_shipped><shipper>UPS</shipper><track_number>1Z999AA10123456784</track_number>"
                            "<adjustment>0</adjustment>" +
                            Element("total", Money(total)) +
                            "<comment>Shipped today.</comment></order_update>");
    return Xml(FakeServer::Response(0, Element("order_id", orderId) + "<create_time>" + now + "</create_time>"));
}

std::optional<FakeServer::Answer> MarketScript::NewDeal(const FakeServer::Request &)
{
    QMutexLocker lock(&m_mutex);
    // Deals count on their own, without NextId: the first is "HD-7001".
    const QString dealId = QStringLiteral("HD-") + QString::number(7000 + ++m_deals);
    SaveState();
    return Xml(FakeServer::Response(0, Element("deal_id", dealId) + "<create_time>" + Now() + "</create_time>"));
}

std::optional<FakeServer::Answer> MarketScript::NewMessage(const FakeServer::Request &request)
{
    QMutexLocker lock(&m_mutex);
    const QString messageId = NextId("M-");
    const QByteArray now = Now();
    // Only the first recipient is looked at; a recipient found in kMembers answers, as the owner
    // of the reply.
    const QString to = Field(request.body, QStringLiteral("recipients/passport_id"));
    const Member *from = FindMember(to);
    // Messages to members the marketplace does not know go unanswered.
    if (from) {
        QString subject = Field(request.body, QStringLiteral("message/subject"));
        // "Re: " is added once: "Door" becomes "Re: Door", and "Re: Door" stays as it is.
        if (!subject.startsWith(QLatin1String("Re: ")))
            subject.prepend(QLatin1String("Re: "));
        // The reply takes a second id, so with the counter at 0 the member's message is M-8001 and
        // the reply M-8002.
        Later(Messages, "<message>" + Element("message_id", NextId("M-")) +
                            Element("context_id", Field(request.body, QStringLiteral("message/context_id"))) +
                            Element("context_type", Field(request.body, QStringLiteral("message/context_type"))) +
                            Element("owner_id", to) + "<create_time>" + now + "</create_time><live_time>30</live_time>" +
                            Element("subject", subject) +
                            Element("body", QStringLiteral("Thank you for your message. ") +
                                                QString::fromUtf8(from->name) + QStringLiteral(" will answer soon.")) +
                            "<contact_info>" + Element("name", QString::fromUtf8(from->name)) +
                            "</contact_info></message>");
    }
    return Xml(FakeServer::Response(0, Element("message_id", messageId) + "<create_time>" + now + "</create_time>"));
}

std::optional<FakeServer::Answer> MarketScript::GetProfile(const FakeServer::Request &request)
{
    // A member who signed up in this run is answered with that profile before anything else.
    if (auto own = SignedUpProfile(request))
        return own;
    const QString asked = Field(request.body, QStringLiteral("passport_id"));
    // Without a passport id the member asks for their own profile; with none stored the answer is
    // nullopt, as for unknown ids below.
    if (asked.isEmpty()) {
        QMutexLocker lock(&m_mutex);
        if (m_ownProfile.isEmpty())
            return std::nullopt;
        return Xml(FakeServer::Response(0, "<profile>" + m_ownProfile + "</profile>"));
    }
    const Member *m = FindMember(asked);
    // Unknown ids are left to the fixture.
    if (!m)
        return std::nullopt;
    const QString name = QString::fromUtf8(m->name);
    // Built from the kMembers entry; the email is the id in lower case at example.com.
    return Xml(FakeServer::Response(
        0, "<profile>" + Element("passport_id", QLatin1String(m->id)) + Element("name", name) +
               Element("email", QString::fromLatin1(m->id).toLower() + QStringLiteral("@example.com")) +
               "<phone>555-0110</phone><fax></fax><mobile>555-0111</mobile>" +
               Element("city", QString::fromUtf8(m->city)) + "<street>12 Yard Road</street>" +
               Element("state", QString::fromUtf8(m->state)) + Element("zip", QString::fromUtf8(m->zip)) +
               "<country>UNITED STATES</country>" + Element("company", QString::fromUtf8(m->company)) +
               Element("business_type", QString::fromUtf8(m->businessType)) +
               "<website>www.example.com</website><role>Both</role><car_role>Both</car_role>" +
               Element("signature", name) + "</profile>"));
}

std::optional<FakeServer::Answer> MarketScript::NewProfile(const FakeServer::Request &request)
{
    bool inside = false;
    // Parsed outside the lock; a request without a profile element is refused with result code 1.
    const QByteArray kept = Elements(ProfileElements(request.body, &inside));
    if (!inside)
        return Xml(FakeServer::Response(1, {}, "The request carries no profile"));

    QMutexLocker lock(&m_mutex);
    // Each sign-up gets a new id, 40004001 first, and replaces the previous sign-up.
    m_signedUpId = QString::number(40004000 + ++m_signUps);
    m_signedUpProfile = kept;
    return Xml(FakeServer::Response(0, Element("passport_id", m_signedUpId)));
}

std::optional<FakeServer::Answer> MarketScript::SignedUpProfile(const FakeServer::Request &request)
{
    QMutexLocker lock(&m_mutex);
    if (m_signedUpId.isEmpty())
        return std::nullopt;
    const QString asked = Field(request.body, QStringLiteral("passport_id"));
    // An empty passport id or the signed-up id gets the signed-up profile; any other id goes on to
    // the member lookup.
    if (!asked.isEmpty() && asked != m_signedUpId)
        return std::nullopt;
    return Xml(FakeServer::Response(0, "<profile>" + Element("passport_id", m_signedUpId) + m_signedUpProfile +
                                           "</profile>"));
}

void MarketScript::SetQuotePicture(QByteArray jpeg)
{
    // An empty picture leaves quotes without one.
    m_quotePicture = std::move(jpeg);
}

// The seller's photo of the part, small in the quote; the enlarged one is
// fetched from the server's picture address.
QByteArray MarketScript::QuotePicture() const
{
    if (m_quotePicture.isEmpty())
        return {};
    // Base64 text holds no ']', so it cannot end the CDATA section early.
    return "<image_1_title>Part as removed</image_1_title><image_1_small><![CDATA[" + m_quotePicture.toBase64() +
           "]]></image_1_small>";
}

void MarketScript::SetClock(const QDateTime &start)
{
    // Clock adds the time elapsed since this call: started at 10:00:00, it reads 10:01:30 ninety
    // seconds later.
    m_clockStart = start;
    m_clockRunning.start();
}

QDateTime MarketScript::Clock() const
{
    // Without SetClock the clock is the computer's current time.
    if (!m_clockStart.isValid())
        return QDateTime::currentDateTime();
    return m_clockStart.addMSecs(m_clockRunning.elapsed());
}

QByteArray MarketScript::Now() const
{
    return Stamp(Clock());
}

QByteArray MarketScript::Dated(QByteArray sample, const QDateTime &clock)
{
    // Matches text of that shape anywhere in the sample, inside any element.
    static const QRegularExpression stamp(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    const QString text = QString::fromUtf8(sample);
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // The first pass finds the newest valid date among all stamps.
    QDate newest;
    for (auto it = stamp.globalMatch(text); it.hasNext();) {
        const QDate date = QDateTime::fromString(it.next().captured(), format).date();
        if (date.isValid() && (!newest.isValid() || date > newest))
            newest = date;
    }
    if (!newest.isValid())
        return sample;
    // Every stamp moves by the same number of days, so the newest lands on the day before the
    // clock's: newest 10 days before the clock gives a shift of 9. Times of day stay; a sample
    // newer than the clock shifts backwards.
    const qint64 days = newest.daysTo(clock.date()) - 1;
    QString dated;
    qsizetype done = 0;
    for (auto it = stamp.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QDateTime time = QDateTime::fromString(m.captured(), format);
        dated += text.mid(done, m.capturedStart() - done);
        // A match that is no real time, such as month 13, is copied unchanged, as is the text
        // between stamps.
        dated += time.isValid() ? time.addDays(days).toString(format) : m.captured();
        done = m.capturedEnd();
    }
    dated += text.mid(done);
    return dated.toUtf8();
}

std::optional<FakeServer::Answer> MarketScript::GetOrder(const FakeServer::Request &request)
{
    const QString orderId = Field(request.body, QStringLiteral("order_id"));
    QMutexLocker lock(&m_mutex);
    QByteArray billing = m_billing.value(orderId);
    if (billing.isEmpty() && orderId == QLatin1String(kSampleOrder))
        billing = TestCard(QLatin1String(kSampleOrderBuyer));
    // An order given out before a restart: its buyer's card is the usual buyer's.
    bool ok = false;
    // With the counter at 12, "PO-8005" lies in 8001 to 8012 and gets kBuyer's card, while
    // "PO-9000" does not. The counter is shared by all prefixes, so any PO number in that range
    // counts.
    const int number = orderId.startsWith(QLatin1String("PO-")) ? orderId.mid(3).toInt(&ok) : 0;
    if (billing.isEmpty() && ok && number > 8000 && number <= 8000 + m_counter)
        billing = TestCard(QString::fromUtf8(FindMember(QLatin1String(kBuyer))->name));
    if (billing.isEmpty())
        return Xml(FakeServer::Response(1, {}, "The marketplace knows no order " + Esc(orderId)));
    return Xml(FakeServer::Response(0, "<order>" + Element("order_id", orderId) + billing + "</order>"));
}

// Append mode keeps earlier runs' lines; if open fails no listener is set, and the caller checks
// IsOpen.
RequestLog::RequestLog(FakeServer &server, const QString &path) : m_server(server), m_file(path)
{
    // Unbuffered: each line is in the file once written.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered))
        return;
    // The server calls it under its own lock, one request at a time.
    m_server.SetListener([this](const FakeServer::Request &request) { Write(request); });
}

RequestLog::~RequestLog()
{
    // Removing the listener keeps the server from calling Write on a destroyed log.
    m_server.SetListener({});
}

void RequestLog::Write(const FakeServer::Request &request)
{
    QByteArray body = request.body;
    // Carriage returns and line feeds become spaces so each request takes one line: operation, a
    // tab, the body.
    body.replace('\r', ' ').replace('\n', ' ');
    m_file.write(request.operation.toUtf8() + '\t' + body + '\n');
}

namespace {

// The queries a seller's specialty brings: one the sample inventory holds
// (the auto-reply answers it), one it does not (answered by hand).
struct Lead
{
    // The fields are literal texts copied into the query record ChangeProfile queues for the lead.
    const char *owner;
    const char *make;
    const char *model;
    const char *year;
    const char *category;
    const char *name;
    const char *maxPrice;
};

const Lead kLeads[] = {
    {"20002002", "Toyota", "Corolla", "2007", "Engine", "Alternator", "90.00"},
    {"20002001", "Toyota", "Camry", "2009", "Body", "Hood", "200.00"},
};

// A lead goes to a specialty that names its make, or names no make at all;
// "Do not receive any query" gets none.
bool Covers(const QString &filter, const Lead &lead)
{
    // An empty or blank filter gets no lead either.
    if (filter.trimmed().isEmpty() || filter.trimmed() == QLatin1String("A,,B,,#EQ"))
        return false;
    if (!filter.contains(QLatin1String("@vi_make,,")))
        return true;
    // The make must sit between ",," marks, so "Toyo" does not match "Toyota". A filter with
    // "@vi_make,,Toyota,," covers both leads, and one with only "@vi_make,,Honda,," covers
    // neither.
    return filter.contains(QStringLiteral("@vi_make,,") + QLatin1String(lead.make) + QStringLiteral(",,"));
}

} // namespace

std::optional<FakeServer::Answer> MarketScript::ChangeProfile(const FakeServer::Request &request)
{
    // The filter is read from the request before the lock.
    const QString filter = Field(request.body, QStringLiteral("profile/filter"));
    QMutexLocker lock(&m_mutex);
    // The member's profile keeps what was sent, each element in its place.
    QByteArray &kept = m_signedUpId.isEmpty() ? m_ownProfile : m_signedUpProfile;
    // The profile changed is the sign-up's if there is one, else the member's own; wrapping it in
    // <profile> lets ProfileElements parse it back. A sent element replaces the first kept one of
    // its name and a new one goes at the end, so sending only a phone keeps every other element
    // where it was.
    auto elements = ProfileElements("<profile>" + kept + "</profile>");
    for (const auto &[name, text] : ProfileElements(request.body)) {
        const auto at = std::find_if(elements.begin(), elements.end(), [&](const auto &e) { return e.first == name; });
        if (at != elements.end())
            at->second = text;
        else
            elements.append({name, text});
    }
    // A password sent in the request is not kept, since ProfileElements drops it.
    kept = Elements(elements);
    SaveState();
    for (int i = 0; i < int(std::size(kLeads)); ++i) {
        const Lead &lead = kLeads[i];
        // Each lead is sent once per run; m_leadsSent is not saved, so a restarted server can send
        // it again.
        if (m_leadsSent.contains(i) || !Covers(filter, lead))
            continue;
        m_leadsSent.append(i);
        const QString queryId = NextId("Q-");
        const Member &buyer = *FindMember(QLatin1String(lead.owner));
        // Recording the owner makes NewQuote place the order for a quote to this lead as the
        // lead's owner.
        m_queryOwners.insert(queryId, QLatin1String(lead.owner));
        Later(Queries, "<query>" + Element("query_id", queryId) + Element("owner_id", QLatin1String(lead.owner)) +
                           "<create_time>" + Now() + "</create_time><live_time>14</live_time>"
                           "<market_id>MP-100</market_id><market_info><name>National Parts Exchange</name>"
                           "</market_info>" + Contact(buyer) + "<vehicle_info>" +
                           Element("make", QLatin1String(lead.make)) + Element("model", QLatin1String(lead.model)) +
                           Element("year", QLatin1String(lead.year)) + "</vehicle_info><part_info>" +
                           Element("category", QLatin1String(lead.category)) + "<type>Used</type>" +
                           Element("name", QLatin1String(lead.name)) + "<quantity>1</quantity>" +
                           Element("max_price", QLatin1String(lead.maxPrice)) +
                           "<time_frame>Within a week</time_frame></part_info><business_info>"
                           "<originating_state>OR</originating_state><qualification>3</qualification>"
                           "</business_info></query>");
    }
    // The answer itself is the fixture's.
    return std::nullopt;
}

QByteArray MarketScript::WithRatingScript(QByteArray metaInfo)
{
    static const QByteArray script =
        "<script>MyObject.addContextRestriction(\"P_NAME\", MyObject.getQueryField(\"P_NAME\"));\n"
        "MyObject.addContextRestriction(\"V_MAKE\", MyObject.getQueryField(\"V_MAKE\"));\n"
        "MyObject.getInventoryList();\n"
        "var ids = MyObject.ContextArray;\n"
        "if (ids) ids.forEach(function (id) { MyObject.addContextInventory(id, 90); });</script>";
    // The first <script> element is replaced, tags included, 9 being the length of "</script>";
    // meta info without one comes back unchanged.
    const qsizetype from = metaInfo.indexOf("<script>");
    const qsizetype to = metaInfo.indexOf("</script>");
    if (from >= 0 && to > from)
        metaInfo.replace(from, to + 9 - from, script);
    return metaInfo;
}
