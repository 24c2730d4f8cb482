// The crash report file and its sending; the single-instance guard.

#include "FakeServer.h"
#include "SecretShapes.h"
#include "TestApp.h"
#include "TestEnv.h"

#include "application/CrashHandler.h"
#include "application/CrashHooks.h"
#include "app/CMailMsg.h"
#include "application/CrashReport.h"
#include "application/SingleInstance.h"
#include "app/XSettings.h"
#include "net/XRequest.h"

#include <QDir>
#include <QLocalServer>
#include <QLockFile>
#include <QRegularExpression>
#include <QSignalSpy>

class TestCrashReport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup()
    {
        // Forgetting the last exception as well keeps a failure recorded in one test out of the
        // next test's reports.
        CrashHandler::RemoveCrashHandler();
        CrashHandler::ForgetLastException();
    }
    void unrecordedReportSavedAndSentAtNextStart();
    void pendingReportHeldBack();
    void reportWithLineBreaksReadWhole();
    void sendFailureKeepsFile();
    void boxAfterFailureFilesReport();
    void boxKeepsPendingReport();
    void boxTextMaskedInReport();
    void noSecretShapeInAReport();
    void unhandledWithoutFailure();
    void unhandledAfterFailureMailsDump();
    void boxShownWhileFilingFilesNothing();
    void secondInstanceAsksFirstToShow();
    void staleSocketDoesNotBlock();
    void dataFolderHasOneClient();

private:
    // The server outlives each test; init starts it and clears its requests, so RequestsFor counts
    // only the current test's requests.
    FakeServer m_server;
};

void TestCrashReport::init()
{
    m_server.Start();
    m_server.ClearRequests();
}

void TestCrashReport::unrecordedReportSavedAndSentAtNextStart()
{
    // The command line points the app's requests at the fake server.
    TestApp t({.commandLine = "-url " + m_server.Url()});
    theSettings().init();
    t.App().GetSession().SetPassportId("P-77");
    CrashHandler::InstallCrashHandler("Korvant", "3.1.52");
    {
        CrashReport r;
        // SendSaved returns false when no report file is pending.
        QVERIFY(!r.SendSaved());  // nothing pending
        QVERIFY(r.Fill(true));
        // The characters <&> must be escaped in the file and come back unchanged at the server.
        r.SetErrorMessage("boom <&>");
        QVERIFY(r.Save());
        QVERIFY(!CrashHandler::IsInstalled());  // failures after the first report are not recorded
    }
    QVERIFY(QFile::exists(CrashReport::GetErrorReportPath()));
    CrashReport next;
    // A new instance sends the file another instance saved, then deletes it.
    QVERIFY(next.SendSaved());
    QVERIFY(!QFile::exists(CrashReport::GetErrorReportPath()));
    const auto sent = m_server.RequestsFor("newCrashReport");
    QCOMPARE(sent.size(), 1);
    const XmlDoc doc = XmlDoc::Parse(sent[0].body);
    const XmlNode e = doc.Root().Select("exception");
    QStringList names;
    for (const XmlNode &c : e.Children())
        names << c.Name();
    // The exception element's children must appear in exactly this order.
    QCOMPARE(names, QStringList({"code", "address", "time", "version", "passport_id", "error_msg"}));
    // With no failure recorded, the code is "0U".
    QCOMPARE(e.ChildText("code"), QString("0U"));
    QCOMPARE(e.ChildText("passport_id"), QString("P-77"));
    QCOMPARE(e.ChildText("error_msg"), QString("boom <&>"));
}

void TestCrashReport::pendingReportHeldBack()
{
    TestApp t({.commandLine = "-url " + m_server.Url()});
    theSettings().init();
    CrashHandler::InstallCrashHandler("Korvant", "3.1.52");
    CrashHandler::RecordException(CrashHandler::AccessViolation, 0xABC);
    {
        CrashReport first;
        first.Fill(false);
        first.SetErrorMessage("first");
        QVERIFY(first.Save());
    }
    // The scripted response makes sending fail, so the first report stays pending.
    m_server.Script("newCrashReport", {FakeServer::Response(7, {}, "down"), 200, 0, false, false, "text/xml"});
    CrashReport second;
    second.Fill(false);
    second.SetErrorMessage("second");
    QVERIFY(!second.SendSaved());
    // Saving while a report is pending keeps the pending one: the load below finds "first", not
    // "second".
    QVERIFY(second.Save());
    CrashReport check;
    QVERIFY(check.LoadSaved());
    QCOMPARE(check.ErrorMessage(), QString("first"));
    QCOMPARE(check.Code(), QString("C0000005"));
    // The first report was filled before any passport id was set, so it holds "_UNDEF_".
    QCOMPARE(check.PassportId(), QString("_UNDEF_"));
}

void TestCrashReport::reportWithLineBreaksReadWhole()
{
    TestApp t({.commandLine = "-url " + m_server.Url()});
    CrashReport r;
    r.Fill(true);
    // The LF and CRLF breaks must survive, so loading does not stop at the first line or drop the
    // '\r'.
    r.SetErrorMessage("unexpected error Access Violation\nline two\r\n");
    QVERIFY(r.Save());
    CrashReport back;
    QVERIFY(back.LoadSaved());
    QCOMPARE(back.ErrorMessage(), QString("unexpected error Access Violation\nline two\r\n"));
    // The report file must not be readable by group or others.
    QCOMPARE(QFileInfo(CrashReport::GetErrorReportPath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

void TestCrashReport::sendFailureKeepsFile()
{
    // Nothing listens on port 1 on loopback, so sending fails; the shortened timeouts keep the
    // failure quick.
    TestApp t({.commandLine = "-url http://127.0.0.1:1/kvp"});
    XRequest::SetDefaultTimeouts(2000, 3000);
    CrashReport r;
    r.Fill(true);
    QVERIFY(r.Save());
    CrashReport again;
    QVERIFY(!again.SendSaved());
    QVERIFY(QFile::exists(CrashReport::GetErrorReportPath()));
    // A damaged file is not a report.
    QFile f(CrashReport::GetErrorReportPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file ends partway through the XML; a report that does not parse is not loaded.
    f.write("<kv_request><exception><code>");
    f.close();
    QVERIFY(!again.LoadSaved());
}

void TestCrashReport::boxAfterFailureFilesReport()
{
    TestApp t({.commandLine = "-url http://127.0.0.1:1/kvp"});
    XRequest::SetDefaultTimeouts(2000, 3000);
    CrashHooks hooks;
    // The real hooks replace TestApp's own, and are put back before the test ends.
    t.App().SetCrashHooks(&hooks);
    CrashHandler::InstallCrashHandler("Korvant", "3.1.52");
    // An error box with no recorded failure files nothing.
    t.App().ShowMessageBox("quiet", "Error", MsgBox::IconError);
    QVERIFY(!QFile::exists(CrashReport::GetErrorReportPath()));
    CrashHandler::RecordException(CrashHandler::IntegerDivideByZero, 0x42);
    // After a recorded failure, the next error box files a report with that code, the address in
    // hex without "0x", and the box's text, and the box is still shown once; sending fails, so the
    // file stays for LoadSaved.
    t.App().ShowMessageBox("Division failed", "Error", MsgBox::IconError);
    CrashReport saved;
    QVERIFY(saved.LoadSaved());
    QCOMPARE(saved.Code(), QString("C0000094"));
    QCOMPARE(saved.Address(), QString("42"));
    QCOMPARE(saved.ErrorMessage(), QString("Division failed"));
    QCOMPARE(t.dialogs.log.Count("MessageBox|Division failed"), 1);
    t.App().SetCrashHooks(&t.crash);
}

void TestCrashReport::boxKeepsPendingReport()
{
    TestApp t({.commandLine = "-url " + m_server.Url()});
    m_server.Script("newCrashReport", {FakeServer::Response(7, {}, "down"), 200, 0, false, false, "text/xml"});
    {
        CrashReport first;
        first.Fill(true);
        first.SetErrorMessage("first");
        QVERIFY(first.Save());
    }
    CrashHooks hooks;
    t.App().SetCrashHooks(&hooks);
    CrashHandler::InstallCrashHandler("Korvant", "3.1.52");
    CrashHandler::RecordException(CrashHandler::IntegerDivideByZero, 0x42);
    t.App().ShowMessageBox("Division failed", "Error", MsgBox::IconError);
    // The error box first retries the pending report once; it fails again, and the new failure
    // does not replace the pending file.
    QCOMPARE(m_server.RequestsFor("newCrashReport").size(), 1);  // the pending one was tried
    CrashReport saved;
    QVERIFY(saved.LoadSaved());
    QCOMPARE(saved.ErrorMessage(), QString("first"));
    t.App().SetCrashHooks(&t.crash);
    // The member server keeps scripts across tests, so a succeeding response is restored here.
    m_server.Script("newCrashReport", {FakeServer::Response(0), 200, 0, false, false, "text/xml"});
}

// A box may quote what a member typed or a server sent: the report kept in
// the file and the one sent hold it masked, an older file's text too.
// The report's text is kept in a file and sent: no secret in any of the
// shapes a box's text may quote stays in either.
void TestCrashReport::noSecretShapeInAReport()
{
    TestApp t({.commandLine = "-url " + m_server.Url()});
    QStringList leaks;
    // Every sample value of every shape is embedded in a message, saved, and the raw file is
    // checked; leaks are collected so one run lists all of them.
    for (const SecretShapes::Shape &shape : SecretShapes::All()) {
        for (const QString &value : SecretShapes::Values(shape.kind)) {
            CrashReport r;
            r.Fill(true);
            r.SetErrorMessage("Cannot send: " + SecretShapes::Expand(shape, value));
            QVERIFY(r.Save());
            QFile file(CrashReport::GetErrorReportPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString kept = QString::fromUtf8(file.readAll());
            // The prefix must survive, so masking removes the secret rather than dropping the
            // whole message.
            QVERIFY(kept.contains("Cannot send: "));
            const QString leak = SecretShapes::Leaked(kept, shape.kind, value);
            if (!leak.isEmpty())
                leaks << QString("%1 [%2]: \"%3\"").arg(QLatin1String(shape.name), value, leak);
        }
    }
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
}

void TestCrashReport::boxTextMaskedInReport()
{
    const QString text = "Use 4000 0566 5566 5556 11/31 123 &lt;password&gt;hunter2&lt;/password&gt;";
    // The first three digit groups become ****, the last group and the text after it stay, and the
    // password element's content becomes *****.
    const QString masked = "Use **** **** **** 5556 11/31 123 &lt;password&gt;*****&lt;/password&gt;";
    {
        TestApp t({.commandLine = "-url http://127.0.0.1:1/kvp"});
        XRequest::SetDefaultTimeouts(2000, 3000);
        CrashHooks hooks;
        t.App().SetCrashHooks(&hooks);
        CrashHandler::InstallCrashHandler("Korvant", "3.1.52");
        CrashHandler::RecordException(CrashHandler::IntegerDivideByZero, 0x42);
        t.App().ShowMessageBox(text, "Error", MsgBox::IconError);
        t.App().SetCrashHooks(&t.crash);
        QFile file(CrashReport::GetErrorReportPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Neither secret may appear in the raw file bytes.
        QVERIFY2(!bytes.contains("4000 0566") && !bytes.contains("hunter2"), bytes.constData());
        CrashReport saved;
        QVERIFY(saved.LoadSaved());
        QCOMPARE(saved.ErrorMessage(), masked);
    }
    TestApp t({.commandLine = "-url " + m_server.Url()});
    CrashReport old;
    old.Fill(true);
    QByteArray clear = old.DocumentText();
    // Fill(true) with no message leaves an empty error_msg element; it is replaced by hand with an
    // unmasked number.
    clear.replace("<error_msg/>", "<error_msg>card 4012-8888-8888-1881-123</error_msg>");
    QFile file(CrashReport::GetErrorReportPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(clear);
    file.close();
    CrashReport next;
    QVERIFY(next.SendSaved());
    const auto sent = m_server.RequestsFor("newCrashReport");
    QCOMPARE(sent.size(), 1);
    // Sending masks the hand-written file too: the dashes stay and only the last groups remain.
    QVERIFY2(sent[0].body.contains("<error_msg>card ****-****-****-1881-123</error_msg>"), sent[0].body.constData());
}

void TestCrashReport::unhandledWithoutFailure()
{
    TestApp t({.commandLine = "-url " + m_server.Url()});
    m_server.Script("newCrashReport", {FakeServer::Response(7, {}, "down"), 200, 0, false, false, "text/xml"});
    CrashHooks hooks;
    t.App().SetCrashHooks(&hooks);
    // With no recorded failure, exactly one generic error box is shown, and a report with code
    // "0U" is saved; the scripted failure keeps the file.
    hooks.OnUnhandledError();
    QCOMPARE(t.dialogs.log.Calls(),
             QStringList({QString("MessageBox|Unhandled error occured|error|%1").arg(MsgBox::IconError)}));
    CrashReport saved;
    QVERIFY(saved.LoadSaved());
    QCOMPARE(saved.Code(), QString("0U"));
    t.App().SetCrashHooks(&t.crash);
    m_server.Script("newCrashReport", {FakeServer::Response(0), 200, 0, false, false, "text/xml"});
}

void TestCrashReport::unhandledAfterFailureMailsDump()
{
    TestApp t({.commandLine = "-url " + m_server.Url()});
    const QString folder = TestEnv::NewFolder("mail");
    const QString script = folder + "/fake-xdg-email";
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The script writes each argument it receives on its own line into "args", standing in for the
    // mail program.
    f.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/args'\n").arg(folder).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    CMailMsg::SetProgram(script);
    CrashHooks hooks;
    t.App().SetCrashHooks(&hooks);
    CrashHandler::InstallCrashHandler("KorvantMailTest", "3.1.52");
    CrashHandler::RecordException(CrashHandler::AccessViolation, 0x10);
    // Two Yes answers: one to the question about generating a report, one to the box that follows.
    t.dialogs.QueueAnswer(MsgBox::IdYes);
    t.dialogs.QueueAnswer(MsgBox::IdYes);
    hooks.OnUnhandledError();
    const QStringList calls = t.dialogs.log.Calls();
    const QStringList boxes = calls.filter(QRegularExpression("^MessageBox"));
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes[0].startsWith("MessageBox|Access Violation\n"));
    QVERIFY(boxes[0].contains("Would you like to generate an exception report?"));
    QVERIFY(boxes[1].contains("Exception report dump successfuly saved to file"));
    QVERIFY(calls.contains("Progress.SetStatus|Saving dump data..."));
    // QTRY waits, because the mail program may finish after OnUnhandledError returns.
    QTRY_VERIFY(QFile::exists(folder + "/args"));
    QFile argsFile(folder + "/args");
    QVERIFY(argsFile.open(QIODevice::ReadOnly));
    const QString args = QString::fromUtf8(argsFile.readAll());
    QVERIFY(args.contains("Exception report created by Korvant"));
    // The arguments passed to the mail program contain no carriage returns.
    QVERIFY(!args.contains('\r'));
    QVERIFY(args.contains("crash-reports@korvant.example"));
    QStringList zips = QDir(CrashHandler::DumpFolder()).entryList({"3.1.52-*.zip"});
    QCOMPARE(zips.size(), 1);  // kept for the mail program
    // The dump was packed into a zip that stays for the mail program; no .dmp file is left.
    QCOMPARE(QDir(CrashHandler::DumpFolder()).entryList({"3.1.52-*.dmp"}).size(), 0);
    CrashHooks::RemoveStaleArchives();
    // RemoveStaleArchives deletes the zips left for the mail program.
    QCOMPARE(QDir(CrashHandler::DumpFolder()).entryList({"*.zip"}).size(), 0);
    CMailMsg::SetProgram(QString());
    t.App().SetCrashHooks(&t.crash);
}

// A box shown while a report is being filed (its questions, a box of another
// part of the program) does not file again from inside the filing.
void TestCrashReport::boxShownWhileFilingFilesNothing()
{
    TestApp t({.commandLine = "-url " + m_server.Url()});
    CrashHooks hooks;
    t.App().SetCrashHooks(&hooks);
    CrashHandler::InstallCrashHandler("Korvant", "3.1.52");
    CrashHandler::RecordException(CrashHandler::IntegerDivideByZero, 0x42);
    int boxes = 0;
    // Only the first box opens another one; the counter keeps the callback from opening boxes
    // endlessly.
    t.dialogs.onMessageBox = [&](const QString &) {
        if (boxes++ == 0)
            t.App().ShowMessageBox("shown meanwhile", "Error", MsgBox::IconError);
    };
    hooks.OnUnhandledError();
    t.dialogs.onMessageBox = {};
    QCOMPARE(t.dialogs.log.Count("MessageBox|shown meanwhile"), 1);
    // The box opened during filing is shown once, and no report is sent from inside the filing.
    QCOMPARE(m_server.RequestsFor("newCrashReport").size(), 0);
    CrashReport saved;
    QVERIFY(saved.LoadSaved());
    QVERIFY(saved.ErrorMessage().startsWith("unexpected error"));
    t.App().SetCrashHooks(&t.crash);
}

void TestCrashReport::secondInstanceAsksFirstToShow()
{
    // The process id in the name keeps test runs on the same machine apart.
    const QString name = "korvant-test-" + QString::number(QCoreApplication::applicationPid());
    SingleInstance first(name);
    QVERIFY(first.Acquire());
    QSignalSpy shown(&first, &SingleInstance::ShowRequested);
    bool secondAcquired = true;
    // The second start runs where the first can answer (its own thread).
    std::thread second([&] {
        SingleInstance other(name);
        secondAcquired = other.Acquire();
    });
    QTRY_COMPARE(shown.count(), 1);
    second.join();
    // The second instance is refused, and the first emits ShowRequested once.
    QVERIFY(!secondAcquired);
}

void TestCrashReport::staleSocketDoesNotBlock()
{
    const QString name = "korvant-stale-" + QString::number(QCoreApplication::applicationPid());
    {
        // A listener that goes away without cleaning up leaves its socket file.
        QLocalServer crashed;
        crashed.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(crashed.listen(name));
        const QString path = crashed.fullServerName();
        // Closing the server removes its socket file, so a regular file is created at that path to
        // stand in for the leftover.
        crashed.close();
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance s(name);
    // Acquire still succeeds despite the file left at the socket's path.
    QVERIFY(s.Acquire());
}

// One client per data folder: a second start on it raises the first, a
// folder locked by a client that does not answer is refused, another folder runs.
void TestCrashReport::dataFolderHasOneClient()
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("lock"));
    DataFolderLock first(folder + "/data");
    QCOMPARE(first.Acquire(), DataFolderLock::Result::Acquired);
    QSignalSpy shown(&first, &DataFolderLock::ShowRequested);
    DataFolderLock::Result second = DataFolderLock::Result::Acquired;
    // The trailing slash must still name the same folder as the first lock.
    std::thread other([&] { second = DataFolderLock(folder + "/data/").Acquire(); });
    QTRY_COMPARE(shown.count(), 1);
    other.join();
    // The second start is answered by raising the first, which emits ShowRequested.
    QCOMPARE(second, DataFolderLock::Result::Raised);
    // A different folder locks independently.
    QCOMPARE(DataFolderLock(folder + "/other").Acquire(), DataFolderLock::Result::Acquired);

    QDir().mkpath(folder + "/silent");
    QLockFile silent(folder + "/silent/" + DataFolderLock::LockFileName);
    // A QLockFile held with no client behind it to answer makes the folder count as in use.
    QVERIFY(silent.tryLock(0));
    QCOMPARE(DataFolderLock(folder + "/silent").Acquire(), DataFolderLock::Result::InUse);
    silent.unlock();

    // A lock file a crashed run left, whatever it holds, stops nobody; once
    // the owner ends, the next start owns the folder.
    QDir().mkpath(folder + "/left");
    QFile left(folder + "/left/" + DataFolderLock::LockFileName);
    QVERIFY(left.open(QIODevice::WriteOnly));
    // The lock file is left with arbitrary contents and is not held by any lock.
    left.write("4194303\nkorvant\nelsewhere\n");
    left.close();
    {
        DataFolderLock owner(folder + "/left");
        QCOMPARE(owner.Acquire(), DataFolderLock::Result::Acquired);
    }
    // The owner's lock is released when it is destroyed, so the next start acquires the folder.
    QCOMPARE(DataFolderLock(folder + "/left").Acquire(), DataFolderLock::Result::Acquired);
}

KORVANT_TEST_MAIN(TestCrashReport)
#include "tst_crashreport.moc"
