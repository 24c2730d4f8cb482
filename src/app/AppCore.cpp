/*
 * AppCore is the process-wide core. It reads the command line into a server address, a data path,
 * feature switches and a log level. It writes log lines into the data folder, with secrets masked,
 * and rolls the log file over at a size limit. It passes message boxes and file dialogs to the
 * main thread through its dispatcher. It resolves the program's folders and writes or removes an
 * autostart desktop entry. The data folder is cached under m_folderMutex and recomputed after a
 * new -dbpath. Log writes hold m_logLock while they look up the data folder, so that lock is
 * always taken before the folder mutex.
 */
#include "AppCore.h"

#include "SecretText.h"
#include "LogLimit.h"
#include "ThreadWait.h"

#include "Constants.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Leading signed decimal number of a text, 0 when there is none.
int LeadingInt(const QString &text)
{
    // Digits are added with the value capped at 2147483648, so "-2147483648" gives INT_MIN and
    // "99999999999" saturates to INT_MAX; "-12abc" gives -12, and an empty or non-numeric text
    // gives 0.
    qint64 value = 0;
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // Only ASCII digits count: isDigit also accepts other scripts' digits, and subtracting u'0'
    // from those would give wrong values.
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        value = -value;
    return static_cast<int>(qBound<qint64>(qint64(INT_MIN), value, qint64(INT_MAX)));
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

AppCore &theApp()
{
    return Globals::Require<AppCore>(GlobalSlot::App, "theApp");
}

AppCore *theAppIfAny()
{
    return Globals::As<AppCore>(GlobalSlot::App);
}

AppCore::AppCore() = default;

AppCore::~AppCore()
{
    m_dispatcher.Shutdown();
}

// --- command line ------------------------------------------------------------

void AppCore::ParseCommandLine(const QStringList &arguments)
{
    // Argument 0 (the program) is dropped and the rest are joined with blanks, so an argument that
    // itself holds a blank splits into two words.
    m_rawArguments = arguments.mid(1);
    ParseCommandLine(m_rawArguments.join(u' '));
}

namespace {

// The one reading of the command line, for the check before the start and
// for the options themselves: a "-" outside a name or value starts a name, a
// blank ends it and starts its value, the next blank ends the value. `pair`
// gets each name with its value (an empty value for a name at the end),
// `stray` each word outside a name or value.
void ScanCommandLine(const QString &commandLine, const std::function<void(const QString &, const QString &)> &pair,
                     const std::function<void(const QString &)> &stray)
{
    const QString line = commandLine.trimmed();
    bool inName = false;
    bool inValue = false;
    bool inStray = false;
    QString name;
    QString value;
    QString word;

    // Hands over the finished name and value and clears them, so the next "-" starts a fresh pair.
    const auto apply = [&] {
        pair(name, value);
        inName = inValue = false;
        name.clear();
        value.clear();
    };
    const auto endStray = [&] {
        if (inStray)
            stray(word);
        inStray = false;
        word.clear();
    };

    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        const bool last = i == line.size() - 1;
        // Once a stray word has started, a "-" inside it stays part of the word: "a-b" is one
        // stray word.
        if (inStray) {
            if (IsBlank(c))
                endStray();
            else
                word += c;
        } else if (c == u'-' && !inName && !inValue) {
            inName = true;
            name.clear();
            value.clear();
        } else if (IsBlank(c)) {
            if (inName) {
                inName = false;
                inValue = true;
                // Extra blanks after a name are skipped. Without this, the second blank would
                // close the value while it is still empty.
                while (i + 1 < line.size() && IsBlank(line[i + 1]))
                    ++i;
            } else if (inValue) {
                apply();
            }
        } else if (inName) {
            name += c;
        } else if (inValue) {
            value += c;
            // A value that reaches the end of the line is handed over here, so the check after the
            // loop only sees names still open.
            if (last)
                apply();
        } else {
            inStray = true;
            word = c;
        }
    }
    endStray();
    // A name at the end of the line, with no value.
    if (inName || inValue)
        pair(name, QString());
}

// These four are the names the check accepts, and they match the branches ParseCommandLine
// handles.
const QStringList &OptionNames()
{
    static const QStringList names{QStringLiteral("url"), QStringLiteral("dbpath"), QStringLiteral("features"),
                                   QStringLiteral("level")};
    return names;
}

bool AsksForHelp(const QString &name)
{
    // "--help" scans as the name "-help", because the second "-" falls inside the name.
    return name == u"help" || name == u"-help" || name == u"h" || name == u"?";
}

} // namespace

AppCore::CommandLineCheck AppCore::CheckCommandLine(const QStringList &arguments)
{
    // Only the first error is kept. A help request wins over any error, so "-h -bogus" still gives
    // Help.
    CommandLineCheck check;
    bool help = false;
    ScanCommandLine(
        arguments.mid(1).join(u' '),
        [&](const QString &name, const QString &) {
            if (AsksForHelp(name))
                help = true;
            else if (!OptionNames().contains(name) && check.error.isEmpty())
                check.error = QStringLiteral("unknown option \"-%1\"").arg(name);
        },
        [&](const QString &word) {
            if (check.error.isEmpty())
                check.error = QStringLiteral("unexpected argument \"%1\" (values cannot contain blanks)").arg(word);
        });
    check.verdict = help ? CommandLineCheck::Help
                         : (check.error.isEmpty() ? CommandLineCheck::Run : CommandLineCheck::Refuse);
    return check;
}

QString AppCore::CommandLineUsage(const QString &program)
{
    return QStringLiteral("Usage: %1 [-url ADDRESS] [-dbpath FOLDER] [-features WORDS] [-level N]\n"
                          "\n"
                          "  -url ADDRESS     the marketplace server to work with\n"
                          "  -dbpath FOLDER   the data folder (one running copy of the program for each)\n"
                          "  -features WORDS  features to switch on: payment, ext_profile, marketplaces\n"
                          "  -level N         the log's level (5: every step)\n"
                          "  -h, --help       this text\n"
                          "\n"
                          "Values cannot contain blanks. Qt's own options (-platform, -style, ...) are taken too.\n")
        .arg(program);
}

void AppCore::ParseCommandLine(const QString &commandLine)
{
    ScanCommandLine(
        commandLine,
        [this](const QString &name, const QString &value) {
            // A name at the end with no value is ignored; so is one the check refused.
            if (value.isEmpty())
                return;
            if (name == u"url") {
                m_serverUrl = value;
            } else if (name == u"dbpath") {
                // A new data path drops the cached folder, so the next GetDataFolder resolves it
                // again.
                m_dbPath = value;
                QMutexLocker lock(&m_folderMutex);
                m_dataFolder.clear();
            } else if (name == u"features") {
                // Features are matched as substrings of the raw text, and each match only switches
                // a flag on; nothing here switches one off.
                m_features = value;
                if (value.contains(u"payment"))
                    m_payment = true;
                if (value.contains(u"ext_profile"))
                    m_extProfile = true;
                if (value.contains(u"marketplaces"))
                    m_marketplaces = true;
            } else if (name == u"level") {
                // The level is atomic because every log writer reads it from other threads.
                m_logLevel.store(LeadingInt(value));
            }
        },
        [](const QString &) {});

    // Once set, the override flag stays true across later parses.
    if (!m_override)
        m_override = !m_serverUrl.isEmpty() || !m_dbPath.isEmpty() || !m_features.isEmpty();
}

// --- log ---------------------------------------------------------------------

QString AppCore::FormatLogLine(const QString &timeStamp, const QString &context, const QString &message)
{
    // Example: ("2024-01-01 10:00:00", "Box", "hi") gives "** 2024-01-01 10:00:00 Box hi \n".
    return QStringLiteral("** %1 %2 %3 \n").arg(timeStamp, context, message);
}

namespace {
// An atomic, so the limit can be changed while other threads write.
std::atomic<qint64> g_logLimit{LogLimit::DefaultBytes};
} // namespace

void LogLimit::Set(qint64 bytes)
{
    g_logLimit.store(bytes);
}

qint64 LogLimit::Get()
{
    return g_logLimit.load();
}

bool AppCore::AppendLine(const QString &path, const QString &line)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = line.toUtf8();
    const bool ok = file.write(bytes) == bytes.size();
    // The size is read after the write, so it includes the new line. A limit of 0 or less turns
    // rollover off.
    const qint64 size = file.size();
    file.close();
    const qint64 limit = LogLimit::Get();
    if (ok && limit > 0 && size > limit) {
        // Under the log lock: no line goes to a file being renamed.
        const QString previous = LogLimit::PreviousPath(path);
        // The older copy is removed first, so each log keeps at most one previous file beside it.
        QFile::remove(previous);
        QFile::rename(path, previous);
    }
    // Reports failure for a short write or an error recorded on the file.
    return ok && file.error() == QFileDevice::NoError;
}

void AppCore::WriteLog(const QString &message, const QString &context, int level)
{
    WriteLogTo(QString::fromLatin1(Korvant::LogFileName), message, context, level);
}

void AppCore::WriteLogTo(const QString &fileName, const QString &message, const QString &context, int level)
{
    if (level > m_logLevel.load())
        return;
    // Whatever a line quotes (a server's text, a box), no card or password in clear.
    WriteLine(fileName, SecretText::MaskText(message), context, level);
}

void AppCore::WriteChosenLog(const QString &message, const QString &context, int level)
{
    if (level > m_logLevel.load())
        return;
    WriteLine(QString::fromLatin1(Korvant::LogFileName), message, context, level);
}

void AppCore::WriteLine(const QString &fileName, const QString &masked, const QString &context, int level)
{
    bool failed = false;
    {
        std::lock_guard lock(m_logLock);
        // The level is checked again under the lock, in case it was lowered while this thread
        // waited.
        if (level > m_logLevel.load())
            return;
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The line goes into the data folder. Resolving that folder takes m_folderMutex inside the
        // log lock.
        failed = !AppendLine(GetDataFolder() + fileName, FormatLogLine(stamp, context, masked));
    }
    // The member is told outside the lock, once per run: a box must never
    // wait while every other thread's log line waits behind it.
    if (failed && !m_logFailureShown.exchange(true)) {
        if (m_crash)
            m_crash->DisableExceptionRecording();
        ShowDebugMessage(QStringLiteral("Writting log file error"), QStringLiteral("Error"), level);
        OnUnhandledError();
    }
}

// --- message boxes -------------------------------------------------------------

template<class R>
R AppCore::OnMainThread(std::function<R()> fn, R cancelAnswer)
{
    // The member's time on a box is not the command's waiting, nor that of
    // a wait the box is served within: held where the box runs.
    return m_dispatcher.Call<R>(
        [fn = std::move(fn)] {
            // The pause lives inside the function run by the dispatcher, so it covers only the
            // time the box is open.
            const CommandBoundPause pause;
            return fn();
        },
        cancelAnswer);
}

void AppCore::TraceBox(const QString &title, const QString &text)
{
    WriteLog(title + QStringLiteral(": ") + text, QStringLiteral("Box"), 5);
}

int AppCore::ShowMessageBox(const QString &text, const QString &caption, unsigned flags)
{
    // A recent exception is reported with the box's text before anything else happens, even when
    // no dialogs are set.
    if (m_crash && m_crash->IsRecentException())
        m_crash->FileReportFromMessageBox(text);
    // m_dialogs is read once and its pointer is captured by value, so the box uses the dialogs
    // present when the call began.
    IDialogs *dialogs = m_dialogs;
    if (!dialogs) {
        // With no dialogs the text goes to the log at level 3, and the call returns as if
        // cancelled.
        WriteLog(text, caption, 3);
        return MsgBox::IdCancel;
    }
    TraceBox(caption, text);
    return OnMainThread<int>([=] { return dialogs->MessageBox(text, caption, flags); }, MsgBox::IdCancel);
}

void AppCore::ShowDebugMessage(const QString &text, const QString &caption, int level)
{
    // A debug box appears only when its level is strictly below the current log level: at log
    // level 5, level 5 is skipped and level 4 is shown.
    if (level >= m_logLevel.load())
        return;
    if (IDialogs *dialogs = m_dialogs)
        OnMainThread<int>([=] { return dialogs->MessageBox(text, caption, MsgBox::Ok); }, MsgBox::IdCancel);
}

bool AppCore::AskYesNo(const QString &text, const QString &caption, unsigned flags)
{
    IDialogs *dialogs = m_dialogs;
    if (!dialogs)
        return false;
    TraceBox(caption, text);
    // The low four bits of the flags are replaced by YesNo and the other bits are kept. A closed
    // box answers IdNo, so the result is false.
    const unsigned yesNo = (flags & ~0xFu) | MsgBox::YesNo;
    return OnMainThread<int>([=] { return dialogs->MessageBox(text, caption, yesNo); },
                             MsgBox::IdNo) == MsgBox::IdYes;
}

int AppCore::ShowMessageDlg(const QString &text, const QString &detail, int *flag, int mode, int icon)
{
    IDialogs *dialogs = m_dialogs;
    if (!dialogs)
        return MsgBox::IdCancel;
    TraceBox(text, detail);
    return OnMainThread<int>([=] { return dialogs->MessageDlg(text, detail, flag, mode, icon); }, MsgBox::IdCancel);
}

int AppCore::ShowMessageDlg2(const QString &text, const QString &detail, int *flag, int mode, int icon)
{
    IDialogs *dialogs = m_dialogs;
    if (!dialogs)
        return 2;
    TraceBox(text, detail);
    // Closing the box counts as "Ignore" (2).
    return OnMainThread<int>([=] { return dialogs->MessageDlg2(text, detail, flag, mode, icon); }, 2);
}

int AppCore::ShowLinkMessageDlg(const LinkBoxRequest &request)
{
    IDialogs *dialogs = m_dialogs;
    if (!dialogs)
        return 0;
    TraceBox(QString(), request.text);
    return OnMainThread<int>([=] { return dialogs->LinkMessageDlg(request); }, 0);
}

int AppCore::ShowSubscribeMsgDlg(const QString &notice, bool disableBuyPasses)
{
    // Without an answer the member stays a visitor (2), never subscribes.
    IDialogs *dialogs = m_dialogs;
    if (!dialogs)
        return 2;
    TraceBox(QString(), notice);
    return OnMainThread<int>([=] { return dialogs->SubscribeMsgDlg(notice, disableBuyPasses); }, 2);
}

QString AppCore::AskOpenFileName(const QString &title, const QString &filter, const QString &file,
                                 FileFolders::Kind kind)
{
    IDialogs *dialogs = m_dialogs;
    if (!dialogs)
        return {};
    const QString start = FileFolders::StartPath(kind, file);
    const QString chosen =
        OnMainThread<QString>([=] { return dialogs->GetOpenFileName(title, filter, start); }, QString());
    // The chosen name is passed to Remember even when the dialog returned an empty one.
    FileFolders::Remember(kind, chosen);
    return chosen;
}

QString AppCore::AskSaveFileName(const QString &title, const QString &filter, const QString &defaultExt,
                                 const QString &file, FileFolders::Kind kind)
{
    IDialogs *dialogs = m_dialogs;
    if (!dialogs)
        return {};
    const QString start = FileFolders::StartPath(kind, file);
    const QString chosen = OnMainThread<QString>(
        [=] { return dialogs->GetSaveFileName(title, filter, defaultExt, start); }, QString());
    FileFolders::Remember(kind, chosen);
    return chosen;
}

void AppCore::RecordFailure(uint32_t code)
{
    if (m_crash)
        m_crash->RecordException(code, 0);
}

void AppCore::PrepareWorkerThread()
{
    // Does nothing when no AppCore is registered, so a worker can call this before the core
    // exists.
    if (AppCore *app = theAppIfAny()) {
        if (ICrashHooks *crash = app->CrashHooks())
            crash->PrepareThread();
    }
}

void AppCore::OnUnhandledError()
{
    // When crash hooks are set they take the error and no box is shown.
    if (m_crash) {
        m_crash->OnUnhandledError();
        return;
    }
    if (IDialogs *dialogs = m_dialogs) {
        OnMainThread<int>(
            [=] {
                return dialogs->MessageBox(QStringLiteral("Unhandled error occured"),
                                           QStringLiteral("unexpected error"), MsgBox::IconError);
            },
            MsgBox::IdCancel);
    }
}

// --- session -----------------------------------------------------------------------

bool AppCore::DoLogin()
{
    ILoginHook *hook = m_login;
    return hook ? hook->DoLogin() : false;
}

bool AppCore::EnsureLoggedIn()
{
    // The result is the session's state after the attempt, not DoLogin's return value.
    if (!m_session.IsLoggedIn())
        DoLogin();
    return m_session.IsLoggedIn();
}

void AppCore::SetStatusText(const QString &text)
{
    // Status text is dropped until the main window flag is set.
    if (!MainWindowFlag())
        return;
    if (IMainFrame *frame = Frame())
        frame->SetStatusText(text);
}

// --- folders ---------------------------------------------------------------------------

QString AppCore::GetModuleFilePath() const
{
    return QCoreApplication::applicationFilePath();
}

QString AppCore::GetModuleFolder() const
{
    QString folder = m_moduleFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_moduleFolder;
    // The folder always ends in "/" so names can be appended directly.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

void AppCore::SetModuleFolder(const QString &folder)
{
    m_moduleFolder = folder;
}

namespace {
// One level, private to the user; a missing parent is not created.
void MakePrivateFolder(const QString &path)
{
    QDir dir;
    // Permissions are set only on a folder this call created; an existing folder keeps its own.
    if (!dir.exists(path) && dir.mkdir(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace

QString AppCore::GetDataFolder()
{
    QMutexLocker lock(&m_folderMutex);
    // The cached value is returned until a new -dbpath clears it.
    if (!m_dataFolder.isEmpty())
        return m_dataFolder;

    QString folder;
    if (m_dbPath.isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (base.isEmpty()) {
            folder = GetModuleFolder() + QLatin1String(Korvant::DataFolderName);
        } else {
            QDir().mkpath(base);
            const QString appFolder = base + u'/' + QLatin1String(Korvant::AppName) + u'/';
            MakePrivateFolder(appFolder);
            folder = appFolder + QLatin1String(Korvant::DataFolderName);
        }
    } else if (m_dbPath.startsWith(u'/') || m_dbPath.contains(u":\\") || m_dbPath.contains(u":/")) {
        folder = m_dbPath;
    } else {
        folder = GetModuleFolder() + m_dbPath;
    }
    // Only the last level is created, so a -dbpath whose parent is missing still returns its path.
    MakePrivateFolder(folder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    m_dataFolder = folder;
    return folder;
}

QString AppCore::GetRefFolder() const
{
    const QString folder = GetModuleFolder() + QLatin1String(Korvant::RefFolderName);
    // One level is created on each call, and an existing folder is left as it is.
    QDir().mkdir(folder);
    return folder;
}

QString AppCore::GetXslFolder() const
{
    return GetModuleFolder() + QLatin1String(Korvant::XslFolderName);
}

QString AppCore::GetDocFolder() const
{
    return GetModuleFolder() + QLatin1String(Korvant::DocFolderName);
}

QString AppCore::StartupShortcutPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
           QLatin1String(Korvant::AppName) + QStringLiteral(".desktop");
}

bool AppCore::CreateStartupShortcut() const
{
    const QString path = StartupShortcutPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the entry only on commit, so a failed write leaves any earlier entry in
    // place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Backslashes and double quotes are escaped and the path is wrapped in quotes for Exec; Path
    // is written unquoted.
    auto quoted = [](QString s) {
        s.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        return u'"' + s + u'"';
    };
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nPath=%3\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(QLatin1String(Korvant::AppName), quoted(GetModuleFilePath()), GetModuleFolder());
    file.write(entry.toUtf8());
    return file.commit();
}

bool AppCore::DeleteStartupShortcut() const
{
    return QFile::remove(StartupShortcutPath());
}
