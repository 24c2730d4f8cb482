// Recording of failures and the files a fatal signal leaves behind.

#include "TestEnv.h"

#include "application/CrashHandler.h"

#include <QDateTime>
#include <QDirIterator>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <csignal>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QString OwnDumpFolder()
{
    // This is the folder that InstallCrashHandler("KorvantTest", ...) is expected to report from
    // DumpFolder in the tests below.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/KorvantTest/crash";
}

void RemoveDumpFolder()
{
    QDir(OwnDumpFolder()).removeRecursively();
    // Removes the path itself when the "a link" row of dumpFolderOnlyPrivate left a link there
    // instead of a folder.
    QFile::remove(OwnDumpFolder());  // a link
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    // Returns a marker on failure, so an unreadable file never compares equal to the expected
    // contents.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}
} // namespace

using namespace CrashHandler;

class TestCrashHandler : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test: it uninstalls the handler and deletes the dump folder, so no test
    // inherits a folder or handler from another.
    void cleanup()
    {
        RemoveCrashHandler();
        RemoveDumpFolder();
    }
    void coreDumpsOff();
    void runOfOneCodeRecordedOnce();
    void recentOnlyAfterRecording();
    void names_data();
    void names();
    void signalCodes_data();
    void signalCodes();
    void segfaultLeavesReportAndDump();
    void dumpFolderOnlyPrivate_data();
    void dumpFolderOnlyPrivate();
    void dumpNeverWrittenThroughALink();
};

void TestCrashHandler::coreDumpsOff()
{
    // Cores allowed before, as after "ulimit -c unlimited".
    rlimit before = {};
    QCOMPARE(getrlimit(RLIMIT_CORE, &before), 0);
    // Raising the soft limit to the hard limit mimics "ulimit -c unlimited"; the check below fails
    // if the hard limit is already 0.
    before.rlim_cur = before.rlim_max;
    QCOMPARE(setrlimit(RLIMIT_CORE, &before), 0);
    QVERIFY(before.rlim_cur > 0);
    InstallCrashHandler("KorvantTest", "3.1.52");
    rlimit after = {};
    QCOMPARE(getrlimit(RLIMIT_CORE, &after), 0);
    // Installing the handler must lower both limits to zero; an unprivileged process cannot raise
    // a lowered hard limit again.
    QCOMPARE(after.rlim_cur, rlim_t(0));
    QCOMPARE(after.rlim_max, rlim_t(0));
}

void TestCrashHandler::runOfOneCodeRecordedOnce()
{
    InstallCrashHandler("Korvant", "3.1.52");
    RecordException(AccessViolation, 0x100);
    // A second failure with the same code keeps the first address (0x100) and only counts a
    // repeat.
    RecordException(AccessViolation, 0x200);
    QCOMPARE(LastException().address, uint64_t(0x100));
    QCOMPARE(LastException().repeat, 1u);
    // A different code replaces the record and resets repeat to 0.
    RecordException(IntegerDivideByZero, 0x300);
    QCOMPARE(LastException().code, uint32_t(IntegerDivideByZero));
    QCOMPARE(LastException().repeat, 0u);
    // The expected text shows the address in hex without "0x", after two spaces.
    QCOMPARE(GetExceptionText(), QString("Exception: Integer Divide by Zero \n at address:  300"));
    DisableExceptionRecording();
    // While recording is disabled, the StackOverflow call leaves the earlier record untouched.
    RecordException(StackOverflow, 0x400);
    QCOMPARE(LastException().code, uint32_t(IntegerDivideByZero));
    // Recording is enabled again before the test ends, so later tests can record.
    EnableExceptionRecording();
}

void TestCrashHandler::recentOnlyAfterRecording()
{
    InstallCrashHandler("Korvant", "3.1.52");
    RecordException(Breakpoint, 1);
    QVERIFY(IsRecentException());
    // After 950 ms the same record no longer counts as recent, so the window is shorter than that.
    QTest::qWait(950);
    QVERIFY(!IsRecentException());
}

void TestCrashHandler::names_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("access") << uint(0xC0000005) << "Access Violation"
                            << "The thread attempted to read from or write to a virtual address for which it does not "
                               "have the appropriate access";
    QTest::newRow("c++") << uint(0xE06D7363) << "Microsoft C++ Exception" << "Microsoft C++ Exception";
    // An unknown code is named by its own hex value with "0x" and uppercase digits, and gets a
    // generic description.
    QTest::newRow("unknown") << uint(0x40010005) << "0x40010005" << "Unknown Exception";
}

void TestCrashHandler::names()
{
    QFETCH(uint, code);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QCOMPARE(GetExceptionName(code), name);
    QCOMPARE(GetExceptionDescription(code), description);
}

void TestCrashHandler::signalCodes_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("siCode");
    QTest::addColumn<uint>("code");
    // Each row pairs a signal and its si_code with the code CodeForSignal must return. The two
    // SIGFPE rows differ only in si_code, so the sub-code matters, not just the signal. The
    // SIGSEGV row expects the code that names() labels Access Violation.
    QTest::newRow("segv") << SIGSEGV << int(SEGV_MAPERR) << uint(0xC0000005);
    QTest::newRow("int div") << SIGFPE << int(FPE_INTDIV) << uint(0xC0000094);
    QTest::newRow("float div") << SIGFPE << int(FPE_FLTDIV) << uint(0xC000008E);
    QTest::newRow("ill") << SIGILL << int(ILL_ILLOPC) << uint(0xC000001D);
    QTest::newRow("bus align") << SIGBUS << int(BUS_ADRALN) << uint(0x80000002);
}

void TestCrashHandler::signalCodes()
{
    QFETCH(int, signal);
    QFETCH(int, siCode);
    QFETCH(uint, code);
    QCOMPARE(CodeForSignal(signal, siCode), uint32_t(code));
}

void TestCrashHandler::segfaultLeavesReportAndDump()
{
    const QString folder = TestEnv::NewFolder("crash");
    const QString report = folder + "/error.rpt";
    // A link put where the report is first written is not written through.
    const QString victim = TestEnv::NewFolder("victim") + "/payment.key";
    QFile key(victim);
    QVERIFY(key.open(QIODevice::WriteOnly) && key.write("k1") == 2);
    key.close();
    // A link pointing at the victim file is planted where the report is written first; the checks
    // further down expect the report at its final name, no ".tmp" left, and the victim unchanged.
    QVERIFY(QFile::link(victim, report + ".tmp"));
    // The test framework's own handler would otherwise run after ours in the child.
    std::signal(SIGSEGV, SIG_DFL);
    InstallCrashHandler("KorvantTest", "3.1.52");
    SetReportTemplate(report, "<?xml version=\"1.0\"?>\n<kv_request version=\"2.5\" operation=\"newCrashReport\">",
                      "3.1.52", "PP<1>", "</kv_request>");
    // A real fault, not one a sanitizer would catch first.
    void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    QVERIFY(page != MAP_FAILED);
    // Forking confines the crash to the child, which inherits the installed handler and the report
    // template.
    const pid_t child = fork();
    if (child == 0) {
        *static_cast<volatile int *>(page) = 1;
        // Reached only if the write did not fault; _exit skips the exit handlers copied from the
        // parent.
        _exit(0);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    // The child must die by SIGSEGV rather than exit normally, so the handler does not swallow the
    // signal.
    QCOMPARE(WTERMSIG(status), SIGSEGV);

    QFile f(report);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QXmlStreamReader xml(text);
    QMap<QString, QString> fields;
    while (!xml.atEnd()) {
        // Collects each element's text by name, skipping the root and the exception wrapper;
        // readElementText consumes up to the element's end.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() != u"kv_request" && xml.name() != u"exception")
            fields.insert(xml.name().toString(), xml.readElementText());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString() + "\n" + text));
    // The code is written as eight uppercase hex digits without "0x".
    QCOMPARE(fields.value("code"), QString("C0000005"));
    // The template's passport value contains '<', so it only reads back if the report escaped it;
    // otherwise the XML parse above would have failed.
    QCOMPARE(fields.value("passport_id"), QString("PP<1>"));
    QCOMPARE(fields.value("version"), QString("3.1.52"));
    QVERIFY(fields.value("error_msg").startsWith("unexpected error Access Violation\n"));
    QVERIFY(!fields.value("address").isEmpty());
    QVERIFY(!QFile::exists(report + ".tmp"));
    QVERIFY(!QFileInfo(report).isSymLink());
    QCOMPARE(Read(victim), QByteArray("k1"));

    QStringList dumps;
    // Dump names start with the version, then a date-time field, then the process id and one more
    // field; matching on the child's pid finds only this crash's dump.
    for (QDirIterator it(DumpFolder(), {QString("3.1.52-*-%1-*.dmp").arg(child)}); it.hasNext();)
        dumps << it.next();
    QCOMPARE(dumps.size(), 1);
    QFile dump(dumps.first());
    QVERIFY(dump.open(QIODevice::ReadOnly));
    const QByteArray d = dump.readAll();
    QVERIFY(d.contains("exception code: C0000005"));
    QVERIFY(d.contains("backtrace:"));
    QVERIFY(d.contains("memory map:"));
    // The dump must not be readable by group or others.
    QCOMPARE(dump.permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    dump.remove();
    munmap(page, 4096);
}

KORVANT_TEST_MAIN(TestCrashHandler)
#include "tst_crashhandler.moc"

void TestCrashHandler::dumpFolderOnlyPrivate_data()
{
    // The "before" column is empty (no folder), an octal mode, "another user" or "link"; "note" is
    // the text expected inside DumpFolderNote.
    QTest::addColumn<QString>("before");  // the folder as it is found
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("note");    // what the log is told
    QTest::newRow("none yet") << "" << true << "";
    QTest::newRow("owner only") << "0700" << true << "";
    // The member's own, left open by an older version or a umask: made private again.
    QTest::newRow("open to the group") << "0750" << true << "was open to others (0750): it was made private (0700)";
    QTest::newRow("open to others") << "0701" << true << "was open to others (0701): it was made private (0700)";
    QTest::newRow("open to all") << "0755" << true << "was open to others (0755): it was made private (0700)";
    QTest::newRow("writable by all") << "0777" << true << "was open to others (0777): it was made private (0700)";
    QTest::newRow("another user's") << "another user" << false << "belongs to another user: no crash dump is written";
    QTest::newRow("a link") << "link" << false << "is a link: it is not followed, and no crash dump is written";
}

void TestCrashHandler::dumpFolderOnlyPrivate()
{
    QFETCH(QString, before);
    QFETCH(bool, accepted);
    QFETCH(QString, note);
    const QString folder = OwnDumpFolder();
    const QByteArray path = QFile::encodeName(folder);
    RemoveDumpFolder();
    // Only the folder's last path component varies between rows, so its parent is created first.
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    QString elsewhere;
    if (before == "link") {
        elsewhere = TestEnv::NewFolder("elsewhere");
        // The link's target is made 0755 so the end of the test can show it was never made 0700.
        QCOMPARE(chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
        QVERIFY(QFile::link(elsewhere, folder));
    } else if (!before.isEmpty()) {
        // mkdir's mode is reduced by the umask, so chmod then sets each row's exact mode, such as
        // 0777.
        QCOMPARE(mkdir(path.constData(), 0700), 0);
        if (before == "another user")  // tests run as root
            QCOMPARE(chown(path.constData(), getuid() + 4242, getgid()), 0);
        else
            QCOMPARE(chmod(path.constData(), before.toUInt(nullptr, 8)), 0);
    }
    InstallCrashHandler("KorvantTest", "3.1.52");
    // An accepted folder is reported by DumpFolder; a rejected one gives an empty string.
    QCOMPARE(DumpFolder(), accepted ? folder : QString());
    if (note.isEmpty())
        QCOMPARE(DumpFolderNote(), QString());
    else
        QVERIFY2(DumpFolderNote().startsWith("the crash dump folder " + folder + " ") &&
                     DumpFolderNote().contains(note),
                 qPrintable(DumpFolderNote()));
    // WriteDumpNow returns the dump's path, or an empty string when no dump is written.
    const QString dump = WriteDumpNow();
    QCOMPARE(dump.isEmpty(), !accepted);
    if (accepted) {
        QVERIFY(dump.startsWith(folder + '/'));
        struct stat st = {};
        QCOMPARE(stat(path.constData(), &st), 0);
        // After a dump, the folder is exactly 0700, including the rows that started at 0750 to
        // 0777.
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    }
    if (!elsewhere.isEmpty()) {
        // The link is never followed: what it points at stays as it was.
        struct stat st = {};
        QCOMPARE(stat(QFile::encodeName(elsewhere).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0755));
        // The link's target keeps its 0755 mode and gets no dump file.
        QVERIFY(QDir(elsewhere).isEmpty());
    }
}

// Every name the next dump of this thread can take is a link to a file of
// the member's: the dump is not written, and the file stays as it was.
void TestCrashHandler::dumpNeverWrittenThroughALink()
{
    const QString victim = TestEnv::NewFolder("victim") + "/payment.key";
    QFile key(victim);
    QVERIFY(key.open(QIODevice::WriteOnly) && key.write("k1") == 2);
    key.close();
    InstallCrashHandler("KorvantTest", "3.1.52");
    // The folder is accepted, so only the links below can stop the dump.
    QCOMPARE(DumpFolder(), OwnDumpFolder());
    const QDateTime now = QDateTime::currentDateTime();
    // Names for one second before through three seconds after now cover the clock moving on before
    // WriteDumpNow picks its name.
    for (int s = -1; s <= 3; ++s) {
        // The name is built as version-date-time-pid-tid.dmp, with the thread id taken from the
        // gettid system call.
        const QString name = QString("/3.1.52-%1-%2-%3.dmp")
                                 .arg(now.addSecs(s).toString("yyyyMMdd-HHmmss"))
                                 .arg(getpid())
                                 .arg(long(syscall(SYS_gettid)));
        QVERIFY(QFile::link(victim, DumpFolder() + name));
    }
    // With every candidate name taken by a link, no dump is written and the victim keeps its
    // contents.
    QCOMPARE(WriteDumpNow(), QString());
    QCOMPARE(Read(victim), QByteArray("k1"));
}
