// Start-up time: from process start to the main window's first expose, warm
// cache, against the fake marketplace server; beside a bare program that shows
// an empty QMainWindow and loads the same libraries (startup_bare: the same
// process start), and beside one that loads Qt Widgets only, timed alike in
// the same run, in turns. Then from process start to the panes ready (the web
// engine up, Home's page loaded and a frame of it drawn), beside a bare
// QMainWindow whose web view shows one local page, Home's own HTML as the
// program drew it. And the window's thread's longest stall from the first
// expose to the panes ready (the program's stall probe), beside the same bare
// web window built as the program builds its own: the view made in a 0 ms
// timer after the first expose, on an off-the-record profile with a memory
// cache. Median of the runs.
//
//   startup [runs]   (default 5; run under xvfb-run or with QT_QPA_PLATFORM set)

#include "FakeServer.h"
#include "SampleAnswers.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <time.h>

namespace {

// The shortest stall the program's probe keeps here (a tick is 10 ms).
constexpr int StallRecordMs = 15;

qint64 NowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The child of the bare run with Qt Widgets only: an empty main window, its
// first expose written.
int BareChild(int argc, char *argv[], const QString &probe)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1000, 680);
    struct Filter : QObject
    {
        QString file;
        QMainWindow *window = nullptr;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Expose && watched == static_cast<QObject *>(window->windowHandle())) {
                QFile out(file);
                if (out.open(QIODevice::WriteOnly))
                    out.write(QByteArray::number(NowNs()));
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
            return false;
        }
    } filter;
    filter.file = probe;
    filter.window = &window;
    app.installEventFilter(&filter);
    window.show();
    return app.exec();
}

// Milliseconds from the start of the process to each time it reported (the
// files named), -1 for one not reported.
QList<double> TimeRun(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                      const QStringList &probes)
{
    for (const QString &probe : probes)
        QFile::remove(probe);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    const qint64 start = NowNs();
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    QList<double> times;
    for (const QString &probe : probes) {
        QFile in(probe);
        times << (in.open(QIODevice::ReadOnly) ? double(in.readAll().toLongLong() - start) / 1e6 : -1);
    }
    return times;
}

qint64 ReadNumber(const QString &file)
{
    QFile in(file);
    bool ok = false;
    const qint64 v = in.open(QIODevice::ReadOnly) ? in.readAll().trimmed().toLongLong(&ok) : -1;
    return ok ? v : -1;
}

// The longest stall the program's probe kept whose end lies after the first
// expose and not after the panes were ready; the probe keeps only stalls of
// StallRecordMs or more, so a shorter worst reads as that.
double ClientStallAfterExpose(const QString &stallLog, const QString &expose, const QString &panes)
{
    const qint64 from = ReadNumber(expose), to = ReadNumber(panes);
    QFile in(stallLog);
    if (from < 0 || to < 0 || !in.open(QIODevice::ReadOnly))
        return -1;
    double worst = StallRecordMs;
    for (const QByteArray &line : in.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 4 || f[0] != "stall")
            continue;
        const qint64 endMs = f[1].toLongLong(), gap = f[2].toLongLong();
        if (endMs * 1000000 > from && endMs * 1000000 <= to + 20000000)
            worst = std::max(worst, double(gap));
    }
    return worst;
}

double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--bare")
        return BareChild(argc, argv, QString::fromLocal8Bit(argv[2]));

    TestEnv::PrepareProcess();
    if (!qEnvironmentVariableIsSet("KORVANT_SOURCE_DIR"))
        qputenv("KORVANT_SOURCE_DIR", KORVANT_SOURCE_DIR);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    const QString bin = QCoreApplication::applicationDirPath();

    FakeServer server;
    if (server.Start() <= 0)
        return 1;
    SampleAnswers::ScriptAll(server);
    server.Script("poll", {FakeServer::Response(0)});

    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString probe = dir.filePath("expose");
    const QString panesProbe = dir.filePath("panes");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    // The program's own keyring switch: where a session bus autolaunches, a
    // keyring would otherwise ask for a new keyring's password and wait.
    env.insert("KORVANT_KEYRING", "off");
    if (!env.contains("QT_QPA_PLATFORM") && !env.contains("DISPLAY"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess seed;
    seed.setProcessEnvironment(env);
    seed.start(bin + "/korvant-seedrun", {data});
    if (!seed.waitForFinished(30000) || seed.exitCode() != 0) {
        std::fprintf(stderr, "startup: cannot prepare the run folder\n");
        return 1;
    }
    const QString stallLog = dir.filePath("stalls");
    const QString bareStall = dir.filePath("bare-stall");
    QProcessEnvironment clientEnv = env;
    clientEnv.insert("KORVANT_EXPOSE_PROBE", probe);
    clientEnv.insert("KORVANT_PANES_PROBE", panesProbe);
    clientEnv.insert("KORVANT_STALL_LOG", stallLog);
    clientEnv.insert("KORVANT_STALL_RECORD_MS", QString::number(StallRecordMs));
    const QStringList clientArgs{"-dbpath", data, "-url", server.Url()};

    struct Program
    {
        QString path;
        QStringList args;
        QProcessEnvironment env;
        QStringList probes;
        QList<QList<double>> times;  // a list per probe
    };
    Program client{bin + "/korvant", clientArgs, clientEnv, {probe, panesProbe}, {{}, {}}};
    Program bare{bin + "/startup_bare", {probe}, env, {probe}, {{}}};
    Program widgets{QCoreApplication::applicationFilePath(), {"--bare", probe}, env, {probe}, {{}}};
    // The program's own Home, written by its first run.
    Program web{bin + "/startup_web", {probe, panesProbe + ".html"}, env, {probe}, {{}}};
    // The web window built as korvant builds its own, its stall after the
    // first expose written beside.
    Program webStall{bin + "/startup_webstall", {bareStall, panesProbe + ".html"}, env, {}, {}};
    QList<Program *> order{&client, &bare, &widgets, &web, &webStall};
    QList<double> clientStalls, bareStalls;
    // One run of each warms the caches; then each in turn, the order reversed
    // every other round.
    for (Program *p : order)
        TimeRun(p->path, p->args, p->env, p->probes);
    for (int i = 0; i < runs; ++i) {
        for (Program *p : order) {
            QFile::remove(stallLog);
            QFile::remove(bareStall);
            const QList<double> t = TimeRun(p->path, p->args, p->env, p->probes);
            for (qsizetype k = 0; k < t.size(); ++k)
                p->times[k] << t[k];
            if (p == &client)
                clientStalls << ClientStallAfterExpose(stallLog, probe, panesProbe);
            if (p == &webStall)
                bareStalls << double(ReadNumber(bareStall));
        }
        std::reverse(order.begin(), order.end());
    }
    const double c = Median(client.times[0]), b = Median(bare.times[0]), w = Median(widgets.times[0]);
    const double panes = Median(client.times[1]), page = Median(web.times[0]);
    if (c <= 0 || b <= 0 || w <= 0 || panes <= 0 || page <= 0) {
        std::fprintf(stderr, "startup: a run did not report its first expose or its panes ready (medians %.1f %.1f %.1f %.1f "
                             "%.1f ms)\n", c, b, w, panes, page);
        return 1;
    }
    std::printf("start to first expose, median of %d: korvant %.1f ms, bare QMainWindow with korvant's libraries "
                "%.1f ms (%.2fx), bare QMainWindow with Qt Widgets only %.1f ms (%.2fx)\n",
                runs, c, b, c / b, w, c / w);
    std::printf("start to panes ready (Home loaded and drawn), median of %d: korvant %.1f ms, bare QMainWindow with "
                "a web view showing Home's page from a local file %.1f ms (%.2fx)\n",
                runs, panes, page, panes / page);
    const double ratio = c / b;
    // The goal's baseline is the window that loads korvant's own libraries:
    // the same process start, so what is measured is the program's own work
    // up to its first window. Qt Widgets alone is shown beside it, not judged:
    // loading the libraries is most of the gap, and no code of ours shortens it.
    std::printf("goal startup first expose against a bare window loading korvant's libraries: %.2fx (target 2x): %s\n",
                ratio, ratio <= 2.0 ? "met" : "missed");
    std::printf("startup first expose against a bare window of Qt Widgets only (shown, not a goal): %.2fx\n", c / w);
    std::printf("goal startup panes ready against a bare web view showing one local page: %.2fx (target 1.5x): %s\n",
                panes / page, panes / page <= 1.5 ? "met" : "missed");
    // The window's thread's longest stall between the first expose and the
    // panes ready: most of it is the web engine's first start, which a bare
    // window built the same way has too.
    const double cs = Median(clientStalls), bs = Median(bareStalls);
    if (cs <= 0 || bs <= 0) {
        std::fprintf(stderr, "startup: a run did not report its stall (medians %.1f %.1f ms)\n", cs, bs);
        return 1;
    }
    std::printf("longest stall after the first expose, median of %d: korvant %.0f ms, bare web window built the "
                "same way (view made after the first expose, off-the-record profile) %.0f ms\n", runs, cs, bs);
    std::printf("goal startup stall after the first expose against the bare web window built the same way: %.2fx "
                "(target 1.25x): %s\n", cs / std::max(bs, double(StallRecordMs)),
                cs / std::max(bs, double(StallRecordMs)) <= 1.25 ? "met" : "missed");
    return 0;
}
