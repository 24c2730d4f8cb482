/*
 * Runs an in-process HTTP server whose every POST and GET goes through one handler. The handler
 * builds a Request, then counts, keeps and reports it under m_mutex. It picks an Answer from
 * responder, queue or script, waits out any delay, then sends the answer plainly or through a
 * content provider that drops, halves or stalls it. Each connection gets a thread of its own, so
 * handlers, responders and listeners run off the test's thread. m_stopping is shared by pointer
 * with every provider that can hang, and Stop sets it so those providers return and their threads
 * can be joined.
 */
#include "FakeServer.h"

#include "app/HugePages.h"

#include <QNetworkInterface>
#include <QXmlStreamReader>

#include <httplib.h>

#include <chrono>
#include <list>
#include <mutex>

namespace {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// The declared and the sent length of the huge-body fault, 600 MiB; the provider below writes
// exactly this many bytes, head and tail included.
constexpr size_t HugeBodyBytes = size_t(600) * 1024 * 1024;

// Sleeps up to `ms`; false once the server stops.
bool Rest(const StopFlag &stopping, int ms)
{
    // Checks the flag every 10 ms, so a stop ends a rest within about one step; Rest(s, 1000)
    // takes up to 100 steps.
    for (int slept = 0; slept < ms; slept += 10) {
        if (stopping->load())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A rest that ran its full length still reports a stop that came during its last sleep.
    return !stopping->load();
}

// Each connection on a thread of its own. The library's fixed pool of eight
// threads let answers that hang (silent, trickle, a long delay) keep their
// threads after their clients had given up, and a few of them left nothing
// to serve the next request, a logout at the program's exit among them.
class ThreadPerConnection : public httplib::TaskQueue
{
public:
    // Finished threads are joined first, under the same lock, so the list holds only connections
    // still being served instead of growing by one per request.
    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard<std::mutex> l(m_mutex);
        JoinEnded();
        auto done = std::make_shared<std::atomic<bool>>(false);
        // done is set only after fn returns, so JoinEnded picks only threads whose work is over
        // and their join does not wait.
        m_threads.push_back({std::thread([fn = std::move(fn), done] {
                                 fn();
                                 done->store(true);
                             }),
                             done});
    }

    // The threads are moved out under the lock and joined after it is released, so the lock is not
    // held through joins that wait for hanging answers to see m_stopping.
    void shutdown() override
    {
        std::list<Worker> threads;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            threads.swap(m_threads);
        }
        for (Worker &w : threads)
            w.thread.join();
    }

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    // erase returns the next element, so the iterator is advanced by hand only when nothing was
    // erased.
    void JoinEnded()
    {
        for (auto w = m_threads.begin(); w != m_threads.end();) {
            if (w->done->load()) {
                w->thread.join();
                w = m_threads.erase(w);
            } else {
                ++w;
            }
        }
    }

    std::mutex m_mutex;
    std::list<Worker> m_threads;
};

// A well-formed stretch of answer to fill big bodies with.
std::string Filler(size_t size)
{
    // The item is 77 characters: Filler(4000) holds 51 copies (3927 characters) and 73 spaces, and
    // Filler(64 * 1024) holds 851 copies and 9 spaces.
    static const std::string item = "<query><query_id>Q</query_id><part_info><name>Door</name></part_info></query>";
    std::string out;
    out.reserve(size);
    while (out.size() + item.size() <= size)
        out += item;
    // Pads with spaces so the result is exactly size bytes; a size under 77 gives spaces only.
    out.append(size - out.size(), ' ');
    return out;
}

// Indexed by Fault's value in both directions, so its order must match the enum's: twelve names
// for twelve values.
const char *const FaultNameTable[] = {"none", "silent", "trickle", "endless", "huge-body", "huge-header",
                                      "html", "cut-short", "http500", "code4", "redirect-loop", "redirect-file"};

} // namespace

FakeServer::FakeServer() = default;

FakeServer::~FakeServer()
{
    Stop();
}

QString FakeServer::OtherAddress()
{
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal())
            return a.toString();
    }
    return {};
}

// A second Start on a running server returns the port it already has and ignores host.
int FakeServer::Start(const QString &host)
{
    if (m_server)
        return m_port;
    // Cleared again so a server started after Stop does not see the earlier stop and cut its
    // answers short.
    m_stopping->store(false);
    m_server = std::make_unique<httplib::Server>();
    m_server->set_keep_alive_max_count(100);
    m_server->new_task_queue = [] { return new ThreadPerConnection; };
    // Header names are lower-cased on the way in, so a test finds "content-length" whatever case
    // the client sent.
    auto handler = [this](const httplib::Request &req, httplib::Response &res, const QByteArray &body) {
        Request r;
        r.body = body;
        r.operation = OperationOf(r.body);
        r.path = QString::fromStdString(req.path);
        r.clientPort = req.remote_port;
        for (const auto &h : req.headers)
            r.headers.insert(QString::fromStdString(h.first).toLower(), QString::fromStdString(h.second));
        {
            // The listener runs with m_mutex held, so it must not call members that lock it;
            // requests are counted and kept in the order their handlers reach this lock.
            QMutexLocker l(&m_mutex);
            ++m_requestCount;
            if (m_keepRequests)
                m_requests.append(r);
            if (m_listener)
                m_listener(r);
        }
        // AnswerFor runs after the lock is released, so a responder may script, enqueue or read
        // requests; the delay is then slept in steps of at most 20 ms, so delayMs 50 sleeps 20, 20
        // and 10.
        const Answer a = AnswerFor(r);
        // A late answer; a server stopping meanwhile answers at once.
        for (int waited = 0; waited < a.delayMs && !m_stopping->load(); waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(qMin(20, a.delayMs - waited)));
        // A fault answer is sent entirely by Misbehave; status, drop and truncate below apply only
        // to Fault::None.
        if (a.fault != Fault::None) {
            Misbehave(a, res);
            return;
        }
        res.status = a.status;
        if (a.drop) {
            // A provider that fails closes the connection before any byte is sent.
            res.set_content_provider(
                1, "text/xml", [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        }
        // For a 100-byte body the first call writes 50 bytes and returns true; the next call comes
        // at offset 50 and returns false, which closes the connection short of the declared 100.
        if (a.truncate) {
            const std::string body = a.body.toStdString();
            res.set_content_provider(body.size(), a.contentType.toStdString(),
                                     [body](size_t offset, size_t, httplib::DataSink &sink) {
                                         if (offset > 0)
                                             return false;
                                         sink.write(body.data(), body.size() / 2);
                                         return true;
                                     });
            return;
        }
        res.set_content(a.body.toStdString(), a.contentType.toStdString());
    };
    // A posted body is read into one buffer taken at its declared length: the
    // library's own reading appends to a string that grows by doubling, and
    // a hot deal's tens of megabytes were then most of its exchange.
    //
    // A body nobody keeps leaves its buffer to the next one: the pages of a
    // fresh buffer are cleared by the system as they are first written, which
    // for a hot deal cost more than reading it.
    m_server->Post(".*", [this, handler](const httplib::Request &req, httplib::Response &res,
                                         const httplib::ContentReader &read) {
        // The spare buffer is taken under the lock, so two requests at once never share it; the
        // one that finds it already taken starts empty.
        QByteArray body;
        {
            QMutexLocker l(&m_mutex);
            body.swap(m_spareBody);
        }
        // resize(0) keeps the capacity, which is what reusing the spare is for.
        body.resize(0);
        bool declared = false;
        const qint64 length = QByteArray::fromStdString(req.get_header_value("Content-Length")).toLongLong(&declared);
        constexpr qint64 MaxReserved = qint64(256) * 1024 * 1024;
        // A body with no valid Content-Length, or one that fits the buffer at hand, is read by
        // plain appending; a declared 300 MB body reserves 256 MB and grows past it by appending.
        if (declared && length > body.capacity()) {
            body = QByteArray();
            body.reserve(qsizetype(qMin(length, MaxReserved)));
            AdviseHugePages(body.data(), size_t(body.capacity()));
        }
        read([&body](const char *data, size_t size) {
            body.append(data, qsizetype(size));
            return true;
        });
        handler(req, res, body);
        constexpr qsizetype MaxSpare = qsizetype(64) * 1024 * 1024;
        // A body still shared, as when KeepRequests stored a copy in m_requests or a responder or
        // listener kept one, is not detached and is left alone; otherwise the larger of it and the
        // current spare is kept, up to 64 MiB.
        if (body.isDetached() && body.capacity() <= MaxSpare) {
            QMutexLocker l(&m_mutex);
            if (body.capacity() > m_spareBody.capacity())
                m_spareBody.swap(body);
        }
    });
    // A GET hands the handler the library's own body string and skips the buffer reuse.
    m_server->Get(".*", [handler](const httplib::Request &req, httplib::Response &res) {
        handler(req, res, QByteArray::fromStdString(req.body));
    });
    m_host = host;
    // A non-positive port means the host could not be bound.
    m_port = m_server->bind_to_any_port(host.toStdString());
    if (m_port <= 0) {
        // An address this machine does not have.
        m_server.reset();
        m_port = 0;
        return 0;
    }
    // Start returns only once the listening thread is serving, so a request sent right after Start
    // finds the server up.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void FakeServer::Stop()
{
    if (!m_server)
        return;
    // The flag is set before stop so providers resting in Rest, or checking it, return and the
    // task queue's shutdown can join their threads.
    m_stopping->store(true);
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

QString FakeServer::Url(const QString &path) const
{
    const QString host = m_host.contains(u':') ? u'[' + m_host + u']' : m_host;
    return QStringLiteral("http://%1:%2%3").arg(host).arg(m_port).arg(path);
}

void FakeServer::Script(const QString &operation, const Answer &answer)
{
    QMutexLocker l(&m_mutex);
    m_scripted.insert(operation, answer);
}

void FakeServer::Enqueue(const QString &operation, const Answer &answer)
{
    QMutexLocker l(&m_mutex);
    m_queued[operation].append(answer);
}

void FakeServer::SetResponder(const QString &operation, Responder responder)
{
    QMutexLocker l(&m_mutex);
    m_responders.insert(operation, std::move(responder));
}

// Precedence: the responder, then the front of the operation's queue, then its scripted answer,
// then a plain result-code-0 answer.
FakeServer::Answer FakeServer::AnswerFor(const Request &request)
{
    const QString &operation = request.operation;
    Responder responder;
    {
        QMutexLocker l(&m_mutex);
        // The responder is copied out and called without the lock, so it may itself call Script,
        // Enqueue or SetResponder.
        responder = m_responders.value(operation);
    }
    if (responder) {
        // A responder returning nullopt falls through to the queue and the script, so it can
        // answer only some requests.
        if (std::optional<Answer> decided = responder(request))
            return *decided;
    }
    QMutexLocker l(&m_mutex);
    auto q = m_queued.find(operation);
    // Queued answers are used one per request, oldest first; an emptied queue keeps its key and
    // falls through to the script.
    if (q != m_queued.end() && !q->isEmpty())
        return q->takeFirst();
    auto s = m_scripted.find(operation);
    if (s != m_scripted.end())
        return *s;
    Answer a;
    a.body = Response(0);
    return a;
}

// Response(4, {}, "x") gives the XML declaration, then <kv_response
// result_code="4"><error_message>x</error_message></kv_response>; an empty message adds no error
// element.
QByteArray FakeServer::Response(int resultCode, const QByteArray &inner, const QByteArray &message)
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kv_response result_code=\"" +
                      QByteArray::number(resultCode) + "\">";
    if (!message.isEmpty())
        body += "<error_message>" + message + "</error_message>";
    body += inner;
    body += "</kv_response>";
    return body;
}

FakeServer::Answer FakeServer::FaultAnswer(Fault fault)
{
    Answer a;
    a.fault = fault;
    // Every fault starts from a success body holding about 4 KB of query list, which the streaming
    // faults send slowly, partly or endlessly; only Html, Http500 and Code4 replace it.
    a.body = Response(0, "<query_list>" + QByteArray::fromStdString(Filler(4000)) + "</query_list>");
    switch (fault) {
    case Fault::Html:
        a.contentType = "text/html";
        a.body = "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>"
                 "<body><h1>Bad Gateway</h1><p>The proxy server received an invalid response.<br></p></body></html>";
        break;
    case Fault::Http500:
        a.status = 500;
        a.body = "<html><body>Internal Server Error</body></html>";
        break;
    case Fault::Code4:
        a.body = Response(4, {}, "Your session has expired.");
        break;
    default:
        break;
    }
    return a;
}

QStringList FakeServer::FaultNames()
{
    QStringList names;
    for (const char *n : FaultNameTable)
        names << QString::fromLatin1(n);
    return names;
}

std::optional<FakeServer::Fault> FakeServer::FaultByName(const QString &name)
{
    // Names map to faults by position in FaultNameTable, so "trickle" at index 2 gives
    // Fault::Trickle; an unknown name gives nullopt.
    const qsizetype i = FaultNames().indexOf(name);
    if (i < 0)
        return std::nullopt;
    return Fault(i);
}

QString FakeServer::FaultName(Fault fault)
{
    // fault must be one of the enum's values, since the table is indexed with no bounds check.
    return QString::fromLatin1(FaultNameTable[int(fault)]);
}

void FakeServer::Misbehave(const Answer &a, httplib::Response &res)
{
    // The shared flag is captured by value, so providers that outlive this call still see Stop.
    const StopFlag stopping = m_stopping;
    const std::string body = a.body.toStdString();
    const std::string type = a.contentType.toStdString();
    res.status = a.status;
    switch (a.fault) {
    case Fault::None:
        break;
    case Fault::SilentAfterHeaders:
        // The headers go out with the body's length, then the provider rests up to ten minutes and
        // fails, closing the connection without a body byte.
        res.set_content_provider(body.size(), type, [stopping](size_t, size_t, httplib::DataSink &) {
            Rest(stopping, 600000);
            return false;
        });
        return;
    case Fault::Trickle:
        // Each call rests a second and then writes the byte at offset, so a body of about 4 KB
        // takes over an hour; a stop makes Rest fail and the provider end.
        res.set_content_provider(body.size(), type, [stopping, body](size_t offset, size_t, httplib::DataSink &sink) {
            return Rest(stopping, 1000) && sink.write(body.data() + offset, 1);
        });
        return;
    case Fault::EndlessBody:
        // The first chunk is the body without its closing </kv_response>, so the root stays open
        // while 64 KiB filler chunks follow until Stop.
        res.set_chunked_content_provider(type, [stopping, body](size_t offset, httplib::DataSink &sink) {
            static const std::string filler = Filler(64 * 1024);
            if (stopping->load())
                return false;
            if (offset == 0)
                return sink.write(body.data(), body.size() - std::string("</kv_response>").size());
            return sink.write(filler.data(), filler.size());
        });
        return;
    case Fault::HugeBody: {
        // Offset 0 writes the head, then filler chunks, the last one cut to leave exactly
        // tail.size() bytes; there offset + tail.size() equals HugeBodyBytes and the whole tail is
        // written, ending at the declared length.
        res.set_content_provider(HugeBodyBytes, type, [stopping](size_t offset, size_t, httplib::DataSink &sink) {
            static const std::string filler = Filler(64 * 1024);
            static const std::string head = "<kv_response result_code=\"0\"><query_list>";
            static const std::string tail = "</query_list></kv_response>";
            if (stopping->load())
                return false;
            if (offset == 0)
                return sink.write(head.data(), head.size());
            if (offset + tail.size() >= HugeBodyBytes)
                return sink.write(tail.data() + (tail.size() - (HugeBodyBytes - offset)), HugeBodyBytes - offset);
            return sink.write(filler.data(), std::min(filler.size(), HugeBodyBytes - offset - tail.size()));
        });
        return;
    }
    case Fault::HugeHeader:
        // A 4 MiB header value of one repeated letter, then the ordinary body.
        res.set_header("X-Padding", std::string(size_t(4) * 1024 * 1024, 'a'));
        res.set_content(body, type);
        return;
    case Fault::CutShort:
        // The same halving as Answer::truncate in Start.
        res.set_content_provider(body.size(), type, [body](size_t offset, size_t, httplib::DataSink &sink) {
            if (offset > 0)
                return false;
            sink.write(body.data(), body.size() / 2);
            return true;
        });
        return;
    case Fault::RedirectLoop:
        res.set_redirect("/loop");
        return;
    // A redirect to a file: URL in place of an HTTP one.
    case Fault::RedirectToFile:
        res.set_redirect("file:///etc/passwd");
        return;
    // These faults differ only in the status, type or body FaultAnswer set, and fall through to
    // set_content below.
    case Fault::Html:
    case Fault::Http500:
    case Fault::Code4:
        break;
    }
    res.set_content(body, type);
}

QList<FakeServer::Request> FakeServer::Requests() const
{
    QMutexLocker l(&m_mutex);
    return m_requests;
}

// Filters a copy taken under the lock, so a request arriving meanwhile is not included.
QList<FakeServer::Request> FakeServer::RequestsFor(const QString &operation) const
{
    QList<Request> out;
    for (const Request &r : Requests()) {
        if (r.operation == operation)
            out.append(r);
    }
    return out;
}

void FakeServer::KeepRequests(bool keep)
{
    QMutexLocker l(&m_mutex);
    m_keepRequests = keep;
}

void FakeServer::SetListener(Listener listener)
{
    QMutexLocker l(&m_mutex);
    m_listener = std::move(listener);
}

int FakeServer::RequestCount() const
{
    QMutexLocker l(&m_mutex);
    return m_requestCount;
}

// Clears only the kept requests; RequestCount goes on counting from where it was.
void FakeServer::ClearRequests()
{
    QMutexLocker l(&m_mutex);
    m_requests.clear();
}

QString FakeServer::OperationOf(const QByteArray &body)
{
    // The root's start tag comes first: a request of tens of megabytes (a hot
    // deal's page) is not decoded whole to find it.
    constexpr qsizetype Head = 64 * 1024;
    // When the body is longer, only its first 64 KiB is parsed; if no start element is found
    // there, the whole body is parsed below.
    if (body.size() > Head) {
        QXmlStreamReader head(QByteArray::fromRawData(body.constData(), Head));
        while (!head.atEnd()) {
            if (head.readNext() == QXmlStreamReader::StartElement) {
                if (head.name() == u"kv_request")
                    return head.attributes().value(QStringLiteral("operation")).toString();
                // The operation is read only from a root named kv_request; any other first element
                // gives an empty operation, which then selects what was scripted under "".
                return {};
            }
        }
    }
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (xml.name() == u"kv_request")
                return xml.attributes().value(QStringLiteral("operation")).toString();
            return {};
        }
    }
    // A body with no start element, an empty one for instance, also gives an empty operation.
    return {};
}

FakeServer::Responder FakeServer::ResponderOf(const QString &operation) const
{
    QMutexLocker l(&m_mutex);
    return m_responders.value(operation);
}
