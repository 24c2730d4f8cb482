// The application object's life cycle: start-up, the message loop's guard,
// idle time and shutdown.

#include "CClientApp.h"

#include "CrashHandler.h"
#include "CrashHooks.h"
#include "CrashReport.h"
#include "SingleInstance.h"

#include "app/Constants.h"
#include "app/ForegroundRun.h"
#include "app/ThreadWait.h"
#include "app/TsanSync.h"
#include "app/Utils.h"
#include "app/XSettings.h"
#include "db/KVDatabase.h"
#include "db/XHotDealSet.h"
#include "db/XOrderSet.h"
#include "net/VersionControl.h"
#include "net/XMarketPlaces.h"
#include "net/XMetaData.h"
#include "net/XRequest.h"
#include "sync/XPoller.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QThread>

#include <optional>

namespace {
// Bounded so that the program's end never waits long on the network.
constexpr int LogoutConnectMs = 2000;
constexpr int LogoutTotalMs = 3000;
constexpr int MinLogoutMs = 200;

// The text of a failure as the member and the log see it (255 characters at most).
QString ErrorText(const std::exception &e)
{
    QString text;
    if (const auto *db = dynamic_cast<const DbException *>(&e))
        text = db->BoxText(db->Message());
    else
        text = QString::fromLocal8Bit(e.what());
    return text.left(255);
}

// What the last run wrote for its own length, and this one's at its end.
void RemoveRunScratchFiles(const QString &dataFolder)
{
    for (const char *name : Korvant::RunScratchFileNames)
        QFile::remove(dataFolder + QLatin1String(name));
}
} // namespace

CClientApp &theClientApp()
{
    return Globals::Require<CClientApp>(GlobalSlot::App, "theApp");
}

CClientApp *theClientAppIfAny()
{
    return Globals::As<CClientApp>(GlobalSlot::App);
}

CClientApp::CClientApp() : CClientApp(Options{}) {}

CClientApp::CClientApp(const Options &options)
    : m_options(options), m_crashHooks(std::make_unique<::CrashHooks>()), m_mainContext(std::make_unique<QObject>())
{
    if (QCoreApplication *app = QCoreApplication::instance())
        m_mainContext->moveToThread(app->thread());
    if (m_options.installCrashHandler) {
        CrashHandler::InstallCrashHandler(QLatin1String(Korvant::AppName), Utils::GetClientVersion());
        SetCrashHooks(m_crashHooks.get());
    }
    SetLoginHook(this);
}

CClientApp::~CClientApp()
{
    // Its last calls reach this object.
    if (m_purge) {
        m_purge->Stop();
        JoinThread(m_purge.get());
        m_purge.reset();
    }
    m_mainContext.reset();
    SetLoginHook(nullptr);
    SetCrashHooks(nullptr);
    m_instance.reset();
    m_folderLock.reset();
    if (m_options.installCrashHandler)
        CrashHandler::RemoveCrashHandler();
}

bool CClientApp::IsMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

bool CClientApp::ExitBegun()
{
    const XPoller *poller = thePollerIfAny();
    return poller && poller->IsExiting();
}

bool CClientApp::EndAsked()
{
    return ExitBegun() || ForegroundRun::EndUnderWay();
}

void CClientApp::QueueOnMain(std::function<void()> fn)
{
    if (!QCoreApplication::instance()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(m_mainContext.get(), HandedOver(std::move(fn)), Qt::QueuedConnection);
}

bool CClientApp::RunOnMain(const std::function<bool()> &fn, bool cancelAnswer)
{
    if (IsMainThread())
        return fn();
    return Dispatcher().Call<bool>(fn, cancelAnswer);
}

// --- start-up ----------------------------------------------------------------------------

void CClientApp::Step(const char *label)
{
    WriteLog(QStringLiteral("InitInstance"), QLatin1String(label), 5);
}

bool CClientApp::InitInstance()
{
    m_stopReason.clear();
    try {
        return StartupSteps();
    } catch (...) {
        return StartupFailed(std::current_exception());
    }
}

bool CClientApp::StartupFailed(std::exception_ptr error)
{
    m_stopReason = ReportException(error, true);
    if (m_factory)
        m_factory->DestroySplash();
    return false;
}

QString CClientApp::ReportException(std::exception_ptr error, bool startup)
{
    // The failure is recorded first: the box below files it as a report, the
    // prompt offers its dump and start-up logs what it was.
    RecordFailure();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        const QString text = ErrorText(e);
        WriteLog(text, QStringLiteral("CException"), 3);
        ShowMessageBox(text, QStringLiteral("Error"), MsgBox::IconError);
        WriteLog(text, QStringLiteral("Error"), 3);
        return text;
    } catch (...) {
        if (ICrashHooks *hooks = CrashHooks())
            hooks->DisableExceptionRecording();
        WriteLog(startup ? CrashHandler::GetExceptionText() : QStringLiteral("Unknown Error"),
                 QStringLiteral("unknown error"), 3);
        OnUnhandledError();
        return QStringLiteral("unknown error");
    }
}

bool CClientApp::StartupSteps()
{
    // The command line was read before anything else (it names the data
    // folder the log is written to).
    const auto stop = [this](const QString &why) {
        m_stopReason = why;
        WriteLog(QStringLiteral("Start-up ends: ") + why, QStringLiteral("InitInstance"), 3);
        if (m_factory)
            m_factory->DestroySplash();
        return false;
    };

    if (!OverrideFlag()) {
        m_instance = std::make_unique<SingleInstance>(
            m_options.instanceName.isEmpty() ? SingleInstance::DefaultName() : m_options.instanceName);
        if (!m_instance->Acquire()) {
            m_instance.reset();
            m_started = false;
            m_stopReason = QStringLiteral("another instance is running");
            return false;
        }
        QObject::connect(m_instance.get(), &SingleInstance::ShowRequested, m_instance.get(), [this] {
            if (m_factory && MainWindowFlag())
                m_factory->ActivateMainWindow();
        });
    }

    // The guard above is skipped for a named folder or server; two clients on
    // one database would both poll and store every record twice.
    m_folderLock = std::make_unique<DataFolderLock>(GetDataFolder());
    const DataFolderLock::Result folder = m_folderLock->Acquire();
    if (folder != DataFolderLock::Result::Acquired) {
        m_folderLock.reset();
        m_started = false;
        m_stopReason = QStringLiteral("the data folder is in use");
        if (folder == DataFolderLock::Result::InUse)
            ShowMessageBox(QStringLiteral("Korvant is already running on the data folder %1 and does not answer. "
                                          "Close it, or start Korvant on another folder.")
                               .arg(QDir::toNativeSeparators(GetDataFolder())),
                           QStringLiteral("Korvant"), MsgBox::IconError);
        return false;
    }
    // A crash would otherwise leave no dump and no word of why.
    if (m_options.installCrashHandler) {
        if (const QString note = CrashHandler::DumpFolderNote(); !note.isEmpty())
            WriteLog(note, QStringLiteral("CrashHandler"), 1);
    }
    QObject::connect(m_folderLock.get(), &DataFolderLock::ShowRequested, m_folderLock.get(), [this] {
        WriteLog(QStringLiteral("another start on this data folder"), QStringLiteral("ShowWindow"), 5);
        if (m_factory && MainWindowFlag())
            m_factory->ActivateMainWindow();
    });

    if (m_factory)
        m_factory->ShowSplash();
    Step("SplashScreen");

    if (m_factory && !m_factory->EnableControlContainer())
        return stop(QStringLiteral("the browser views could not be set up"));
    m_started = true;
    ::CrashHooks::RemoveStaleArchives();
    RemoveRunScratchFiles(GetDataFolder());

    Step("SetRegistryKey");

    // The file's own work (indexes it lacks) runs under a wait: a signal there
    // ends start-up before the window and the server's requests.
    const QString endAsked = QStringLiteral("the program's end was asked during start-up");
    const QString exitChosen = QStringLiteral("Exit was chosen during start-up");
    // One test after every step that may serve events: File > Exit, the
    // tray's Exit or a signal (which closes the box it finds as Cancel) ends
    // start-up there, whatever the step was doing.
    const auto ended = [&]() -> std::optional<QString> {
        if (ExitBegun())
            return exitChosen;
        if (EndAsked())
            return endAsked;
        return std::nullopt;
    };
    Step("theDatabase.init");
    if (!theDatabase().init())
        return stop(QStringLiteral("the database could not be created"));
    if (const auto why = ended())
        return stop(*why);

    Step("theSettings.init");
    theSettings().init();

    Step("theMeta.init");
    theMeta().init();
    Step("theMetaCars.init");
    theMetaCars().init();

    Step("theMarketPlaces.init");
    theMarketPlaces().init();

    Step("theImpSheduler.init");
    if (IImport *import = Import())
        import->SchedulerInit();

    if (theDatabase().GetDbVersion() != GetClientDbVersion()) {
        Step("theDatabase.ConvertDatabase");
        if (!theDatabase().ConvertDatabase())
            return stop(QStringLiteral("the database could not be converted"));
    }

    GetSession().SetPassportId(theDatabase().GetPassportId());
    CrashReport::UpdateSignalTemplate();

    Step("theDatabase.OpenEx");
    GetConnectString();
    theDatabase().Connection();
    WriteLog(QStringLiteral("Open database: [OK]"), QString(), 4);
    // Payment data stored in clear by an earlier version, or sealed on
    // another computer (a restored backup), is dealt with before any page shows it.
    try {
        XOrderSet::SealStoredPayments();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("SealStoredPayments: ") + QString::fromLocal8Bit(e.what()), QString(), 1);
    }

    Step("XITrackInvImport");
    Step("KVInvImport");
    Step("CapInvImport");
    if (IImport *import = Import())
        import->CreateImporters();

    Step("new CMainFrame");
    IMainFrame *frame = m_factory ? m_factory->CreateMainFrame() : nullptr;
    if (!frame) {
        return stop(QStringLiteral("no main window: ") +
                    (m_factory ? m_factory->WhyNoFrame() : QStringLiteral("none in this build")));
    }
    SetMainFrame(frame);

    Step("LoadFrame(IDR_MAINFRAME)");
    if (!m_factory->LoadFrame()) {
        const QString why = m_factory->WhyNoFrame();
        return stop(QStringLiteral("the main window could not be loaded") +
                    (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    }
    SetMainWindowFlag(true);

    Step("theFrame->ShowWindow");
    m_factory->ShowFrame();
    UpdateWindowTitle();
    QDir::setCurrent(GetModuleFolder());

    Step("theFrame->StartVerSheduler");
    frame->StartVerSheduler(7200000);
    Step("theFrame->StartDataSyncSheduler");
    frame->StartDataSyncSheduler(60000);
    Step("theFrame->StartCompactDBSheduler");
    frame->StartCompactDBSheduler(7200000);
    // The window answers from here on: the member may choose Exit while a
    // request of start-up is on the wire, and start-up then ends there.
    // From the first request on the member sees the window and what it waits
    // for, with Cancel, not a splash that looks hung with boxes behind it.
    m_factory->DestroySplash();

    // Housekeeping holds nothing: the window shows before the purge's date
    // is asked, and the member works while it deletes aside.
    if (theSettings().IsOn(Setting::PurgeExpired)) {
        Step("PurgeQueries()");
        PurgeQueries();
        if (const auto why = ended())
            return stop(*why);
    }
    if (m_purgeDate) {
        Step("thePurge.Start");
        StartPurge();
    }
    // The version check, the keyring and the login with its checks are one
    // command of start-up, with one bound; the member's time in a box or the
    // login dialog does not count.
    std::optional<CommandBound> bound(std::in_place);
    const bool newVersion = CheckNewVersion(true);
    if (const auto why = ended())
        return stop(*why);
    if (newVersion) {
        if (!UpdateLater()) {
            Step("UpdateClient");
            UpdateClient();
            return stop(QStringLiteral("the updater was started"));
        }
        // A postponed required update: the program runs offline.
        m_factory->DestroySplash();
        return true;
    }

    // The keyring is asked once the window shows, just before the login that
    // needs it: a Secret Service answer (or an unlock prompt, or a failed
    // start of a session bus) no longer holds the window back. The wait runs
    // on a worker like every wait of this thread (RunOffMainThread).
    GetSession().SetPassword(theSettings().LoadPassword(GetSession().PassportId()));
    if (theSettings().IsOn(Setting::AutoLogin)) {
        Step("autologin");
        DoLogin();
    } else {
        Step("login");
        const CommandBoundPause pause;
        Login(1);
    }
    if (const auto why = ended())
        return stop(*why);
    bound.reset();

    // A hot deal the last run ended before withdrawing: the server may still show it.
    try {
        const QStringList deals = XHotDealSet::TakeUnfinishedWithdrawals();
        if (deals.size() == 1)
            ShowMessageBox(QStringLiteral("The withdrawal of the hot deal %1 did not finish before Korvant ended: it "
                                          "may still be live on the marketplace. It stays in My Hot Deals as \"Not "
                                          "withdrawn\": delete it there to withdraw it.")
                               .arg(deals.first()),
                           QStringLiteral("Cannot withdraw the hot deal"), MsgBox::IconWarning);
        else if (deals.size() > 1)
            ShowMessageBox(QStringLiteral("The withdrawal of the hot deals %1 did not finish before Korvant ended: "
                                          "they may still be live on the marketplace. They stay in My Hot Deals as "
                                          "\"Not withdrawn\": delete them there to withdraw them.")
                               .arg(deals.join(QStringLiteral(", "))),
                           QStringLiteral("Cannot withdraw the hot deal"), MsgBox::IconWarning);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TakeUnfinishedWithdrawals: ") + QString::fromUtf8(e.what()), QString(), 1);
    }

    {
        CrashReport report;
        if (report.LoadSaved())
            report.SendSaved();
    }

    Step("theImpSheduler.InventoryImportStart");
    if (IImport *import = Import())
        import->InventoryImportStart(true);

    if (GetSession().IsLoggedIn()) {
        UpdateWindowTitle();
        if (GetSession().IsLoggedIn() && theSettings().IsOn(Setting::CheckStartup)) {
            Step("thePoller.RequestBackground");
            thePoller().RequestBackground();
        }
        Step("theFrame->RebuildNavigator");
        frame->RebuildNavigator();
    }

    m_factory->DestroySplash();
    return true;
}

QString CClientApp::GetConnectString()
{
    const QString path = theDatabase().DatabasePath();
    WriteLog(path, QStringLiteral("ODBC connection string:"), 4);
    return path;
}

bool CClientApp::CheckNewVersion(bool offerOptional)
{
    VersionControl version;
    if (!version.CheckVersion())
        return false;
    LinkBoxRequest box;
    box.linkText = QStringLiteral("Release Notes");
    box.linkUrl = QStringLiteral("%1/releasenotes.html#%2")
                      .arg(QLatin1String(Korvant::MakerWebSite), Utils::GetClientVersion());
    if (version.IsUpdateRequired()) {
        box.text = QStringLiteral("The Current version of \"Korvant\" is obsolete and you have to update it.");
        box.acceptText = QStringLiteral("Update Now");
        box.declineText = QStringLiteral("Update Later");
        box.icon = MsgBox::IconWarning;
        SetUpdateLater(ShowLinkMessageDlg(box) != 1);
        return true;
    }
    if (offerOptional && version.IsNewVersionAvailable()) {
        box.text = QStringLiteral("New version of Korvant is available. Do you want to update your current version?");
        box.acceptText = QStringLiteral("Yes");
        box.declineText = QStringLiteral("No");
        box.icon = MsgBox::IconQuestion;
        return ShowLinkMessageDlg(box) == 1;
    }
    return false;
}

// --- message loop ---------------------------------------------------------------------------

int CClientApp::Run(const std::function<int()> &loop)
{
    try {
        return loop();
    } catch (...) {
        return HandleLoopException(std::current_exception());
    }
}

int CClientApp::HandleLoopException(std::exception_ptr error)
{
    ReportException(error, false);
    return 0;
}

bool CClientApp::OnIdle(int idleCount)
{
    IMainFrame *frame = Frame();
    if (idleCount > 0 && frame && MainWindowFlag() && frame->TakeCountersDirty()) {
        if (frame->GetMarketMode() == Korvant::MarketCars)
            frame->UpdateCarsCounters();
        else
            frame->UpdatePartsCounters();
    }
    return false;
}

// --- shutdown ---------------------------------------------------------------------------------

int CClientApp::ExitInstance()
{
    SetMainWindowFlag(false);
    StopPurge();
    // Received cards still waiting for the keyring leave no clear copy
    // behind the program once it can seal them; before the logout, which
    // matters less.
    XOrderSet::SealBeforeEnd(ExitMsLeft(KVDatabase::FileWorkBoundMs));
    if (m_started.exchange(false)) {
        // Within what is left of the exit's bound: the program ends in time
        // rather than log out from a server that does not answer.
        const int left = ExitMsLeft(LogoutTotalMs);
        if (left >= MinLogoutMs) {
            XRequest logout(QStringLiteral("logout"));
            logout.SetTimeouts(qMin(LogoutConnectMs, left), left);
            logout.Send();
        } else {
            WriteLog(QStringLiteral("no time left for the logout"), QStringLiteral("ExitInstance"), 3);
        }
        GetSession().SetLoggedIn(false);
    }
    // Only the run holding the folder's lock owns what is in it.
    if (m_folderLock)
        RemoveRunScratchFiles(GetDataFolder());
    m_instance.reset();
    m_folderLock.reset();
    return 0;
}
