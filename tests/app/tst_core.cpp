// The application core's services: log, command line, folders, globals,
// the UI dispatcher and the fake server harness.

#include "TestApp.h"
#include "TestEnv.h"
#include "FakeServer.h"

#include "app/AppCore.h"
#include "app/Globals.h"
#include "app/LogLimit.h"
#include "app/XSettings.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <atomic>
#include <mutex>
#include <thread>

// Each private slot is a QtTest case; a slot ending in _data fills the row table that its namesake
// without the suffix reads through QFETCH, once per row.
class TestCore : public QObject
{
    Q_OBJECT
private slots:
    void logLevelFilter_data();
    void logLevelFilter();
    void logLineFormat();
    void logThreadsWriteWholeLines();
    void logFailurePromptsOnce();
    void logKeepsOnePreviousFile();

    void commandLine_data();
    void commandLine();

    void dataFolder_data();
    void dataFolder();
    void startupShortcut();

    void globalsOrder();
    void globalsWorkersEndBeforeAnyIsFreed_data();
    void globalsWorkersEndBeforeAnyIsFreed();
    void dispatcherRunsOnMainThread();
    void dispatcherShutdownReturnsCancel();
    void messageBoxFilesCrashReportWhenRecent();
    void boxesInTheTraceOnly();

    void fakeServerRecordsExchange();
};

// An entry is expected exactly when its level is not above the set level: with level 3, entries at
// 3 or 0 are written and one at 4 is not; with level 0, only level-0 entries pass.
void TestCore::logLevelFilter_data()
{
    QTest::addColumn<int>("logLevel");
    QTest::addColumn<int>("entryLevel");
    QTest::addColumn<bool>("written");
    QTest::newRow("3 vs 3") << 3 << 3 << true;
    QTest::newRow("3 vs 4") << 3 << 4 << false;
    QTest::newRow("3 vs 0") << 3 << 0 << true;
    QTest::newRow("0 vs 0") << 0 << 0 << true;
    QTest::newRow("0 vs 3") << 0 << 3 << false;
    QTest::newRow("5 vs 5") << 5 << 5 << true;
}

void TestCore::logLevelFilter()
{
    QFETCH(int, logLevel);
    QFETCH(int, entryLevel);
    QFETCH(bool, written);
    // A fresh TestApp per row, so the log holds only this row's entry.
    TestApp t;
    t.App().SetLogLevel(logLevel);
    t.App().WriteLog("hello", "ctx", entryLevel);
    // The context is written ahead of the message with one blank between them, hence the match on
    // "ctx hello".
    QCOMPARE(t.LogText().contains("ctx hello"), written);
}

void TestCore::logLineFormat()
{
    TestApp t;
    t.App().WriteLog("Open database: [OK]", "", 3);
    t.App().WriteLog("InitInstance", "SetRegistryKey", 3);
    // SkipEmptyParts drops the empty piece after the final newline, so two writes give exactly two
    // lines.
    const QStringList lines = t.LogText().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Every line starts with "** ", a date and a time, each followed by one blank.
    static const QRegularExpression stamp("^\\*\\* \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");
    QVERIFY(stamp.match(lines[0]).hasMatch());
    // With an empty context, the blank before it and the blank after it meet, giving two blanks
    // after the time; every line ends with a blank before its newline.
    QVERIFY2(lines[0].contains(QRegularExpression(":\\d\\d  Open database: \\[OK\\] $")), qPrintable(lines[0]));
    QVERIFY(lines[1].endsWith(" SetRegistryKey InitInstance "));
    // Worked case: stamp "T", an empty context and message "m" give "** T  m \n", where the
    // doubled blank marks the empty context.
    QCOMPARE(AppCore::FormatLogLine("T", "", "m"), QString("** T  m \n"));
}

void TestCore::logThreadsWriteWholeLines()
{
    TestApp t;
    // Eight threads write 200 lines each, and every message carries 40 x's, so a line cut into by
    // another thread's write would no longer match.
    constexpr int threads = 8, perThread = 200;
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        // i is captured by value so each thread keeps its own number; t is shared by reference and
        // outlives the threads because they are joined below.
        workers.emplace_back([&t, i] {
            for (int n = 0; n < perThread; ++n)
                t.App().WriteLog(QStringLiteral("line %1 of thread %2 %3").arg(n).arg(i).arg(QString(40, 'x')),
                                 QStringLiteral("T%1").arg(i), 3);
        });
    }
    for (auto &w : workers)
        w.join();
    const QStringList lines = t.LogText().split('\n', Qt::SkipEmptyParts);
    // 1600 lines in all: a lost write, or two writes merged onto one line, would change the count.
    QCOMPARE(lines.size(), threads * perThread);
    static const QRegularExpression whole(
        "^\\*\\* \\S+ \\S+ T(\\d) line \\d+ of thread (\\d) x{40} $");
    for (const QString &l : lines) {
        const auto m = whole.match(l);
        // captured(1) is the thread number in the context and captured(2) the one inside the
        // message, so a line assembled from two threads' pieces fails even when its shape is
        // right.
        QVERIFY2(m.hasMatch() && m.captured(1) == m.captured(2), qPrintable(l));
    }
}

// The log stays within twice its limit however long the program runs;
// the newest lines are always in the current file.
void TestCore::logKeepsOnePreviousFile()
{
    TestApp t;
    // The limit is set on LogLimit itself rather than on this TestApp, which is why it is restored
    // to the default at the end.
    LogLimit::Set(4096);
    const QString path = t.App().GetDataFolder() + "kvc.log";
    // Each line is about 80 bytes, so 500 lines come to roughly ten times the limit and force
    // several rollovers.
    for (int n = 0; n < 500; ++n)
        t.App().WriteLog(QStringLiteral("line %1 %2").arg(n).arg(QString(40, 'x')), "ctx", 3);
    // The 100 bytes of slack cover the one line that takes the file past the limit before it rolls
    // over.
    QVERIFY(QFileInfo(path).size() <= 4096 + 100);
    const QString previous = LogLimit::PreviousPath(path);
    // The previous file is larger than the limit, so a rollover happens only after a write has
    // taken the file past it.
    QVERIFY(QFileInfo(previous).size() > 4096);
    QVERIFY(QFileInfo(previous).size() <= 4096 + 100);
    // Only the current file and one previous file match the pattern, however many rollovers took
    // place.
    QCOMPARE(QDir(t.App().GetDataFolder()).entryList({"kvc.log*"}, QDir::Files).size(), 2);
    t.App().WriteLog("the last one", "ctx", 3);
    // Right after many rollovers, the newest write still ends the current file.
    QVERIFY(t.LogText().endsWith("ctx the last one \n"));
    LogLimit::Set(LogLimit::DefaultBytes);
}

void TestCore::logFailurePromptsOnce()
{
    TestApp t;
    // A folder where the log file should be makes every write fail.
    QVERIFY(QDir().mkpath(t.DataFolder() + "kvc.log"));
    t.App().WriteLog("one", "", 3);
    t.App().WriteLog("two", "", 3);
    // Two failed writes give one call of each: the failure is reported on the first write and not
    // again.
    QCOMPARE(t.crash.log.Count("OnUnhandledError"), 1);
    QCOMPARE(t.crash.log.Count("DisableExceptionRecording"), 1);
}

void TestCore::commandLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("dbpath");
    QTest::addColumn<QString>("features");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("override");
    QTest::addColumn<QString>("flags");  // payment, ext_profile, marketplaces

    // The rows show the parser's rules. The default level is 3. An option at the end with no value
    // is ignored, and runs of blanks separate tokens. A level that is not a number gives 0, while
    // a negative one is kept. A dash inside a value does not start an option, and an unknown name
    // is skipped together with its value. Only -url, -dbpath and -features set the override flag;
    // -level alone does not.
    QTest::newRow("empty") << "   " << "" << "" << "" << 3 << false << "000";
    QTest::newRow("url") << "-url http://h/x" << "http://h/x" << "" << "" << 3 << true << "000";
    QTest::newRow("url no value at end") << "-url" << "" << "" << "" << 3 << false << "000";
    QTest::newRow("blanks between") << "-url    http://h  -level 5" << "http://h" << "" << "" << 5 << true << "000";
    QTest::newRow("features") << "-features payment,marketplaces" << "" << "" << "payment,marketplaces" << 3 << true
                              << "101";
    QTest::newRow("level only") << "-level 5" << "" << "" << "" << 5 << false << "000";
    QTest::newRow("level not a number") << "-level x5" << "" << "" << "" << 0 << false << "000";
    QTest::newRow("level negative") << "-level -2" << "" << "" << "" << -2 << false << "000";
    QTest::newRow("dash inside value") << "-dbpath my-data" << "" << "my-data" << "" << 3 << true << "000";
    QTest::newRow("unknown name") << "-foo bar -url u" << "u" << "" << "" << 3 << true << "000";
    QTest::newRow("ext_profile") << "-features ext_profile" << "" << "" << "ext_profile" << 3 << true << "010";
}

void TestCore::commandLine()
{
    QFETCH(QString, line);
    QFETCH(QString, url);
    QFETCH(QString, dbpath);
    QFETCH(QString, features);
    QFETCH(int, level);
    QFETCH(bool, override);
    QFETCH(QString, flags);
    AppCore app;
    app.ParseCommandLine(line);
    QCOMPARE(app.ServerUrlOption(), url);
    QCOMPARE(app.DbPathOption(), dbpath);
    QCOMPARE(app.Features(), features);
    QCOMPARE(app.LogLevel(), level);
    QCOMPARE(app.OverrideFlag(), override);
    // The three feature values are joined as digits in column order, so "-features
    // payment,marketplaces" must give "101".
    QCOMPARE(QString("%1%2%3").arg(app.PaymentFeature()).arg(app.ExtProfileFeature()).arg(app.MarketplacesFeature()),
             flags);
}

void TestCore::dataFolder_data()
{
    QTest::addColumn<QString>("dbpath");
    QTest::addColumn<QString>("expected");  // "<program>" and "<tmp>" are replaced
    // Without -dbpath the folder is under $HOME/.local/share. An absolute path is used as given, a
    // relative one is placed under the module folder, and every result ends with one slash.
    QTest::newRow("default") << "" << "<home>/.local/share/Korvant/data/";
    QTest::newRow("absolute") << "<tmp>/abs" << "<tmp>/abs/";
    QTest::newRow("relative") << "mydata" << "<program>mydata/";
    QTest::newRow("drive forward slash") << "D:/x" << "D:/x/";  // taken as it stands
}

void TestCore::dataFolder()
{
    QFETCH(QString, dbpath);
    QFETCH(QString, expected);
    // A fresh folder per row, with a program folder inside it that serves as the module folder, so
    // a relative -dbpath resolves beneath it.
    const QString tmp = TestEnv::NewFolder("df");
    const QString program = tmp + "/program/";
    QDir().mkpath(program);
    AppCore app;
    app.SetModuleFolder(program);
    // An empty dbpath passes no option at all, which leaves the default folder in place.
    if (!dbpath.isEmpty())
        app.ParseCommandLine("-dbpath " + QString(dbpath).replace("<tmp>", tmp));
    expected.replace("<tmp>", tmp).replace("<program>", program).replace("<home>", qEnvironmentVariable("HOME"));
    const QString folder = app.GetDataFolder();
    QCOMPARE(folder, expected);
    if (dbpath.startsWith("D:"))
        return;  // no such drive here
    // GetDataFolder creates the folder, and creates it without read rights for group or others and
    // without write rights for others.
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

void TestCore::startupShortcut()
{
    TestApp t;
    // The shortcut path is taken under XDG_CONFIG_HOME.
    const QString path = AppCore::StartupShortcutPath();
    QVERIFY(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    QVERIFY(t.App().CreateStartupShortcut());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The file is a desktop entry whose Exec line quotes the program's path, so a path containing
    // blanks still runs.
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("Exec=\"" + t.App().GetModuleFilePath() + "\""));
    QVERIFY(t.App().DeleteStartupShortcut());
    QVERIFY(!QFile::exists(path));
    // A second delete finds nothing to remove and returns false.
    QVERIFY(!t.App().DeleteStartupShortcut());
}

namespace {
// Names of destroyed Tracked objects, in the order their destructors ran.
QStringList g_destroyed;
struct Tracked : GlobalObject
{
    explicit Tracked(QString n) : name(std::move(n)) {}
    ~Tracked() override { g_destroyed.append(name); }
    QString name;
};
} // namespace

void TestCore::globalsOrder()
{
    // Teardown first empties any slots that earlier tests filled, so only the objects installed
    // below are counted.
    Globals::Teardown();
    g_destroyed.clear();
    Globals::Install(GlobalSlot::App, std::make_unique<Tracked>("app"));
    Globals::Install(GlobalSlot::Settings, std::make_unique<Tracked>("settings"));
    Globals::Install(GlobalSlot::Database, std::make_unique<Tracked>("db"));
    // The fourth install is refused with std::logic_error, and theApp() also throws while the App
    // slot holds a Tracked.
    QVERIFY_THROWS_EXCEPTION(std::logic_error,
                             Globals::Install(GlobalSlot::Meta, std::make_unique<Tracked>("meta")));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, theApp());
    g_destroyed.clear();  // the refused object went at once
    Globals::Teardown();
    // Teardown frees objects in the reverse of install order: db, then settings, then app.
    QCOMPARE(g_destroyed, QStringList({"db", "settings", "app"}));
}

namespace {
// Events from the worker threads and the main thread; they are appended only through NoteTeardown,
// whose lock keeps two threads from appending at once.
QStringList g_teardown;
std::mutex g_teardownMutex;
void NoteTeardown(const QString &event)
{
    std::lock_guard lock(g_teardownMutex);
    g_teardown.append(event);
}

// A global with a thread that uses other globals until it is stopped; it
// stops it when told to end its workers, and at the latest when it goes.
class WithWorker : public GlobalObject
{
public:
    WithWorker()
    {
        // The worker polls the flag every millisecond and records its end just before the thread
        // function returns.
        m_thread = std::thread([this] {
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            NoteTeardown("worker ended");
        });
    }
    ~WithWorker() override
    {
        // Stop runs before the note, so "worker ended" is recorded ahead of "owner freed".
        Stop();
        NoteTeardown("owner freed");
    }
    void EndWorkers() override { Stop(); }

private:
    void Stop()
    {
        m_stop = true;
        // After the first join the thread is no longer joinable, so EndWorkers followed by the
        // destructor stops and joins only once.
        if (m_thread.joinable())
            m_thread.join();
    }
    // Atomic because the worker reads it while another thread sets it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class Used : public GlobalObject
{
public:
    // Recorded so the test can tell when the used global was freed relative to the worker's end.
    ~Used() override { NoteTeardown("used freed"); }
};
} // namespace

// Whichever slot holds a worker's owner and whichever the global it uses
// (the auto-reply uses the tasks' dispatcher and the style sheets, which
// come after the poller), teardown frees neither before the worker ended.
void TestCore::globalsWorkersEndBeforeAnyIsFreed_data()
{
    QTest::addColumn<int>("owner");
    QTest::addColumn<int>("used");
    // One row per ordered pair of distinct slots, so n slots give n*(n-1) rows, covering every
    // position of owner and used global.
    const int count = int(GlobalSlot::Count);
    for (int owner = 0; owner < count; ++owner)
        for (int used = 0; used < count; ++used)
            if (used != owner)
                QTest::addRow("worker of slot %d uses slot %d", owner, used) << owner << used;
}

void TestCore::globalsWorkersEndBeforeAnyIsFreed()
{
    QFETCH(int, owner);
    QFETCH(int, used);
    Globals::Teardown();
    g_teardown.clear();
    // Only the owner and used slots are filled; every other slot stays empty for the teardown.
    for (int slot = 0; slot < int(GlobalSlot::Count); ++slot) {
        if (slot == owner)
            Globals::Install(GlobalSlot(slot), std::make_unique<WithWorker>());
        else if (slot == used)
            Globals::Install(GlobalSlot(slot), std::make_unique<Used>());
    }
    Globals::Teardown();
    // Exactly three events are expected: the worker's end and the two frees.
    QCOMPARE(g_teardown.size(), 3);
    // Because the worker's end comes first, Teardown ended it before freeing either object,
    // whichever slot it frees first.
    QCOMPARE(g_teardown.first(), QString("worker ended"));
}

void TestCore::dispatcherRunsOnMainThread()
{
    TestApp t;
    // The fake dialog answers the next box with Yes.
    t.dialogs.QueueAnswer(MsgBox::IdYes);
    QThread *mainThread = QThread::currentThread();
    std::atomic<bool> answer{false};
    std::atomic<bool> done{false};
    QThread *ranOn = nullptr;
    // The worker's calls are carried to the main thread, which runs them only while it processes
    // events; QTRY_VERIFY processes events as it polls, so it both lets the calls run and waits
    // for them.
    std::thread worker([&] {
        answer = t.App().AskYesNo("Sure?", "Q");
        // The second argument is the value the call returns if it is not run.
        ranOn = t.App().Dispatcher().Call<QThread *>([] { return QThread::currentThread(); }, nullptr);
        done = true;
    });
    QTRY_VERIFY(done.load());
    // Joining before reading ranOn makes the worker's write to it visible here.
    worker.join();
    QVERIFY(answer.load());
    QCOMPARE(ranOn, mainThread);
    // The dialog log records message, caption and style flags; a yes/no question uses the question
    // icon with the yes/no buttons.
    QCOMPARE(t.dialogs.log.Calls().first(), QString("MessageBox|Sure?|Q|%1").arg(MsgBox::IconQuestion | MsgBox::YesNo));
}

void TestCore::dispatcherShutdownReturnsCancel()
{
    TestApp t;
    std::atomic<int> answer{0};
    std::thread worker([&] {
        // Nobody pumps events: the call waits until shutdown.
        answer = t.App().ShowMessageBox("x", "y", MsgBox::Ok);
    });
    // Gives the worker time to queue its box before the shutdown.
    QThread::msleep(50);
    t.App().Dispatcher().Shutdown();
    worker.join();
    QCOMPARE(answer.load(), int(MsgBox::IdCancel));
    // The box was never shown: the shutdown answered the waiting worker without running the call.
    QCOMPARE(t.dialogs.log.Count("MessageBox"), 0);
    // After shutdown, calls from workers return the cancel answer at once.
    std::thread late([&] { answer = t.App().AskYesNo("late", "q") ? 1 : 2; });
    late.join();
    // 2 means AskYesNo returned false, which is the cancel answer.
    QCOMPARE(answer.load(), 2);
}

void TestCore::messageBoxFilesCrashReportWhenRecent()
{
    TestApp t;
    // With no recent crash, an error box files no report.
    t.App().ShowMessageBox("first", "Error", MsgBox::IconError);
    QCOMPARE(t.crash.log.Count("FileReport"), 0);
    t.crash.recent = true;
    t.App().ShowMessageBox("second", "Error", MsgBox::IconError);
    // Once a recent crash is flagged, an error box files a report that carries the box's text.
    QCOMPARE(t.crash.log.Calls(), QStringList({"FileReport|second"}));
}

// What a box told the member is in the level-5 trace, and only there.
void TestCore::boxesInTheTraceOnly()
{
    TestApp t;
    // At level 4 the box's text stays out of the log.
    t.App().SetLogLevel(4);
    t.App().ShowMessageBox("quiet", "Error", MsgBox::IconError);
    QVERIFY(!t.LogText().contains("quiet"));
    t.App().SetLogLevel(5);
    t.App().ShowMessageBox("Your message was not sent.", "Cannot send the message", MsgBox::IconError);
    t.App().ShowMessageDlg2("Cannot retrieve main info", "The server did not answer in time.", nullptr, 0, 0);
    t.App().AskYesNo("Delete it?", "Korvant");
    const QString log = t.LogText();
    // Each box is logged as "Box", its caption, a colon and its text; for ShowMessageDlg2 the
    // first argument is taken as the caption, and for AskYesNo the second.
    QVERIFY2(log.contains(" Box Cannot send the message: Your message was not sent. \n"), qPrintable(log));
    QVERIFY(log.contains(" Box Cannot retrieve main info: The server did not answer in time. \n"));
    QVERIFY(log.contains(" Box Korvant: Delete it? \n"));
}

void TestCore::fakeServerRecordsExchange()
{
    FakeServer server;
    server.Start();
    // The server answers the operation "ping" with the scripted response.
    server.Script("ping", {FakeServer::Response(0, "<pong/>"), 200, 0, false, false, "text/xml"});
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(server.Url()));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "text/kvp");
    req.setRawHeader("USER-CLIENT", "test");
    // The operation the server records is the one named in the request body's operation attribute.
    const QByteArray body = "<kv_request operation=\"ping\" version=\"2.5\"/>";
    QNetworkReply *reply = nam.post(req, body);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The local loop blocks the test until the reply finishes, while still handling events.
    loop.exec();
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QVERIFY(reply->readAll().contains("<pong/>"));
    reply->deleteLater();
    const auto requests = server.Requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].operation, QString("ping"));
    QCOMPARE(requests[0].body, body);
    // Header names are recorded in lower case, whatever case the client sent.
    QCOMPARE(requests[0].headers.value("content-type"), QString("text/kvp"));
    QCOMPARE(requests[0].headers.value("user-client"), QString("test"));
}

KORVANT_TEST_MAIN(TestCore)
#include "tst_core.moc"
