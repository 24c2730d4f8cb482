// Faults switched while the test marketplace serves: an operation misbehaves
// from its next request on, gets its usual answer back with "ok", and the
// others never notice; a control file is followed as it changes.

#include "FakeServer.h"
#include "TestEnv.h"
#include "testserver/FaultControl.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// What Post returns. A default Reply, with status 0 and empty fields, is also what the tests see
// when a request got no answer.
struct Reply
{
    int status = 0;  // 0: no answer in time
    QByteArray body;
    QByteArray contentType;
};

// Sends a one-element kv_request naming the operation to /kvp on the server's loopback port. A
// timeout, a dropped connection or an answer cut short leaves httplib with no result, so Post
// returns the default Reply. The "login cut-short" row expects exactly that status 0.
Reply Post(const FakeServer &server, const char *operation, int timeoutSeconds = 5)
{
    httplib::Client client("127.0.0.1", server.Port());
    // The read timeout bounds a request to a silent operation; silentThenOk passes 2 so its hung
    // request ends after about two seconds.
    client.set_read_timeout(timeoutSeconds, 0);
    const std::string body = std::string("<kv_request operation=\"") + operation + "\"/>";
    const httplib::Result r = client.Post("/kvp", body, "text/xml");
    if (!r)
        return {};
    return {r->status, QByteArray::fromStdString(r->body), QByteArray::fromStdString(r->get_header_value("Content-Type"))};
}

// Asks, reads what comes for `ms`, and closes the connection, whether the
// answer ended or not.
void AskAndLeave(int port, const char *operation, int ms)
{
    // The socket is built by hand so the client can drop the connection at a chosen moment,
    // whatever the server is still sending.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // If the socket or the connect fails, nothing is asked; the test then sees it only as a
    // shortfall in the server's request count.
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        if (fd >= 0)
            close(fd);
        return;
    }
    const std::string body = std::string("<kv_request operation=\"") + operation + "\"/>";
    // The HTTP/1.1 request is written out by hand, with Content-Length taken from the body so the
    // server reads exactly that many bytes.
    const std::string request = "POST /kvp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    // MSG_NOSIGNAL makes a send on a connection the server already closed fail with an error
    // instead of raising SIGPIPE, which would end the test process. Reading starts only if the
    // whole request went out in one call.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char buffer[65536];
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            // Each poll waits at most 20 ms, so the deadline is checked often. A recv of 0 (the
            // server closed) or an error ends the loop early. Data that arrives is read and thrown
            // away.
            if (poll(&p, 1, 20) > 0 && recv(fd, buffer, sizeof buffer, 0) <= 0)
                break;
        }
    }
    // The socket is closed whether or not the answer was complete, which is the "leaving" the
    // callers count on.
    close(fd);
}

// Reads through every token; hasError is set by malformed XML, so the "garbage" and "html" bodies
// give false.
bool WellFormed(const QByteArray &body)
{
    QXmlStreamReader xml(body);
    while (!xml.atEnd())
        xml.readNext();
    return !xml.hasError();
}

// The usual answers, compared byte for byte to tell a normal reply from a faulty one or a copy of
// it.
const QByteArray Polled = FakeServer::Response(0, "<query_list/>");
const QByteArray LoggedIn = FakeServer::Response(0, "<session_id>S1</session_id>");

} // namespace

class TestFaultControl : public QObject
{
    Q_OBJECT
private:
    // A fresh server is made in init and dropped in cleanup, so a fault set in one test function
    // never reaches the next.
    std::unique_ptr<FakeServer> m_server;

private slots:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        // "poll" decided by a responder, "login" by a scripted answer.
        m_server->SetResponder(QStringLiteral("poll"), [](const FakeServer::Request &) {
            FakeServer::Answer a;
            a.body = Polled;
            return std::optional<FakeServer::Answer>(a);
        });
        FakeServer::Answer login;
        login.body = LoggedIn;
        m_server->Script(QStringLiteral("login"), login);
        // init fails unless Start returns a value above zero.
        QVERIFY(m_server->Start() > 0);
    }
    void cleanup() { m_server.reset(); }

    void modesComeAndGo_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contains");
        QTest::addColumn<bool>("wellFormed");

        // The status column is 0 when Post gets no result, and an empty "contains" skips the body
        // check.
        QTest::newRow("poll garbage") << "poll" << "garbage" << 200 << QByteArray("<kv_response") << false;
        QTest::newRow("poll http500") << "poll" << "http500" << 500 << QByteArray("Internal Server Error") << true;
        QTest::newRow("poll code4") << "poll" << "code4" << 200 << QByteArray("result_code=\"4\"") << true;
        QTest::newRow("login html") << "login" << "html" << 200 << QByteArray("Bad Gateway") << false;
        QTest::newRow("login cut-short") << "login" << "cut-short" << 0 << QByteArray() << false;
    }
    void modesComeAndGo()
    {
        QFETCH(QString, operation);
        QFETCH(QString, mode);
        QFETCH(int, status);
        QFETCH(QByteArray, contains);
        QFETCH(bool, wellFormed);
        // Post takes a C string, so the operation name is converted once here.
        const QByteArray op = operation.toLatin1();
        const QByteArray usual = operation == u"poll" ? Polled : LoggedIn;
        const char *other = operation == u"poll" ? "login" : "poll";
        const QByteArray otherUsual = operation == u"poll" ? LoggedIn : Polled;

        FaultControl control(*m_server);
        // Checking the usual answer first shows the fault comes from the Set, not from the
        // server's setup.
        QCOMPARE(Post(*m_server, op).body, usual);
        QVERIFY(control.Set(operation, mode));
        const Reply faulty = Post(*m_server, op);
        QCOMPARE(faulty.status, status);
        if (!contains.isEmpty())
            QVERIFY2(faulty.body.contains(contains), faulty.body.constData());
        // Well-formedness is checked only for 200 answers, so the column is ignored for the
        // http500 and cut-short rows.
        if (status == 200)
            QCOMPARE(WellFormed(faulty.body), wellFormed);
        // The other operation keeps its usual answer while this one is faulty.
        QCOMPARE(Post(*m_server, other).body, otherUsual);

        // Set again, then back: the usual answer, not a copy of the fault.
        QVERIFY(control.Set(operation, mode));
        // Setting the same mode twice and then "ok" must restore the exact usual bytes.
        QVERIFY(control.Set(operation, QStringLiteral("ok")));
        const Reply back = Post(*m_server, op);
        QCOMPARE(back.status, 200);
        QCOMPARE(back.body, usual);
    }

    void refusedLinesChangeNothing()
    {
        FaultControl control(*m_server);
        // Apply returns the lines it refused. Comments and blank lines are not among them, and
        // spaces around "=" are accepted: "login = http500 " applies, as the 500 below shows.
        const QStringList refused =
            control.Apply("# a comment\n\npoll=nonsense\n=silent\npoll\nlogin=none\nlogin = http500 \n");
        QCOMPARE(refused, QStringList({"poll=nonsense", "=silent", "poll", "login=none"}));
        QCOMPARE(Post(*m_server, "poll").body, Polled);
        QCOMPARE(Post(*m_server, "login").status, 500);
    }

    // A session that expired once: result code 4, then the usual answers.
    void code4Once()
    {
        FaultControl control(*m_server);
        // An empty refused list means every line was applied.
        QVERIFY(control.Apply("poll=code4-once\n").isEmpty());
        // Only the first request after "code4-once" gets result code 4; the next two get Polled.
        QVERIFY(Post(*m_server, "poll").body.contains("result_code=\"4\""));
        QCOMPARE(Post(*m_server, "poll").body, Polled);
        QCOMPARE(Post(*m_server, "poll").body, Polled);
    }

    // A request hung on a silent answer does not hold back the next one once
    // the operation is back to normal.
    void silentThenOk()
    {
        FaultControl control(*m_server);
        QVERIFY(control.Set(QStringLiteral("poll"), QStringLiteral("silent")));
        Reply hung;
        // The hung request runs in its own thread with a 2 s timeout so the main thread can change
        // the mode meanwhile.
        std::thread waiting([&] { hung = Post(*m_server, "poll", 2); });
        // Waiting until the server has seen the request makes the switch to "ok" happen while it
        // hangs.
        QTRY_COMPARE(m_server->RequestsFor(QStringLiteral("poll")).size(), 1);
        QVERIFY(control.Set(QStringLiteral("poll"), QStringLiteral("ok")));
        QCOMPARE(Post(*m_server, "poll").body, Polled);
        waiting.join();
        // Status 0 shows the switch did not answer the hung request; it still timed out.
        QCOMPARE(hung.status, 0);
    }

    // Clients that give up on a hanging answer leave the server free for
    // the next request, however many gave up: with every way of answering,
    // two and a half times as many as the library's pool had threads.
    void answersWhoseClientsLeftHoldNothingBack_data()
    {
        QTest::addColumn<QString>("mode");
        // One row per fault name, plus a "delayed" row with an empty mode that uses a responder
        // holding its answer for 60 s.
        for (const QString &mode : FakeServer::FaultNames())
            QTest::newRow(qPrintable(mode)) << mode;
        QTest::newRow("delayed") << QString();
    }

    void answersWhoseClientsLeftHoldNothingBack()
    {
        QFETCH(QString, mode);
        FaultControl control(*m_server);
        if (mode.isEmpty()) {
            m_server->SetResponder(QStringLiteral("poll"), [](const FakeServer::Request &) {
                FakeServer::Answer late;
                late.body = Polled;
                late.delayMs = 60000;
                return std::optional<FakeServer::Answer>(late);
            });
        } else {
            // The "none" row is run with the mode set to "ok".
            QVERIFY(control.Set(QStringLiteral("poll"), mode == QLatin1String("none") ? QStringLiteral("ok") : mode));
        }
        constexpr int GaveUp = 20;
        std::vector<std::thread> clients;
        for (int i = 0; i < GaveUp; ++i) {
            // Each client asks, reads for 300 ms and closes, leaving its answer unfinished in the
            // slow modes.
            clients.emplace_back([port = m_server->Port()] { AskAndLeave(port, "poll", 300); });
        }
        for (std::thread &c : clients)
            c.join();
        // All 20 requests must be recorded before the timing starts, so the login below really
        // comes after them.
        QTRY_COMPARE(m_server->RequestsFor(QStringLiteral("poll")).size(), GaveUp);
        QElapsedTimer took;
        took.start();
        // Login must answer within 2 s despite the handlers whose clients left.
        QCOMPARE(Post(*m_server, "login", 5).body, LoggedIn);
        QVERIFY2(took.elapsed() < 2000, qPrintable(QString::number(took.elapsed())));
    }

    void followsTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("control"));
        // The file is written under a ".new" name and then renamed into place, so the watcher
        // never reads a half-written file. The old file is removed first because QFile::rename
        // does not replace an existing file.
        const auto write = [&](const QByteArray &text) {
            QFile f(path + QStringLiteral(".new"));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
            f.close();
            QFile::remove(path);
            QVERIFY(QFile::rename(f.fileName(), path));
        };
        FaultControl control(*m_server);
        QStringList applied;
        // The callback receives each line as it is applied, so "applied" grows with every rewrite
        // of the file.
        control.Watch(path, [&](const QString &line) { applied << line; }, 20);

        write("poll=garbage\n");
        QTRY_COMPARE(applied, QStringList({"poll=garbage"}));
        QCOMPARE(Post(*m_server, "poll").body, FaultControl::GarbageBody());

        write("poll=ok\nlogin=http500\n");
        // Lines accumulate: 1 from the first write plus 2 from the second gives 3.
        QTRY_COMPARE(applied.size(), 3);
        QCOMPARE(applied.mid(1), QStringList({"poll=ok", "login=http500"}));
        QCOMPARE(Post(*m_server, "poll").body, Polled);
        QCOMPARE(Post(*m_server, "login").status, 500);

        // A file that goes away names nothing: what was set stays set.
        QFile::remove(path);
        // This gives the watcher time to notice the removal before checking that nothing changed.
        QTest::qWait(100);
        QCOMPARE(applied.size(), 3);
        QCOMPARE(Post(*m_server, "login").status, 500);
    }

    // A server that keeps no requests reads each posted body whole, into a
    // buffer an earlier, larger one left: nothing of that one shows through.
    void unkeptBodiesReadWhole()
    {
        // A separate server is used, so KeepRequests(false) does not affect the shared one.
        FakeServer server;
        server.KeepRequests(false);
        QList<QByteArray> seen;
        server.SetResponder(QStringLiteral("newDeal"), [&seen](const FakeServer::Request &r) {
            // A deep copy: a shared one would keep the buffer from the next body.
            seen << QByteArray(r.body.constData(), r.body.size());
            return std::optional<FakeServer::Answer>();
        });
        QVERIFY(server.Start() > 0);
        QList<std::string> bodies;
        // A 1 MiB body follows a 3 MiB one, so any leftover bytes would show past its end. Each
        // body is filled with a different letter ('a', 'b', 'c', chosen by bodies.size()), so
        // leftovers can't match by chance.
        for (int size : {3 << 20, 1 << 20, 3 << 20}) {
            const std::string body = "<kv_request operation=\"newDeal\"><content>" +
                                     std::string(size_t(size), char('a' + bodies.size())) + "</content></kv_request>";
            httplib::Client client("127.0.0.1", server.Port());
            QVERIFY(client.Post("/kvp", body, "text/xml"));
            bodies << body;
        }
        QCOMPARE(seen.size(), 3);
        for (qsizetype i = 0; i < seen.size(); ++i)
            QVERIFY2(seen[i] == QByteArray::fromStdString(bodies[i]), qPrintable(QString::number(i)));
        // No request is kept, yet RequestCount still counts all 3.
        QVERIFY(server.Requests().isEmpty());
        QCOMPARE(server.RequestCount(), 3);
    }
};

KORVANT_TEST_MAIN(TestFaultControl)
#include "tst_faultcontrol.moc"
