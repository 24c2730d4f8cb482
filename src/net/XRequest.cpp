#include "XRequest.h"


#include "NetInit.h"
#include "ReloginThread.h"
#include "app/AppCore.h"
#include "app/SecretText.h"
#include "app/ThreadWait.h"
#include "app/Utils.h"
#include "app/XSettings.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

std::atomic<int> g_defaultConnectMs{30000};
// A trickling answer keeps the low-speed abort away: this bounds it.
std::atomic<int> g_defaultTotalMs{120000};
std::atomic<int> g_lowSpeedSeconds{60};
std::atomic<bool> g_cancelAll{false};

// Redirects followed before the request is given up.
constexpr int MaxRedirects = 5;

QMutex g_caFileMutex;
QByteArray g_caFile;

QByteArray CaFile()
{
    QMutexLocker lock(&g_caFileMutex);
    return g_caFile;
}

bool IsHttps(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

bool IsWebAddress(const QUrl &url)
{
    return IsHttps(url) || url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

bool IsLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// What a request holds that must not travel far or in clear.
struct Carried
{
    bool password = false;
    bool payment = false;
    bool session = false;
};

bool HasValue(xmlNode *element)
{
    if (!element->children)
        return false;
    xmlChar *content = xmlNodeGetContent(element);
    const bool any = content && *content;
    xmlFree(content);
    return any;
}

void Scan(xmlNode *node, Carried &carried)
{
    for (xmlNode *n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        for (xmlAttr *a = n->properties; a; a = a->next) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(a->name));
            const bool password = SecretText::IsPasswordName(name);
            if (!password && !SecretText::IsPaymentName(name))
                continue;
            xmlChar *value = xmlNodeListGetString(n->doc, a->children, 1);
            if (value && *value)
                (password ? carried.password : carried.payment) = true;
            xmlFree(value);
        }
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(n->name));
        if (SecretText::IsPasswordName(name)) {
            carried.password = carried.password || HasValue(n);
            continue;
        }
        if (SecretText::IsPaymentName(name)) {
            carried.payment = carried.payment || HasValue(n);
            continue;
        }
        Scan(n->children, carried);
    }
}

// Why a redirect from `from` to `to` is not followed; empty when it may be.
QString RedirectRefusal(const QUrl &from, const QUrl &to, const Carried &carried)
{
    // Refused here, before curl (which takes only http and https) is asked:
    // nothing of the request goes there, and the member is told which it was.
    if (!to.isValid() || !IsWebAddress(to))
        return QStringLiteral("The server sent the request on to an address that is not a web address. Nothing was "
                              "sent there (%1).")
            .arg(to.isValid() && !to.scheme().isEmpty() ? to.scheme() : QStringLiteral("no scheme"));
    if (IsHttps(from) && !IsHttps(to))
        return QStringLiteral("The server sent the request on to an unencrypted address (%1); it was not sent there.")
            .arg(to.host());
    const bool secrets = carried.password || carried.payment || carried.session;
    if (secrets && from.host().compare(to.host(), Qt::CaseInsensitive) != 0)
        return QStringLiteral("The server sent the request on to another host (%1); a password, the session or card "
                              "data go to no other host, so it was not sent there.")
            .arg(to.host());
    // The same host on another port or scheme may be another program.
    if (secrets && XRequest::ServerAddress(from.toString()) != XRequest::ServerAddress(to.toString()))
        return QStringLiteral("The server sent the request on to another address (%1); a password, the session or "
                              "card data go to no other address, so it was not sent there.")
            .arg(XRequest::ServerAddress(to.toString()));
    if (carried.payment && XRequest::SendsInClear(to.toString()))
        return QStringLiteral("The server sent the request on to an unencrypted address (%1); card data are sent "
                              "only encrypted, so it was not sent there.")
            .arg(to.host());
    return {};
}

// A text as a status bar or box shows it: at most MaxShownChars characters.
QString Shown(const QString &text, int maxChars = XRequest::MaxShownChars)
{
    const QString cut = CutToChars(text, maxChars);
    return cut.size() < text.size() ? cut + QStringLiteral("...") : cut;
}

// What a member reads for a failed transfer; empty where curl's own text is clear enough.
QString TransferFaultText(CURLcode rc)
{
    switch (rc) {
    case CURLE_ABORTED_BY_CALLBACK:
        return XRequest::CancelledText();
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The server did not answer in time.");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("The connection was closed before the whole answer arrived.");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("The server closed the connection without an answer.");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("The server sent the request on to other addresses too many times.");
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("The server sent the request on to an address that is not a web address.");
    case CURLE_RECV_ERROR:
        return QStringLiteral("The connection was broken while the server answered.");
    default:
        return {};
    }
}

// Failures after the server was reached: no network advice would help.
bool ReachedServer(CURLcode rc, bool connected)
{
    switch (rc) {
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_RECV_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:  // the member's or the exit's choice
        return true;
    case CURLE_OPERATION_TIMEDOUT:
        return connected;
    default:
        return false;
    }
}

// An HTML page where the answer's XML was expected (a proxy's or a web
// server's error page).
bool IsWebPage(const QByteArray &body)
{
    const QByteArray head = body.left(512).trimmed().toLower();
    return head.startsWith("<!doctype html") || head.startsWith("<html") ||
           (head.startsWith("<?xml") && head.contains("<html"));
}

// The transfers running now, so that exit can end them all at once.
struct InFlight
{
    QMutex mutex;
    QSet<XRequest *> requests;
};
// Never destroyed: a global torn down at exit may still cancel through it.
InFlight &TheInFlight()
{
    static InFlight *f = new InFlight;
    return *f;
}

AppCore *App()
{
    return theAppIfAny();
}

void Log(const QString &message, const QString &context, int level)
{
    if (AppCore *app = App())
        app->WriteLog(message, context, level);
}

// The trace of a document, chosen by field: no net under it.
void Trace(const QString &chosen, const QString &context)
{
    if (AppCore *app = App())
        app->WriteChosenLog(chosen, context, 5);
}

void StatusBar(const QString &text)
{
    if (AppCore *app = App())
        app->SetStatusText(text);
}

QString DefaultUrl()
{
    if (XSettings *s = theSettingsIfAny()) {
        const QString url = s->GetString(Setting::ServerURL);
        if (!url.isEmpty())
            return url;
    }
    return QString::fromLatin1(DefaultServerUrl);
}


// Re-logins started by SendWithRelogin, shared by all threads: one runs at a
// time, and a thread that finds the session renewed while it waited uses the
// new session instead of logging in again.
struct Relogin
{
    std::mutex mutex;  // standard, so ThreadSanitizer sees the waits
    std::condition_variable done;
    bool running = false;
    std::thread::id owner;  // the thread running it
};
Relogin &TheRelogin()
{
    static Relogin r;
    return r;
}

// A login that itself runs a request which finds its session expired must not
// start another login on the same thread.
thread_local int t_reloginDepth = 0;

} // namespace

struct XRequestCurl
{
    struct Answer
    {
        QByteArray &data;
        CURL *curl = nullptr;
        bool tooLarge = false;
    };

    static size_t Write(char *data, size_t size, size_t count, void *user)
    {
        auto *answer = static_cast<Answer *>(user);
        const size_t n = size * count;
        if (answer->data.size() + qsizetype(n) > XRequest::MaxAnswerBytes) {
            answer->tooLarge = true;
            return 0;
        }
        // A declared length is room taken once, not a buffer doubled as it fills.
        curl_off_t length = -1;
        if (answer->data.isEmpty() && answer->curl &&
            curl_easy_getinfo(answer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > qsizetype(n) && length <= XRequest::MaxAnswerBytes)
            answer->data.reserve(qsizetype(length));
        answer->data.append(data, qsizetype(n));
        return n;
    }

    static size_t Header(char *data, size_t size, size_t count, void *user)
    {
        auto *r = static_cast<XRequest *>(user);
        const size_t n = size * count;
        const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
        if (line.startsWith("HTTP/")) {
            // "HTTP/1.1 500 Internal Server Error": the last status line wins (redirects).
            const qsizetype sp1 = line.indexOf(' ');
            const qsizetype sp2 = sp1 < 0 ? -1 : line.indexOf(' ', sp1 + 1);
            r->m_httpReason = sp2 < 0 ? QString() : QString::fromLatin1(line.mid(sp2 + 1));
        }
        return n;
    }

    static size_t ReadBody(char *buffer, size_t size, size_t count, void *user)
    {
        const qint64 n = static_cast<XmlReadStream *>(user)->Read(buffer, qint64(size * count));
        return n < 0 ? size_t(CURL_READFUNC_ABORT) : size_t(n);
    }

    static int SeekBody(void *user, curl_off_t offset, int origin)
    {
        if (origin != SEEK_SET)
            return CURL_SEEKFUNC_CANTSEEK;
        return static_cast<XmlReadStream *>(user)->Seek(qint64(offset)) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    }

    static int Progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
    {
        auto *r = static_cast<XRequest *>(user);
        if (uploaded > 0 && uploaded >= r->m_bodySize)
            r->m_bodySent = true;
        // The window's wait it runs for was cancelled: this request is.
        if (IsWaitCancelled())
            r->m_cancel.store(true);
        return (r->m_cancel.load() || g_cancelAll.load()) ? 1 : 0;
    }
};

XRequest::XRequest(const QString &operation, const QString &url)
    : m_operation(operation)
    , m_url(url.isEmpty() ? DefaultUrl() : url)
    , m_connectTimeoutMs(g_defaultConnectMs.load())
    , m_totalTimeoutMs(g_defaultTotalMs.load())
{
    NetInit::Ensure();
    m_request = XmlDoc::Create(QStringLiteral("kv_request"));
    XmlNode root = m_request.Root();
    root.SetAttr(QStringLiteral("version"), QStringLiteral("2.5"));
    root.SetAttr(QStringLiteral("operation"), operation);
    AppCore *app = App();
    root.SetAttr(QStringLiteral("features"), app ? app->Features() : QString());
    // Present from the start so that it keeps its place; filled just before sending.
    root.SetAttr(QStringLiteral("session_id"), QString());
}

XRequest::~XRequest()
{
    if (m_beside) {
        try {
            m_beside();
        } catch (...) {
        }
    }
}

void XRequest::SetStreamedText(const XmlNode &element, std::shared_ptr<XmlTextSource> source)
{
    m_streamed.append({element, std::move(source)});
}

void XRequest::RunBeside(std::function<void()> work)
{
    m_beside = std::move(work);
}

XmlNode XRequest::AddParam(const QString &name, const QString &value)
{
    return m_request.Root().AddChild(name, value);
}

void XRequest::SetTimeouts(int connectMs, int totalMs)
{
    if (connectMs > 0)
        m_connectTimeoutMs = connectMs;
    if (totalMs > 0)
        m_totalTimeoutMs = totalMs;
}

void XRequest::SetDefaultTimeouts(int connectMs, int totalMs)
{
    g_defaultConnectMs.store(connectMs);
    g_defaultTotalMs.store(totalMs);
}

void XRequest::SetLowSpeedTime(int seconds)
{
    g_lowSpeedSeconds.store(seconds);
}

void XRequest::CancelAll(bool on)
{
    g_cancelAll.store(on);
}

bool XRequest::IsCancelAll()
{
    return g_cancelAll.load();
}

int XRequest::CancelInFlight()
{
    InFlight &f = TheInFlight();
    QMutexLocker lock(&f.mutex);
    for (XRequest *r : std::as_const(f.requests))
        r->Cancel();
    return int(f.requests.size());
}

QString XRequest::NetworkErrorText(const QString &description)
{
    if (description.isEmpty())
        return QStringLiteral("Korvant cannot connect to the network.  Please make sure you are connected to the "
                              "Internet and are able to browse the WEB using Microsoft Internet Explorer.");
    return QStringLiteral("Korvant cannot connect to the network. ") + description +
           QStringLiteral(" Please make sure you are connected to the Internet and are able to browse the WEB using "
                          "Microsoft Internet Explorer.");
}

void XRequest::MakeWhole() const
{
    if (m_listParts.isEmpty() || !m_wholeOnRequest)
        return;
    XmlDoc whole = XmlDoc::Parse(m_responseBody);
    if (whole.IsNull())
        return;
    m_response = whole;
    m_listParts.clear();
    m_listDoc = XmlDoc();
    m_listIndex = -1;
}

XmlNode XRequest::GetResponseRoot() const
{
    MakeWhole();
    return m_response.Root();
}

const XmlDoc &XRequest::GetResponseDocument() const
{
    MakeWhole();
    return m_response;
}

QString XRequest::GetResponseText(const QString &path) const
{
    for (const XmlDoc::Part &p : std::as_const(m_listParts)) {
        if (path.section(u'/', 0, 0) == p.name) {
            MakeWhole();
            break;
        }
    }
    return GetChildText(m_response.Root(), path);
}

XmlNode XRequest::GetResponseNode(const QString &path) const
{
    // A search from the root ("//profile") may need any part of the answer.
    if (path.startsWith(u'/'))
        MakeWhole();
    if (!m_listParts.isEmpty()) {
        const qsizetype slash = path.indexOf(u'/');
        const QString first = slash < 0 ? path : path.left(slash);
        for (qsizetype i = 0; i < m_listParts.size(); ++i) {
            if (m_listParts[i].name != first)
                continue;
            if (m_listIndex != i) {
                m_listDoc = XmlDoc();  // one list's tree at a time
                const XmlDoc::Part &p = m_listParts[i];
                m_listDoc = XmlDoc::Parse(QByteArray::fromRawData(m_responseBody.constData() + p.offset, p.size));
                m_listIndex = i;
                if (m_listDoc.IsNull()) {
                    // Never a list lost: the whole answer is read instead.
                    m_listDoc = XmlDoc::Parse(m_responseBody);
                    m_listIndex = -2;
                }
            }
            if (m_listIndex == -2)
                return m_listDoc.Root().Select(path);
            const XmlNode list = m_listDoc.Root();
            return slash < 0 ? list : list.Select(path.mid(slash + 1));
        }
    }
    return m_response.Root().Select(path);
}

namespace {

// A list's items are parsed a run at a time, as the children of one element
// made up around them: one parse of a few kilobytes of items costs about half
// of parsing each on its own, and the run's tree stays small.
constexpr qsizetype ItemRunBytes = 4 * 1024;
// A list of more runs than this has them parsed ahead, on a thread of its
// own, while the items before are stored: the parse is a tenth of a large
// poll.
constexpr size_t RunsForAThread = 4;
// A run is parsed in a tenth of the time its items take to store: a few
// parsed ahead keep the storing thread from waiting, and the memory low.
constexpr size_t RunsParsedAhead = 4;
// The parser, once it has parsed that far ahead, sleeps until half of them
// were taken: each wake of another thread costs the storing thread a system
// call, and on a virtual machine far more than the run's parse.
constexpr size_t RunsWokenFor = RunsParsedAhead / 2;

using Item = XmlDoc::Part::Item;
using Run = std::vector<const Item *>;

// Whether the item still fits the run begun with `bytes` of items.
bool Fits(qsizetype bytes, const Item &p)
{
    return bytes == 0 || bytes + p.size <= ItemRunBytes;
}

// The run's text: its items, in their order in the text, in one element.
void RunText(const char *text, const Run &run, QByteArray &out)
{
    out.resize(0);
    out.append("<r>");
    for (const Item *p : run)
        out.append(text + p->offset, p->size);
    out.append("</r>");
}

// Parses the runs, in order, on a thread of its own, a few ahead of the one
// taken. Its documents own their names: the taker reads them with nothing
// shared with the parser. They are given back to be freed where they were
// made, as the taker's frees would take the parser's heap from it.
class RunsAhead
{
public:
    RunsAhead(const char *text, const std::vector<Run> &runs)
        : m_parsed(runs.size()), m_thread([this, text, &runs] {
              try {
                  Parse(text, runs);
              } catch (...) {
                  // Out of memory: the runs not parsed yet come empty, and
                  // are read an item at a time where they are taken.
                  std::lock_guard<std::mutex> lock(m_mutex);
                  m_done = m_parsed.size();
                  m_runParsed.notify_all();
              }
          })
    {
    }
    ~RunsAhead()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_roomAhead.notify_all();
        }
        m_thread.join();
    }
    RunsAhead(const RunsAhead &) = delete;
    RunsAhead &operator=(const RunsAhead &) = delete;

    // Gives a taken document back, to be freed where it was made.
    void Give(XmlDoc &&doc)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_given.push_back(std::move(doc));
    }
    // Run i's document (null when it did not parse), taken in order.
    XmlDoc Take(size_t i)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_done <= i) {
            m_taking = true;
            m_runParsed.wait(lock, [&] { return m_done > i; });
            m_taking = false;
        }
        XmlDoc doc = std::move(m_parsed[i]);
        m_taken = i + 1;
        if (m_parked && m_done <= m_taken + RunsParsedAhead - RunsWokenFor)
            m_roomAhead.notify_one();
        return doc;
    }

private:
    void Parse(const char *text, const std::vector<Run> &runs)
    {
        XmlDoc::Reader reader(XmlDoc::Reader::Names::Owned);
        QByteArray run;
        for (size_t i = 0; i < runs.size(); ++i) {
            std::vector<XmlDoc> given;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!m_stop && i >= m_taken + RunsParsedAhead) {
                    m_parked = true;
                    m_roomAhead.wait(lock, [&] { return m_stop || i + RunsWokenFor <= m_taken + RunsParsedAhead; });
                    m_parked = false;
                }
                if (m_stop)
                    return;
                given.swap(m_given);
            }
            given.clear();
            RunText(text, runs[i], run);
            XmlDoc doc = reader.Parse(run);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_parsed[i] = std::move(doc);
            m_done = i + 1;
            if (m_taking)
                m_runParsed.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_runParsed; // the taker waits on it
    std::condition_variable m_roomAhead; // the parser waits on it
    std::vector<XmlDoc> m_parsed;
    std::vector<XmlDoc> m_given;
    size_t m_done = 0; // runs parsed
    size_t m_taken = 0; // runs taken
    bool m_taking = false; // the taker waits for a run
    bool m_parked = false; // the parser waits for room
    bool m_stop = false;
    std::thread m_thread; // last: it starts once the rest is there
};

class ItemRuns
{
public:
    ItemRuns(const char *text, const QString &list, const QString &item,
             XRequest::RunsParsed parsed = XRequest::RunsParsed::Ahead)
        : m_text(text), m_list(list), m_item(item), m_parsed(parsed)
    {
    }

    // Hands over the runs' items, in the runs' order.
    void Read(const std::vector<Run> &runs, const std::function<void(const XmlNode &)> &each)
    {
        std::optional<RunsAhead> ahead;
        if (m_parsed == XRequest::RunsParsed::Ahead && runs.size() > RunsForAThread) {
            try {
                ahead.emplace(m_text, runs);
            } catch (const std::system_error &) {
                // No thread to be had: the runs are parsed here.
            }
        }
        for (size_t i = 0; i < runs.size(); ++i) {
            if (!ahead) {
                Hand(runs[i], runs[i].size() > 1 ? Parse(runs[i]) : XmlDoc(), each);
                continue;
            }
            XmlDoc doc = ahead->Take(i);
            Hand(runs[i], doc, each);
            ahead->Give(std::move(doc));
        }
    }

private:
    XmlDoc Parse(const Run &run)
    {
        RunText(m_text, run, m_run);
        return m_reader.Parse(m_run);
    }

    void Hand(const Run &run, const XmlDoc &doc, const std::function<void(const XmlNode &)> &each)
    {
        const QList<XmlNode> items = doc.IsNull() ? QList<XmlNode>() : doc.Root().Children();
        if (items.size() == qsizetype(run.size())) {
            for (const XmlNode &node : items)
                each(node);
            return;
        }
        // One at a time, so the item that cannot be read ends the list after
        // the ones before it.
        for (const Item *p : run)
            each(ReadOne(*p).Root());
    }

    XmlDoc ReadOne(const Item &p)
    {
        XmlDoc one = m_reader.Parse(QByteArray::fromRawData(m_text + p.offset, p.size));
        if (one.IsNull())
            throw XmlError(QStringLiteral("Cannot read a %1 of the %2").arg(m_item, m_list));
        return one;
    }

    const char *m_text;
    const QString &m_list;
    const QString &m_item;
    const XRequest::RunsParsed m_parsed;
    XmlDoc::Reader m_reader;
    QByteArray m_run;  // kept with its room from run to run
};

// The part's items of that name, in their order.
std::vector<const Item *> ItemsNamed(const XmlDoc::Part &part, const QString &name)
{
    std::vector<const Item *> items;
    const auto known = std::find(part.itemNames.begin(), part.itemNames.end(), name);
    if (known == part.itemNames.end())
        return items;
    const quint32 k = quint32(known - part.itemNames.begin());
    items.reserve(part.items.size());
    for (const Item &p : part.items) {
        if (p.name == k)
            items.push_back(&p);
    }
    return items;
}

// The items in the order `at` gives (the k-th item read is items[at(k)]), in
// runs where that order follows the text.
template<class At> std::vector<Run> RunsOf(const std::vector<const Item *> &items, size_t count, At at)
{
    std::vector<Run> runs;
    qsizetype bytes = 0;
    size_t last = 0;
    for (size_t k = 0; k < count; ++k) {
        const size_t i = at(k);
        const Item &p = *items[i];
        if (runs.empty() || i != last + 1 || !Fits(bytes, p)) {
            runs.emplace_back();
            bytes = 0;
        }
        runs.back().push_back(&p);
        bytes += p.size;
        last = i;
    }
    return runs;
}

} // namespace

bool XRequest::HasResponseList(const QString &list) const
{
    for (const XmlDoc::Part &part : m_listParts) {
        if (part.name == list)
            return true;
    }
    return !GetResponseNode(list).IsNull();
}

void XRequest::ForEachResponseItem(const QString &list, const QString &item,
                                   const std::function<void(const XmlNode &)> &each, RunsParsed parsed) const
{
    for (const XmlDoc::Part &part : m_listParts) {
        if (part.name != list)
            continue;
        // The items were found by the answer's own outline pass.
        if (part.items.empty())
            break;
        const std::vector<const Item *> items = ItemsNamed(part, item);
        ItemRuns(m_responseBody.constData() + part.offset, list, item, parsed)
            .Read(RunsOf(items, items.size(), [](size_t k) { return k; }), each);
        return;
    }
    const XmlNode listNode = GetResponseNode(list);
    if (listNode.IsNull())
        return;
    for (const XmlNode &node : listNode.SelectAll(item))
        each(node);
}

std::optional<QString> XRequest::PlainChildText(QByteArrayView text, const char *name)
{
    const qsizetype nameSize = qsizetype(std::strlen(name));
    const char *at = text.data();
    const char *const end = at + text.size();
    auto find = [&end](const char *from, char ch) {
        return static_cast<const char *>(std::memchr(from, ch, size_t(end - from)));
    };
    auto isBlank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
    int depth = 0;
    for (;;) {
        at = find(at, '<');
        if (!at || end - at < 2)
            return std::nullopt;
        if (at[1] == '/') {
            if (--depth <= 0)
                return depth == 0 ? std::optional<QString>(QString()) : std::nullopt;
            at = find(at, '>');
            if (!at)
                return std::nullopt;
            ++at;
            continue;
        }
        if (at[1] == '!' || at[1] == '?')
            return std::nullopt;
        const char *const tagName = at + 1;
        const char *q = tagName;
        while (q < end && !isBlank(*q) && *q != '>' && *q != '/')
            ++q;
        const qsizetype nameLength = q - tagName;
        while (q < end && isBlank(*q))
            ++q;
        const bool empty = q < end && *q == '/';
        if (empty)
            ++q;
        // Attributes, a namespace declaration among them, are the parser's.
        if (q >= end || *q != '>' || nameLength == 0 || std::memchr(tagName, ':', size_t(nameLength)))
            return std::nullopt;
        at = q + 1;
        if (depth == 1 && nameLength == nameSize && std::memcmp(tagName, name, size_t(nameSize)) == 0) {
            if (empty)
                return QString();
            const char *const close = find(at, '<');
            if (!close || std::memchr(at, '&', size_t(close - at)) || std::memchr(at, '\r', size_t(close - at)))
                return std::nullopt;
            // Only text, then the element's own end tag.
            const char *r = close + 2;
            if (end - close < 2 + nameSize || close[1] != '/' || std::memcmp(r, name, size_t(nameSize)) != 0)
                return std::nullopt;
            r += nameSize;
            while (r < end && isBlank(*r))
                ++r;
            if (r >= end || *r != '>')
                return std::nullopt;
            return Utils::FromUtf8Text(at, close - at);
        }
        if (!empty)
            ++depth;
    }
}

void XRequest::ForEachResponseItemByDate(const QString &list, const QString &item, const char *dateElement,
                                         const std::function<void(const XmlNode &)> &each) const
{
    const QString path = QLatin1String(dateElement);
    const auto key = [&](const XmlNode &node) { return GetChildDate(node, path); };
    for (const XmlDoc::Part &part : m_listParts) {
        if (part.name != list)
            continue;
        if (part.items.empty())
            break;
        const char *const listText = m_responseBody.constData() + part.offset;
        ItemRuns runs(listText, list, item);
        const std::vector<const Item *> items = ItemsNamed(part, item);
        // The keys first: from the items' text where it holds them plainly,
        // the others read in runs of the text's order; then the items in the
        // keys' order, in runs where that order follows the text.
        std::vector<std::pair<XmlTime, size_t>> order(items.size());
        std::vector<size_t> indexes;
        indexes.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const std::optional<QString> date =
                PlainChildText(QByteArrayView(listText + items[i]->offset, items[i]->size), dateElement);
            if (date)
                order[i] = {ParseServerDate(*date), i};
            else
                indexes.push_back(i);
        }
        size_t next = 0;
        runs.Read(RunsOf(items, indexes.size(), [&indexes](size_t k) { return indexes[k]; }), [&](const XmlNode &node) {
            const size_t i = indexes[next++];
            order[i] = {key(node), i};
        });
        indexes.resize(items.size());
        std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (size_t i = 0; i < order.size(); ++i)
            indexes[i] = order[i].second;
        runs.Read(RunsOf(items, indexes.size(), [&indexes](size_t k) { return indexes[k]; }), each);
        return;
    }
    const XmlNode listNode = GetResponseNode(list);
    if (listNode.IsNull())
        return;
    std::vector<std::pair<XmlTime, XmlNode>> order;
    for (const XmlNode &node : listNode.SelectAll(item))
        order.emplace_back(key(node), node);
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &entry : order)
        each(entry.second);
}

XmlTime XRequest::GetResponseDate(const QString &path) const
{
    for (const XmlDoc::Part &p : std::as_const(m_listParts)) {
        if (path.section(u'/', 0, 0) == p.name) {
            MakeWhole();
            break;
        }
    }
    return GetChildDate(m_response.Root(), path);
}

bool XRequest::Send()
{
    // Never on the window's thread: it waits in the one way, the member held back.
    bool ok = false;
    WaitSpec spec;
    spec.operation = m_operation;
    RunOffMainThread([&] { ok = SendRequest(); }, spec);
    return ok;
}

void XRequest::Fail(const QString &statusText, const QString &logged)
{
    m_resultCode = -1;
    SetStatusShown(statusText, logged);
    StatusBar(QStringLiteral("Request error"));
}

// A server's text can be of any size: callers show the status text in the
// status bar and in boxes, cut there. The log gets the program's own words;
// what a server wrote in them comes as `logged`, already chosen by field.
void XRequest::SetStatusShown(const QString &text, const QString &logged)
{
    m_statusText = Shown(text);
    Log(logged.isNull() ? text : logged, QStringLiteral("Request"), 4);
}

namespace {

// The trace of a parsed document, written straight from its tree: what each
// element and attribute shows is chosen by its name, never by what its text
// looks like. A secret element (the payment block among them) is hidden
// whole, free text is described, a value is written when plain. Text beside
// markup (a card split by tags or comments), comments and processing
// instructions are free text too: such an element is described whole.
class Tracer
{
public:
    QString Trace(xmlNode *root)
    {
        Element(root);
        return QString::fromUtf8(m_out.data(), qsizetype(m_out.size()));
    }

private:
    // Names are mostly shared by the parser's dictionary: looked up by their
    // address first, by their text once per address.
    const SecretText::NameRule &Rule(const xmlChar *name)
    {
        if (const SecretText::NameRule *known = m_byAddress.value(name))
            return *known;
        const SecretText::NameRule &rule = RuleByText(name);
        m_byAddress.insert(name, &rule);
        return rule;
    }

    // The protocol has a few hundred names: each thread decides each once.
    const SecretText::NameRule &RuleByText(const xmlChar *name)
    {
        thread_local std::unordered_map<QByteArray, SecretText::NameRule> rules;
        const QByteArray key = QByteArray::fromRawData(reinterpret_cast<const char *>(name),
                                                       qsizetype(std::strlen(reinterpret_cast<const char *>(name))));
        auto it = rules.find(key);
        if (it != rules.end())
            return it->second;
        // A server's endless new names cannot grow it without bound: past
        // the bound a name's rule lives as long as this walk. Rules in the
        // map keep their place while others are added.
        static constexpr size_t MaxNames = 100000;
        if (rules.size() >= MaxNames) {
            m_overflow.push_back(SecretText::RuleOf(QString::fromUtf8(key)));
            return m_overflow.back();
        }
        return rules.emplace(QByteArray(key.constData(), key.size()), SecretText::RuleOf(QString::fromUtf8(key)))
            .first->second;
    }

    void Name(const xmlNs *ns, const xmlChar *name)
    {
        if (ns && ns->prefix) {
            m_out += reinterpret_cast<const char *>(ns->prefix);
            m_out += ':';
        }
        m_out += reinterpret_cast<const char *>(name);
    }

    void Escaped(const char *text, bool attribute)
    {
        const char *from = text;
        for (const char *c = text;; ++c) {
            const char *with = nullptr;
            switch (*c) {
            case '\0': m_out.append(from, c - from); return;
            case '&': with = "&amp;"; break;
            case '<': with = "&lt;"; break;
            case '>': with = "&gt;"; break;
            case '\r': with = "&#13;"; break;
            case '"': with = attribute ? "&quot;" : nullptr; break;
            case '\n': with = attribute ? "&#10;" : nullptr; break;
            case '\t': with = attribute ? "&#9;" : nullptr; break;
            default: break;
            }
            if (!with)
                continue;
            m_out.append(from, c - from);
            m_out += with;
            from = c + 1;
        }
    }

    // Characters of the text as a QString counts them, read from its UTF-8.
    static qsizetype Length(const char *text)
    {
        qsizetype length = 0;
        for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c) {
            if ((*c & 0xC0) != 0x80)
                length += *c >= 0xF0 ? 2 : 1;
        }
        return length;
    }

    // "[note, 214 characters]", written in place (the kinds need no escaping).
    void Described(const char *what, qsizetype length)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, length).ptr;
        m_out += '[';
        m_out += what;
        m_out += ", ";
        m_out.append(digits, end - digits);
        m_out += " characters]";
    }

    void Described(const char *what, const char *text) { Described(what, Length(text)); }

    // Most values are short and plain ASCII: read in place, no allocation.
    static bool IsWritten(const SecretText::NameRule &rule, const char *value)
    {
        char16_t ascii[80];
        qsizetype n = 0;
        for (; value[n] && n < qsizetype(std::size(ascii)); ++n) {
            if (static_cast<unsigned char>(value[n]) >= 0x80)
                return SecretText::IsWrittenValue(rule, QString::fromUtf8(value));
            ascii[n] = char16_t(value[n]);
        }
        if (value[n])
            return SecretText::IsWrittenValue(rule, QString::fromUtf8(value));
        return SecretText::IsWrittenValue(rule, QStringView(ascii, n));
    }

    void Written(const SecretText::NameRule &rule, const char *value, bool attribute)
    {
        if (!*value)
            return;
        switch (rule.field) {
        case SecretText::Field::Secret:
            m_out += SecretText::Hidden;
            return;
        case SecretText::Field::FreeText:
            Described(rule.kindUtf8.constData(), value);
            return;
        case SecretText::Field::Value:
            break;
        }
        if (IsWritten(rule, value))
            Escaped(value, attribute);
        else
            Described("text", value);
    }

    void Element(xmlNode *n)
    {
        m_out += '<';
        Name(n->ns, n->name);
        for (xmlNs *ns = n->nsDef; ns; ns = ns->next) {
            m_out += " xmlns";
            if (ns->prefix) {
                m_out += ':';
                m_out += reinterpret_cast<const char *>(ns->prefix);
            }
            m_out += "=\"";
            Escaped(reinterpret_cast<const char *>(ns->href), true);
            m_out += '"';
        }
        for (xmlAttr *a = n->properties; a; a = a->next) {
            m_out += ' ';
            Name(a->ns, a->name);
            m_out += "=\"";
            xmlChar *value = xmlNodeListGetString(n->doc, a->children, 1);
            Written(Rule(a->name), value ? reinterpret_cast<const char *>(value) : "", true);
            xmlFree(value);
            m_out += '"';
        }
        if (!n->children) {
            m_out += "/>";
            return;
        }
        m_out += '>';
        bool elements = false;
        bool other = false;
        int texts = 0;
        for (xmlNode *c = n->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE)
                elements = true;
            else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
                texts += xmlIsBlankNode(c) ? 0 : 1;
            else
                other = true;
        }
        const SecretText::NameRule &rule = Rule(n->name);
        if (rule.field == SecretText::Field::Secret) {
            m_out += SecretText::Hidden;
        } else if (rule.field == SecretText::Field::Value && !other && texts == 0) {
            for (xmlNode *c = n->children; c; c = c->next) {
                if (c->type == XML_ELEMENT_NODE)
                    Element(c);
                else
                    Escaped(reinterpret_cast<const char *>(c->content), false);
            }
        } else if (rule.field == SecretText::Field::Value && !other && !elements && texts == 1 && !n->children->next) {
            Written(rule, reinterpret_cast<const char *>(n->children->content), false);
        } else {
            const char *what = rule.field == SecretText::Field::FreeText ? rule.kindUtf8.constData() : "markup";
            if (!elements && !other) {
                // Text only: its length read in place.
                qsizetype length = 0;
                for (xmlNode *c = n->children; c; c = c->next)
                    length += Length(reinterpret_cast<const char *>(c->content));
                Described(what, length);
            } else {
                xmlChar *content = xmlNodeGetContent(n);
                Described(what, content ? reinterpret_cast<const char *>(content) : "");
                xmlFree(content);
            }
        }
        m_out += "</";
        Name(n->ns, n->name);
        m_out += '>';
    }

    std::string m_out;
    QHash<const void *, const SecretText::NameRule *> m_byAddress;
    std::deque<SecretText::NameRule> m_overflow;
};

} // namespace

QString XRequest::MaskedValue(const QString &element, const QString &value)
{
    return SecretText::MaskValue(element, value);
}

QString XRequest::MaskSecrets(const QString &xml)
{
    return SecretText::MaskText(xml);
}

QString XRequest::MaskedDocument(const XmlNode &root)
{
    if (root.IsNull() || !root.Raw())
        return {};
    return Tracer().Trace(root.Raw());
}

bool XRequest::SendRequest()
{
    m_statusText = QStringLiteral("Sending");
    StatusBar(QStringLiteral("Sending request ..."));
    AppCore *app = App();
    if (app && app->LogLevel() >= 5)
        Trace(MaskedDocument(m_request.Root()), QStringLiteral("Sending Request"));

    // The session id and its generation as one consistent pair.
    QString sessionId;
    if (app) {
        const Session &s = app->GetSession();
        quint64 before;
        do {
            before = s.Generation();
            sessionId = s.SessionId();
            m_sentGeneration = s.Generation();
        } while (before != m_sentGeneration);
    }
    m_request.Root().SetAttr(QStringLiteral("session_id"), sessionId);

    m_response = XmlDoc();
    m_listParts.clear();
    m_listDoc = XmlDoc();
    m_listIndex = -1;
    m_responseBody.clear();
    m_errorMessage.clear();
    m_httpReason.clear();
    m_httpStatus = 0;
    m_bodySent = false;

    QByteArray answer;
    {
        std::thread beside;
        if (m_beside) {
            beside = std::thread([work = std::exchange(m_beside, nullptr)] {
                try {
                    work();
                } catch (...) {
                }
            });
        }
        struct Join
        {
            std::thread &thread;
            ~Join()
            {
                if (thread.joinable())
                    thread.join();
            }
        } join{beside};
        // A large text (a hot deal's page) goes out from the tree, or from
        // its source, as it is read: the body is never held beside it.
        XmlReadStream::Sources sources;
        for (const auto &[element, source] : std::as_const(m_streamed))
            sources.append({element, source.get()});
        XmlReadStream body(m_request.Root(), sources);
        if (!Transfer(body, answer))
            return false;
    }

    if (m_httpStatus != 200) {
        // The server answered, whole: it did not take the record.
        m_bodySent = false;
        SetStatusShown(QStringLiteral("HTTP Error: %1 %2").arg(m_httpStatus).arg(m_httpReason),
                       QStringLiteral("HTTP Error: %1 %2")
                           .arg(m_httpStatus)
                           .arg(SecretText::WrittenFreeText(u"reason phrase", m_httpReason)));
        StatusBar(QStringLiteral("Request error"));
        return false;
    }

    m_responseBody = answer;
    QString parseError;
    // The trace writes the whole parsed answer: it gets it whole unless asked otherwise.
    const bool tracing = app && app->LogLevel() >= 5;
    const bool onDemand = m_listsOnDemand.value_or(!tracing) && answer.size() >= WholeAnswerBytes;
    // Where the caller chose lists on demand, its other readers see the answer less them.
    m_wholeOnRequest = !m_listsOnDemand.has_value();
    m_response = onDemand ? XmlDoc::ParseOutline(answer, OnDemandListBytes, &m_listParts, &parseError)
                                 : XmlDoc::Parse(answer, &parseError);
    // The parser's first line only: a following one may quote the answer's bytes.
    const QString parserSays = parseError.section(u'\n', 0, 0);
    if (tracing) {
        // The answer as parsed keeps its structure; one that is no XML is
        // the server's free text.
        if (!m_response.IsNull())
            Trace(MaskedDocument(m_response.Root()), QStringLiteral("Answer"));
        else
            Log(SecretText::Described(IsWebPage(answer) ? u"web page" : u"non-XML answer", QString::fromUtf8(answer)),
                QStringLiteral("Answer"), 5);
    }
    if (m_response.IsNull()) {
        // A broken answer is no answer: never read as a success.
        m_warningCode = 0;
        if (IsWebPage(answer)) {
            Log(parserSays, QStringLiteral("Request"), 4);
            Fail(WebPageText());
            return false;
        }
        Fail(QStringLiteral("The server's answer is not valid XML (%1).").arg(Shown(parseError, 200)),
             QStringLiteral("The server's answer is not valid XML (%1).").arg(Shown(parserSays, 200)));
        return false;
    }

    const XmlNode root = m_response.Root();
    m_resultCode = ParseLeadingInt(root.Attr(QStringLiteral("result_code")));
    m_warningCode = ParseLeadingInt(root.Attr(QStringLiteral("warning_code")));
    if (m_resultCode == 0) {
        m_statusText = QStringLiteral("Complete");
        Log(QStringLiteral("Complete"), QStringLiteral("Request"), 4);
        StatusBar(QStringLiteral("Request complete"));
        return true;
    }
    // A long message may have been left out of the outline like a large list.
    const QString message = GetResponseText(QStringLiteral("error_message"));
    m_errorMessage = Shown(message);
    SetStatusShown(QStringLiteral("%1 [Code: %2]").arg(message).arg(m_resultCode),
                   QStringLiteral("%1 [Code: %2]")
                       .arg(SecretText::WrittenFreeText(u"server's error text", message))
                       .arg(m_resultCode));
    StatusBar(QStringLiteral("Request error"));
    return false;
}

namespace {

// The thread's curl handle, kept from request to request with its
// connections: a repeatable request goes over the one the last left open (a
// poll otherwise opened one each time, over https with its handshake). A
// request made while the thread's handle is in use gets one of its own.
class ThreadCurl
{
public:
    ThreadCurl()
    {
        Kept &kept = TheKept();
        if (kept.busy) {
            m_curl = curl_easy_init();
            return;
        }
        if (!kept.curl)
            kept.curl = curl_easy_init();
        m_curl = kept.curl;
        m_kept = m_curl != nullptr;
        kept.busy = m_kept;
    }
    ~ThreadCurl() { Release(); }
    ThreadCurl(const ThreadCurl &) = delete;
    ThreadCurl &operator=(const ThreadCurl &) = delete;

    CURL *Get() const { return m_curl; }
    // Done with it: a kept handle forgets every option (and so every pointer
    // into the request) and keeps only its connections.
    void Release()
    {
        if (!m_curl)
            return;
        if (m_kept) {
            curl_easy_reset(m_curl);
            TheKept().busy = false;
        } else {
            curl_easy_cleanup(m_curl);
        }
        m_curl = nullptr;
    }

private:
    struct Kept
    {
        CURL *curl = nullptr;
        bool busy = false;
        ~Kept()
        {
            if (curl)
                curl_easy_cleanup(curl);
        }
    };
    static Kept &TheKept()
    {
        thread_local Kept kept;
        return kept;
    }

    CURL *m_curl = nullptr;
    bool m_kept = false;
};

} // namespace

bool XRequest::Transfer(XmlReadStream &body, QByteArray &answer)
{
    if (IsWaitCancelled())
        m_cancel.store(true);
    if (m_cancel.load() || g_cancelAll.load()) {
        Fail(CancelledText());
        return false;
    }
    // Inside a wait of the window's thread the whole exchange has one bound.
    long long totalMs = m_totalTimeoutMs;
    const long long left = WaitRemainingMs();
    if (left >= 0) {
        if (left == 0) {
            Fail(QStringLiteral("The server did not answer in time."));
            return false;
        }
        totalMs = totalMs > 0 ? qMin(totalMs, left) : left;
    }
    Carried carried;
    Scan(m_request.Root().Raw(), carried);
    carried.session = !m_request.Root().Attr(QStringLiteral("session_id")).isEmpty();
    // Card data asked for travel in the answer.
    carried.payment = carried.payment || AsksForCardData(m_operation);
    const QUrl first(m_url);
    if (carried.payment && SendsInClear(m_url)) {
        Fail(QStringLiteral("Card and payment data are sent only over an encrypted connection (https); the request "
                            "was not sent to %1.")
                 .arg(first.host().isEmpty() ? m_url : first.host()));
        return false;
    }
    if ((carried.password || carried.session) && !MayCarryLogin(m_url)) {
        Fail(NotAgreedText(m_url));
        return false;
    }
    ThreadCurl handle;
    CURL *const curl = handle.Get();
    if (!curl) {
        Fail(NetworkErrorText(QString()));
        return false;
    }
    if (!m_repeatable) {
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    }
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    QByteArray url = m_url.toUtf8();
    const QByteArray userClient = "USER-CLIENT: " + Utils::GetClientVersion().toUtf8();

    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/kvp");
    headers = curl_slist_append(headers, userClient.constData());
    // No "Expect: 100-continue" round trip before the body.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    if (const QByteArray *whole = body.Whole()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, whole->constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &XRequestCurl::ReadBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &body);
        // A redirect sends the body again from its start.
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &XRequestCurl::SeekBody);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &body);
        // A large body in pieces of a megabyte rather than 64 KiB: a sixteenth
        // of the reads and writes.
        curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 1L << 20);
    }
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.Size()));
    m_bodySize = body.Size();
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectTimeoutMs));
    // A wait of the window's thread has its bound and Cancel: a silent server
    // is given up at the bound, the one the member's command was given, not
    // before it by a stall limit of its own.
    const bool stallLimit = left < 0;
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, stallLimit ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallLimit ? long(g_lowSpeedSeconds.load()) : 0L);
    // Worker threads: no signals for time-outs of name lookups.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = CaFile();
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    // Redirects are followed here, not by curl, each judged before anything
    // goes to it; they stay POSTs with their body.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Proxies: libcurl reads http_proxy, https_proxy and no_proxy from the
    // environment as long as CURLOPT_PROXY is left unset.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &XRequestCurl::Write);
    XRequestCurl::Answer sink{answer, curl};
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // A declared length over the cap fails before any byte is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(MaxAnswerBytes));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &XRequestCurl::Header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &XRequestCurl::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

    InFlight &inFlight = TheInFlight();
    {
        QMutexLocker lock(&inFlight.mutex);
        inFlight.requests.insert(this);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    QUrl at = first;
    QString refusal;
    CURLcode rc = CURLE_OK;
    long status = 0;
    curl_off_t connectedUs = 0;
    for (int redirects = 0;; ++redirects) {
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        if (totalMs > 0) {
            // One bound for the whole exchange, redirects included.
            const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now())
                                       .count();
            if (left <= 0) {
                rc = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(left));
        } else {
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 0L);
        }
        rc = curl_easy_perform(curl);
        curl_off_t uploaded = 0;
        if (curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &uploaded) == CURLE_OK && uploaded > 0 &&
            uploaded >= m_bodySize)
            m_bodySent = true;
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectedUs);
        if (rc != CURLE_OK)
            break;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char *location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        if (status < 300 || status > 399 || !location || !*location)
            break;
        if (redirects == MaxRedirects) {
            rc = CURLE_TOO_MANY_REDIRECTS;
            break;
        }
        const QUrl next = QUrl::fromEncoded(QByteArray(location));
        refusal = RedirectRefusal(at, next, carried);
        if (!refusal.isEmpty())
            break;
        // Sent again whole, from its start.
        if (!body.Whole() && !body.Seek(0)) {
            rc = CURLE_SEND_FAIL_REWIND;
            break;
        }
        answer.clear();
        url = QByteArray(location);
        at = next;
    }
    {
        QMutexLocker lock(&inFlight.mutex);
        inFlight.requests.remove(this);
    }
    handle.Release();
    curl_slist_free_all(headers);

    if (!refusal.isEmpty()) {
        Fail(refusal);
        return false;
    }

    if (rc != CURLE_OK && !body.Error().isEmpty()) {
        // The body could not be read to its end (a picture changed).
        Fail(body.Error());
        return false;
    }
    if (rc != CURLE_OK) {
        // curl refuses an oversized header line as if memory had run out.
        if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED || rc == CURLE_OUT_OF_MEMORY) {
            Log(QString::fromUtf8(errorBuffer).trimmed(), QStringLiteral("Request"), 4);
            Fail(AnswerTooLargeText());
            return false;
        }
        QString description = TransferFaultText(rc);
        if (description.isEmpty())
            description = QString::fromUtf8(errorBuffer).trimmed();
        if (description.isEmpty())
            description = QString::fromUtf8(curl_easy_strerror(rc));
        if (!description.endsWith(u'.'))
            description += u'.';
        Fail(ReachedServer(rc, connectedUs > 0) ? description : NetworkErrorText(description));
        return false;
    }
    m_httpStatus = int(status);
    return true;
}

bool XRequest::SendsInClear(const QString &url)
{
    const QUrl u(url);
    return !IsHttps(u) && !IsLoopbackHost(u.host());
}

QString XRequest::ServerUrl()
{
    return DefaultUrl();
}

QString XRequest::ServerAddress(const QString &url)
{
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty())
        return url;
    QUrl address;
    address.setScheme(u.scheme().toLower());
    address.setHost(u.host().toLower());
    address.setPort(u.port(IsHttps(u) ? 443 : 80));
    return address.toString();
}

namespace {

// The setting that keeps the member's agreements (XSettings' table).
constexpr char UnencryptedServers[] = "UnencryptedServers";

QStringList AgreedAddresses(const XSettings &settings)
{
    return settings.GetString(UnencryptedServers).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

bool XRequest::MayCarryLogin(const QString &url)
{
    if (!SendsInClear(url))
        return true;
    const XSettings *settings = theSettingsIfAny();
    return settings && AgreedAddresses(*settings).contains(ServerAddress(url));
}

void XRequest::AllowInClear(const QString &url)
{
    XSettings *settings = theSettingsIfAny();
    if (!settings || MayCarryLogin(url))
        return;
    QStringList agreed = AgreedAddresses(*settings);
    agreed.append(ServerAddress(url));
    settings->SetString(UnencryptedServers, agreed.join(u' '));
}

QStringList XRequest::AgreedInClear()
{
    const XSettings *settings = theSettingsIfAny();
    return settings ? AgreedAddresses(*settings) : QStringList();
}

void XRequest::KeepAgreedInClear(const QStringList &addresses)
{
    XSettings *settings = theSettingsIfAny();
    if (!settings)
        return;
    QStringList kept = AgreedAddresses(*settings);
    kept.removeIf([&](const QString &address) { return !addresses.contains(address); });
    settings->SetString(UnencryptedServers, kept.join(u' '));
}

QString XRequest::SessionIdFor(const QString &url)
{
    AppCore *app = App();
    return app && MayCarryLogin(url) ? app->GetSession().SessionId() : QString();
}

QString XRequest::NotAgreedText(const QString &url)
{
    return QStringLiteral("The connection to %1 is not encrypted: the password and the session go there only once "
                          "you agreed to it when logging in. Nothing was sent.")
        .arg(ServerAddress(url));
}

bool XRequest::AsksForCardData(const QString &operation)
{
    return operation == QLatin1String("getOrder");
}

void XRequest::SetCaFile(const QString &path)
{
    QMutexLocker lock(&g_caFileMutex);
    g_caFile = path.toUtf8();
}

bool IsReloginThread()
{
    return t_reloginDepth > 0;
}

bool XRequest::SendWithRelogin()
{
    if (!IsOnMainThread())
        return SendWithReloginHere();
    // The whole exchange, re-login included, is one wait of the window's thread.
    bool ok = false;
    WaitSpec spec;
    spec.operation = m_operation;
    RunOffMainThread([&] { ok = SendWithReloginHere(); }, spec);
    return ok;
}

bool XRequest::SendWithReloginHere()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (Send())
            return true;
        if (m_resultCode != 4 || attempt == 1)
            return false;
        AppCore *app = App();
        if (!app || t_reloginDepth > 0)
            return false;

        Relogin &r = TheRelogin();
        std::unique_lock lock(r.mutex);
        const auto renewed = [&] { return app->GetSession().Generation() != m_sentGeneration; };
        bool otherFailed = false;
        if (r.running && !renewed()) {
            // Another thread's re-login, which may need the window's thread
            // (the version check, the credentials): a wait of that thread
            // for this one serves it; one it is itself inside (the window
            // answering that login's question sent this) must not wait.
            const WaitsOn waiting(r.owner, QStringLiteral("the re-login another thread runs"));
            if (waiting.ClosesLoop())
                return false;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReloginWaitMs);
            while (r.running && !renewed()) {
                if (g_cancelAll.load() || IsWaitCancelled() || WaitRemainingMs() == 0 ||
                    std::chrono::steady_clock::now() >= until)
                    return false;
                r.done.wait_for(lock, std::chrono::milliseconds(50));
                if (!r.running && !renewed())
                    otherFailed = true;
            }
        }
        if (renewed())
            continue;  // another thread logged in meanwhile: use its session
        if (otherFailed)
            return false;
        r.running = true;
        r.owner = std::this_thread::get_id();
        lock.unlock();
        ++t_reloginDepth;
        bool ok = false;
        try {
            ok = app->DoLogin();
        } catch (...) {
            ok = false;
        }
        --t_reloginDepth;
        lock.lock();
        r.running = false;
        r.done.notify_all();
        if (!ok)
            return false;
    }
    return false;
}
