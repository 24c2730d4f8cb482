#pragma once

#include "IFrameFactory.h"

#include "app/AppCore.h"
#include "app/ThreadWait.h"
#include "app/Turn.h"
#include "db/QueryPurge.h"

#include <QDateTime>
#include <QObject>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CrashHooks;
class SingleInstance;
class DataFolderLock;

// The application object: the start-up order of every service, the
// single-instance guard, the member's login and logout, the commands that act
// on the database file as a whole, the hand-over to the updater and the
// shutdown. It is the AppCore every layer reaches through theApp(), installed
// as the login hook; theClientApp() gives the whole object.
class CClientApp : public AppCore, public ILoginHook
{
public:
    struct Options
    {
        // Tests that do not test the crash handler keep the test framework's own.
        bool installCrashHandler = true;
        // The single-instance socket's name; empty: the program's own.
        QString instanceName{};
    };

    // Starts a program with arguments; false when it could not be started.
    using ProcessLauncher = std::function<bool(const QString &program, const QStringList &arguments)>;

    CClientApp();
    explicit CClientApp(const Options &options);
    ~CClientApp() override;

    void SetFrameFactory(IFrameFactory *factory) { m_factory = factory; }

    // --- life cycle ---------------------------------------------------------------
    // The start-up sequence; false ends the program (ExitInstance still runs).
    bool InitInstance();
    // Why start-up stopped before the message loop (empty when it did not).
    QString StartupStopReason() const { return m_stopReason; }
    // Runs the message loop inside the last-resort guard; 0 after a failure.
    int Run(const std::function<int()> &loop);
    // The guard's handlers, for the loop and for QApplication::notify: log,
    // tell the member, report; the exit code the program then ends with (0).
    int HandleLoopException(std::exception_ptr error);
    // Lets the main frame finish its counter updates; true when it wants more idle time.
    bool OnIdle(int idleCount);
    int ExitInstance();
    bool IsStarted() const { return m_started.load(); }

    // True when the program must not go on normally: the member chose to
    // update now, or a required update was postponed.
    bool CheckNewVersion(bool offerOptional);
    // The database file the connections open, logged at level 4.
    QString GetConnectString();

    // --- login, logout and session ---------------------------------------------
    bool DoLogin() override;
    int Login(int mode);
    void Logout();
    void UpdateWindowTitle();
    QString GetWindowTitle() const;
    // Commands of the application.
    void OnLogin() { DoLogin(); }
    void OnLogout() { Logout(); }
    void OnMyProfile();
    void OnSynchronize();
    // What Synchronize says while a poll is still under way.
    static QString SyncUnderWayText()
    {
        return QStringLiteral("A synchronization is still under way.");
    }
    bool IsLoginEnabled() const { return !GetSession().IsLoggedIn(); }
    bool IsLogoutEnabled() const { return GetSession().IsLoggedIn(); }
    bool IsMyProfileEnabled() const { return GetSession().IsLoggedIn(); }

    // --- database file and updater -------------------------------------------------
    // True when the database was backed up.
    bool BackupData();
    void RestoreData();
    void CompactDatabase(bool sizeCheck);
    // The server's date for the purge of expired queries (start-up, before
    // the window); the purge itself runs aside once the window shows.
    void PurgeQueries();
    void StartPurge();
    // Stops the purge and waits for its thread (it ends within a row's delete).
    void StopPurge();
    void UpdateClient();
    void RunUpdaterAndExit();
    void RestartProgram();
    static QString UpdaterPath();
    // The program a restart starts with this run's own arguments. Taken by
    // main() before the globals go and started after them, so the new run
    // finds the database closed and the single-instance socket free.
    struct RestartCommand
    {
        bool pending = false;
        QString program;
        QStringList arguments;
    };
    bool RestartPending() const { return m_restartPending.load(); }
    RestartCommand TakePendingRestart();
    // Starts the run taken, unless the end was asked meanwhile (a signal
    // during the teardown sets only its handler's flag): read at the last
    // moment before the start. True when started.
    static bool StartRestart(const RestartCommand &command);
    // Starts a program detached (tests replace the launcher).
    static bool StartDetached(const QString &program, const QStringList &arguments);
    static void SetProcessLauncher(ProcessLauncher launcher);

    static constexpr qint64 CompactThreshold = 268435456;  // 256 MB
    static constexpr int NodeNavigatorCars = 166;
    static constexpr int NodeNavigatorParts = 20100;

private:
    void Step(const char *label);
    bool StartupSteps();
    // Logs and shows an exception that ended start-up or the loop; the text shown.
    QString ReportException(std::exception_ptr error, bool startup);
    bool StartupFailed(std::exception_ptr error);
    bool RunOnMain(const std::function<bool()> &fn, bool cancelAnswer);
    void QueueOnMain(std::function<void()> fn);
    static bool IsMainThread();
    // Exit has begun (the window's Exit stops the poller first): a login or
    // start-up step not yet under way is not begun.
    static bool ExitBegun();
    // The program's end was asked by any road: Exit under way, a run's
    // cancel at the end, a signal.
    static bool EndAsked();

    enum class Credentials { Proceed, Failed, LoggedInByDialog };
    Credentials PrepareCredentials();
    void AfterLogin();
    void RunFollowUps();
    void OfferFirstQuery();
    // Ends every worker before the database file is replaced (the one wait:
    // box, Cancel, bound); false when they did not all end.
    bool StopWorkers();
    // Undoes StopWorkers after a swap that did not happen.
    void ResumeWorkers();
    // Tells the member why the file was not compacted or restored.
    void TellNotReplaced(const QString &what, const QString &why);
    bool ExtractAndVerify(const QString &archive, const QString &target, QString *why);

    Options m_options;
    IFrameFactory *m_factory = nullptr;
    std::unique_ptr<::CrashHooks> m_crashHooks;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<DataFolderLock> m_folderLock;
    // Calls queued to the main thread go with the object.
    std::unique_ptr<QObject> m_mainContext;
    // One "login" exchange at a time (the exchange only, never what follows it).
    Turn m_loginTurn;
    bool m_mainLoginRunning = false;  // the window's thread waits for its login exchange
    // Set while the steps that follow a login run (main thread).
    int m_followUps = 0;
    mutable QMutex m_titleMutex;
    QString m_windowTitle;
    QString m_stopReason;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_restartPending{false};
    std::atomic<bool> m_updaterQueued{false};
    QStringList m_restartArguments;
    std::optional<QDateTime> m_purgeDate;
    OwnedThread<QueryPurge> m_purge;
};

// The application object as a whole (theApp() gives its AppCore part).
CClientApp &theClientApp();
CClientApp *theClientAppIfAny();
