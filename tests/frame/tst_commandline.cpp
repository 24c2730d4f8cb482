/*
 * Starts each of the three programs as a separate process in its own home and working folder, then
 * checks what it printed, its exit code and every path it left behind. Help rows expect exit code
 * 0, a usage text on standard output and nothing written. Refusal rows expect exit code 2, an
 * error naming the offending option or word together with `--help`, empty standard output and
 * nothing written. The last test calls AppCore::CheckCommandLine in-process, and for every Run
 * verdict it also compares the -dbpath that ParseCommandLine keeps.
 */
#include "TestEnv.h"

#include "app/AppCore.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

// The program and both tools, started as a person would from a terminal:
// --help is answered with the usage, and whatever they do not know is refused
// with a clear error, writing nothing anywhere.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void helpIsAnswered_data();
    void helpIsAnswered();
    void unknownIsRefusedWritingNothing_data();
    void unknownIsRefusedWritingNothing();
    void checkReadsAsTheOptionsAreRead_data();
    void checkReadsAsTheOptionsAreRead();
};

namespace {

// The result of one Run; `code` stays -1 when the process timed out or did not exit normally, so a
// comparison with 0 or 2 then fails.
struct Outcome
{
    int code = -1;
    QString out;
    QString err;
    QStringList written;  // every path made under the run's home and working folder
};

// Lists every entry below `folder` recursively, hidden and system entries included but not . and
// .., so a freshly made empty folder gives an empty list.
QStringList Tree(const QString &folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    return paths;
}

// A home, settings, data and cache folders of its own, and an empty working
// folder: whatever the program writes shows there (or under `more`).
Outcome Run(const QString &program, QStringList arguments, const QString &more = {})
{
    const QString root = TestEnv::NewFolder(QStringLiteral("cmdline"));
    const QString home = root + QStringLiteral("/home");
    const QString work = root + QStringLiteral("/work");
    QDir().mkpath(home);
    QDir().mkpath(work);
    // "<more>" stands for a path that the test names but does not create; if it exists after the
    // run, the program made it (see the check after the run).
    for (QString &a : arguments)
        a.replace(QStringLiteral("<more>"), more);
    // HOME and the three XDG folders point into `home`, so settings, data and cache that the
    // program writes land where Tree looks.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    // Offscreen lets the window program start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work);
    p.start(QStringLiteral(KORVANT_BIN_DIR "/") + program, arguments);
    Outcome o;
    // A refusal or the usage comes at once; a program that went on to run is stopped.
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        return o;
    }
    o.code = p.exitCode();
    o.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    o.err = QString::fromLocal8Bit(p.readAllStandardError());
    // Only entries below home and work are listed, not the two folders themselves, which Run
    // created before the start.
    o.written = Tree(home) + Tree(work);
    if (!more.isEmpty() && QFileInfo::exists(more))
        o.written << more;
    // Beside the program: a folder named after an argument (a relative data folder).
    for (const QString &a : arguments) {
        // An argument with no slash, such as a generated word "q7-x", may be read as a relative
        // folder beside the binary; if that path now exists, it counts as written.
        if (!a.isEmpty() && !a.contains(u'/') && QFileInfo::exists(QStringLiteral(KORVANT_BIN_DIR "/") + a))
            o.written << QStringLiteral(KORVANT_BIN_DIR "/") + a;
    }
    return o;
}

const QStringList &Programs()
{
    static const QStringList programs{QStringLiteral("korvant"), QStringLiteral("korvant-seedrun"),
                                      QStringLiteral("korvant-testserver")};
    return programs;
}

// A name no program knows: letters, digits, dashes and dots, never one of the known options.
QString UnknownName()
{
    // These names are compared without dashes, because the callers add "-" or "--" themselves.
    static const QStringList known{"url", "dbpath", "features", "level", "help", "h", "samples", "fixtures", "fault",
                                   "control", "requests", "date", "state", "listen"};
    const char *chars = "abcdefghijklmnopqrstuvwxyz0123456789-._";
    for (;;) {
        // The first character is always a letter, so a name never begins with a dash or a dot.
        // bounded(0, 12) adds 0 to 11 more characters, so a name is 1 to 12 characters long. A
        // draw of "h" or "url" is known and is drawn again.
        QString name(QLatin1Char('a' + char(QRandomGenerator::global()->bounded(26))));
        const int length = QRandomGenerator::global()->bounded(0, 12);
        for (int i = 0; i < length; ++i)
            name += QLatin1Char(chars[QRandomGenerator::global()->bounded(int(qstrlen(chars)))]);
        if (!known.contains(name))
            return name;
    }
}

} // namespace

void TestCommandLine::helpIsAnswered_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    for (const QString &program : Programs()) {
        for (const QString help : {"--help", "-help", "-h"}) {
            QTest::addRow("%s %s", qPrintable(program), qPrintable(help)) << program << QStringList{help};
            // Beside an option that would otherwise write (a folder, a server to start).
            QTest::addRow("%s <folder> %s", qPrintable(program), qPrintable(help))
                << program
                << (program == "korvant" ? QStringList{"-dbpath", "<more>", help}
                                         : program == "korvant-seedrun" ? QStringList{"<more>", help}
                                                                        : QStringList{"--requests", "<more>", help});
        }
    }
}

void TestCommandLine::helpIsAnswered()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    // This path lies under a new folder and is never created, so an empty `written` shows that the
    // program did not create it.
    const QString more = TestEnv::NewFolder(QStringLiteral("more")) + QStringLiteral("/target");
    const Outcome o = Run(program, arguments, more);
    QCOMPARE(o.code, 0);
    QVERIFY2(o.out.startsWith(QStringLiteral("Usage: ")) && o.out.contains(program), qPrintable(o.out));
    QVERIFY2(o.written.isEmpty(), qPrintable(o.written.join(u'\n')));
}

void TestCommandLine::unknownIsRefusedWritingNothing_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");  // what the error names
    for (const QString &program : Programs()) {
        for (int i = 0; i < 4; ++i) {
            const QString name = UnknownName();
            // The dashes alternate with i: rows 0 and 2 get "-", rows 1 and 3 get "--".
            const QString dashes = i % 2 ? "--" : "-";
            QStringList arguments;
            if (program == "korvant")
                arguments = i < 2 ? QStringList{dashes + name} : QStringList{"-dbpath", "<more>", dashes + name, "1"};
            else if (program == "korvant-seedrun")
                arguments = i < 2 ? QStringList{dashes + name, "<more>"} : QStringList{"<more>", dashes + name};
            else
                arguments = i < 2 ? QStringList{dashes + name} : QStringList{"--requests", "<more>", dashes + name};
            QTest::addRow("%s %s", qPrintable(program), qPrintable(arguments.join(u' '))) << program << arguments << name;
        }
        // A word outside any option.
        const QString word = UnknownName();
        QTest::addRow("%s word %s", qPrintable(program), qPrintable(word))
            << program
            << (program == "korvant-seedrun" ? QStringList{"<more>", word}
                                             : program == "korvant" ? QStringList{"-dbpath", "<more>", word}
                                                                    : QStringList{word})
            << word;
    }
    // An option without the value it wants, and no argument where one is wanted.
    QTest::newRow("korvant-testserver --requests") << "korvant-testserver" << QStringList{"--requests"} << "requests";
    // With no arguments, the error must name the DATA_FOLDER argument that is missing.
    QTest::newRow("korvant-seedrun alone") << "korvant-seedrun" << QStringList{} << "DATA_FOLDER";
}

void TestCommandLine::unknownIsRefusedWritingNothing()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const QString more = TestEnv::NewFolder(QStringLiteral("more")) + QStringLiteral("/target");
    const Outcome o = Run(program, arguments, more);
    QCOMPARE(o.code, 2);
    QVERIFY2(o.err.contains(named) && o.err.contains(QStringLiteral("--help")), qPrintable(o.err));
    QVERIFY2(o.out.isEmpty(), qPrintable(o.out));
    QVERIFY2(o.written.isEmpty(), qPrintable(o.written.join(u'\n')));
}

// The check before the start and the options' own reading agree on every
// line: what the check lets run sets exactly the options it names.
void TestCommandLine::checkReadsAsTheOptionsAreRead_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("verdict");
    using C = AppCore::CommandLineCheck;
    QTest::newRow("none") << QStringList{} << int(C::Run);
    QTest::newRow("all four") << QStringList{"-url", "http://h/x", "-dbpath", "d", "-features", "payment", "-level", "5"}
                              << int(C::Run);
    // A known name at the end with no value is still let through by the check.
    QTest::newRow("a name at the end without value") << QStringList{"-level", "5", "-url"} << int(C::Run);
    QTest::newRow("dash inside a value") << QStringList{"-dbpath", "my-data"} << int(C::Run);
    QTest::newRow("help among others") << QStringList{"-url", "u", "--help"} << int(C::Help);
    // Help wins even after an unknown option that would otherwise be refused.
    QTest::newRow("help after an unknown") << QStringList{"-zz", "1", "--help"} << int(C::Help);
    QTest::newRow("question mark") << QStringList{"-?"} << int(C::Help);
    // korvant's own names are accepted only with one dash, so "--url" is refused.
    QTest::newRow("two dashes of a known name") << QStringList{"--url", "u"} << int(C::Refuse);
    QTest::newRow("a value with a blank") << QStringList{"-dbpath", "my data"} << int(C::Refuse);
    QTest::newRow("unknown between known") << QStringList{"-url", "u", "-foo", "bar", "-level", "4"} << int(C::Refuse);
    for (int i = 0; i < 8; ++i) {
        const QString name = UnknownName();
        QTest::addRow("generated -%s", qPrintable(name)) << QStringList{"-level", "4", "-" + name, "v"} << int(C::Refuse);
    }
}

void TestCommandLine::checkReadsAsTheOptionsAreRead()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, verdict);
    // "korvant" takes the place of argv[0], so an indexOf of -dbpath that is above 0 means it was
    // found. For "all four", at = 3, and the expected path is "d".
    arguments.prepend(QStringLiteral("korvant"));
    const AppCore::CommandLineCheck check = AppCore::CheckCommandLine(arguments);
    QCOMPARE(int(check.verdict), verdict);
    // A Refuse verdict must carry an error and a Run verdict must not; the error of a Help verdict
    // is not checked.
    if (verdict != int(AppCore::CommandLineCheck::Help))
        QCOMPARE(check.error.isEmpty(), verdict == int(AppCore::CommandLineCheck::Run));
    if (verdict != int(AppCore::CommandLineCheck::Run))
        return;
    AppCore app;
    app.ParseCommandLine(arguments);
    const int at = arguments.indexOf(QStringLiteral("-dbpath"));
    // If -dbpath is missing, indexOf gives -1 and the expected value is empty. If -dbpath is the
    // last argument, value(at + 1) is out of range and also gives an empty string.
    QCOMPARE(app.DbPathOption(), at > 0 ? arguments.value(at + 1) : QString());
}

KORVANT_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
