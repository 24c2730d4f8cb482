/*
 * Runs the program's exit in a fixed order through a table of optional step functions. Each step
 * is guarded, so an exception is logged and the next step still runs. Steps::FromApplication fills
 * the table from the live application's globals; callers may supply their own table instead. Run
 * acts once per object. CloseRules chooses what closing the window does, hiding to the tray or
 * minimising, and whether to show a notice, then applies that choice.
 */
#include "FrameShutdown.h"

#include "app/AppCore.h"
#include "app/HardExit.h"
#include "app/TasksDispatcher.h"
#include "app/XSettings.h"
#include "import/ImportArray.h"
#include "sync/XPoller.h"

#include <exception>

namespace {
// These are task numbers passed to TasksDispatcher::IsTaskRunning.
constexpr unsigned ImportTask = 1;
constexpr unsigned AutoReplyTask = 3;
} // namespace

FrameShutdown::Steps FrameShutdown::Steps::FromApplication()
{
    Steps s;
    // Every lambda looks up its global at call time and does nothing, or answers false or 0, when
    // that global is absent.
    s.importRunning = [] {
        TasksDispatcher *tasks = Globals::As<TasksDispatcher>(GlobalSlot::TasksDispatcher);
        return tasks && tasks->IsTaskRunning(ImportTask);
    };
    s.autoImport = [] {
        XSettings *settings = theSettingsIfAny();
        return settings && settings->IsOn(Setting::AutoITPImport);
    };
    s.cancelImport = [] {
        if (IImport *import = theApp().Import())
            import->CancelAndWait();
    };
    s.autoReplyRunning = [] {
        TasksDispatcher *tasks = Globals::As<TasksDispatcher>(GlobalSlot::TasksDispatcher);
        return tasks && tasks->IsTaskRunning(AutoReplyTask);
    };
    s.stopAutoReply = [] {
        if (XPoller *poller = thePollerIfAny())
            poller->StopAutoReply();
    };
    s.importerCount = [] {
        CImportArray *array = theImportArrayIfAny();
        return array ? array->GetSize() : 0;
    };
    s.deleteImporter = [](int i) {
        CImportArray *array = theImportArrayIfAny();
        return array && array->DeleteAt(i);
    };
    // storePlacement and closeFrame are not set here. Because Do skips empty functions, Run passes
    // over them unless a caller fills them in.
    s.clearMainWindowFlag = [] { theApp().SetMainWindowFlag(false); };
    s.pollerExit = [] {
        if (XPoller *poller = thePollerIfAny())
            poller->Exit();
    };
    s.log = [](const QString &text) {
        if (AppCore *app = theAppIfAny())
            app->WriteLog(text, QStringLiteral("CMainFrame"), 5);
    };
    return s;
}

FrameShutdown::FrameShutdown(Steps steps) : m_steps(std::move(steps)) {}

void FrameShutdown::Do(const char *what, const std::function<void()> &step)
{
    // An empty step is not even noted.
    if (!step)
        return;
    // The step is noted before it runs, so a step that never returns has already been recorded.
    NoteShutdownStep(what);
    // Whatever one step throws, the program still ends.
    try {
        step();
    } catch (const std::exception &e) {
        if (m_steps.log)
            m_steps.log(QStringLiteral("OnAppExit: %1 failed: %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
    } catch (...) {
        if (m_steps.log)
            m_steps.log(QStringLiteral("OnAppExit: %1 failed").arg(QLatin1String(what)));
    }
}

bool FrameShutdown::Run()
{
    // A second call returns false and does nothing.
    if (m_begun)
        return false;
    m_begun = true;
    const auto log = [this](const char *text) {
        if (m_steps.log)
            m_steps.log(QLatin1String(text));
    };
    // An unset query counts as false.
    const auto ask = [](const std::function<bool()> &f) { return f && f(); };

    log("OnAppExit: [Start]");
    // Import is cancelled when it is running or when automatic import is switched on.
    if (ask(m_steps.importRunning) || ask(m_steps.autoImport)) {
        Do("CancelImport", m_steps.cancelImport);
        log("OnAppExit: [theImpSheduler.CancelImport()]");
    }
    if (ask(m_steps.autoReplyRunning)) {
        Do("StopAutoReply", m_steps.stopAutoReply);
        log("OnAppExit: [thePoller.StopAutoReply()]");
    }
    // The importer count is read once. Each index from 0 to count-1 goes to deleteImporter, and a
    // log line is written only when that call reports true.
    const int importers = m_steps.importerCount ? m_steps.importerCount() : 0;
    for (int i = 0; i < importers; ++i) {
        bool deleted = false;
        Do("delete importer", [&] { deleted = m_steps.deleteImporter && m_steps.deleteImporter(i); });
        if (deleted)
            log("OnAppExit: [delete theImportArray[i]]");
    }
    // The order is placement, main window flag, poller exit, then close.
    Do("store placement", m_steps.storePlacement);
    Do("main window flag", m_steps.clearMainWindowFlag);
    Do("thePoller.Exit", m_steps.pollerExit);
    log("OnAppExit: [thePoller.Exit()]");
    Do("close", m_steps.closeFrame);
    log("OnAppExit: [OK]");
    return true;
}

namespace CloseRules {

Decision Decide(bool closeConfirm, bool trayAvailable)
{
    Decision d;
    // For example, confirm on with a tray gives HideToTray plus the notice. Confirm on without a
    // tray gives Minimise and no notice. Confirm off with a tray gives HideToTray silently.
    d.action = trayAvailable ? Action::HideToTray : Action::Minimise;
    d.showNotice = closeConfirm && trayAvailable;
    return d;
}

Decision Run(XSettings &settings, bool trayAvailable, const Ops &ops)
{
    const Decision d = Decide(settings.IsOn(Setting::CloseConfirm), trayAvailable);
    if (d.showNotice) {
        // The flag starts at 1 and the notice may change it. The setting is saved only when the
        // answer is OK and the flag differs from the stored value.
        int flag = 1;
        // A supplied ops.notice replaces the application's message dialog.
        const int answer = ops.notice ? ops.notice(&flag)
                                      : theApp().ShowMessageDlg(QString(), QLatin1String(NoticeText), &flag, 0,
                                                                MsgBox::IconResInformation);
        if (answer == MsgBox::IdOk && flag != settings.GetInt(Setting::CloseConfirm)) {
            settings.SetInt(Setting::CloseConfirm, flag);
            settings.Save();
        }
    }
    // Placement is stored before hiding or minimising, whether or not the notice was shown.
    if (ops.storePlacement)
        ops.storePlacement();
    // A missing operation skips the action, but the decision is still returned.
    const auto &act = d.action == Action::HideToTray ? ops.hideToTray : ops.minimise;
    if (act)
        act();
    return d;
}

} // namespace CloseRules
