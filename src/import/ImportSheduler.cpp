/*
 * Starts inventory imports without the member: once at start-up, in monitor mode, or on a
 * schedule. Load and Save keep the schedule fields in the settings group "Sheduler". The 20-second
 * timer calls OnTimer, which checks IsDue and then runs RunScheduledImport. That method picks the
 * CAP importer or the ITrack importer by the default import type, and it skips the run when the
 * source file is unchanged. The monitored importer is owned by the import array, so every pointer
 * to it is checked with InArray before use. CancelImport remembers the stopped monitor so that
 * ResumeMonitor can start it again.
 */
#include "ImportSheduler.h"

#include "CapInvImporter.h"
#include "ImportArray.h"
#include "XITrackInvImport.h"

#include "app/AppCore.h"
#include "app/XSettings.h"

#include <QFileInfo>

#include <utility>

namespace {

// Set by the constructor and cleared by the destructor only while it still points to that
// instance.
ImportSheduler *g_sheduler = nullptr;

// Prefix of every key in Load and Save, e.g. "Sheduler/EventType".
const QString Group = QStringLiteral("Sheduler");

// Minutes into the day; the schedule works to the minute.
// The monitored importer is not ours: the array may have deleted it since.
bool InArray(const CBaseImport *importer)
{
    // A missing array is treated as holding nothing, so the function returns false.
    const CImportArray *array = theImportArrayIfAny();
    for (int i = 0; array && i < array->GetSize(); ++i)
        if (array->GetAt(i) == importer)
            return true;
    return false;
}

int MinuteOfDay(const QTime &t)
{
    // Seconds are dropped, e.g. 14:35:50 gives 875, so IsDue compares to the minute.
    return t.hour() * 60 + t.minute();
}

} // namespace

ImportSheduler *theImpShedulerIfAny()
{
    return g_sheduler;
}

ImportSheduler::ImportSheduler()
{
    // Twenty seconds is less than a minute, so each start minute gets at least two ticks; IsDue's
    // m_lastCheck makes only the first one count.
    m_timer.setInterval(TimerMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { OnTimer(); });
    g_sheduler = this;
}

ImportSheduler::~ImportSheduler()
{
    m_timer.stop();
    // A newer scheduler that registered itself keeps its entry.
    if (g_sheduler == this)
        g_sheduler = nullptr;
    // The monitored importer belongs to theImportArray, which may be gone by now.
    m_monitored = nullptr;
    // m_monitored was nulled above, so this only stops the CAP run and the ITrack thread.
    CancelImport();
}

void ImportSheduler::Load()
{
    XSettings *settings = theSettingsIfAny();
    // Without settings, every field keeps its current value.
    if (!settings)
        return;
    const auto value = [settings](const char *name, const QVariant &defaultValue = QVariant()) {
        return settings->StoredValue(Group + u'/' + QLatin1String(name), defaultValue);
    };
    // A missing StartTime or StartDate defaults to the current moment; a missing last-update time
    // stays 0.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    m_eventType = value("EventType", 0).toInt();
    m_startTime = value("StartTime", now).toLongLong();
    m_startDate = value("StartDate", now).toLongLong();
    m_sourceFile1 = value("ImportSourceFile1").toString();
    m_sourceFile2 = value("ImportSourceFile2").toString();
    m_srcFileLastUpdate1 = value("SrcFileLastUpdate1", 0).toLongLong();
    m_srcFileLastUpdate2 = value("SrcFileLastUpdate2", 0).toLongLong();
}

void ImportSheduler::Save()
{
    XSettings *settings = theSettingsIfAny();
    if (!settings)
        return;
    const auto key = [](const char *name) { return Group + u'/' + QLatin1String(name); };
    settings->WriteStore({{key("EventType"), m_eventType},
                          {key("StartTime"), m_startTime},
                          {key("StartDate"), m_startDate},
                          {key("ImportSourceFile1"), m_sourceFile1},
                          {key("ImportSourceFile2"), m_sourceFile2},
                          {key("SrcFileLastUpdate1"), m_srcFileLastUpdate1},
                          {key("SrcFileLastUpdate2"), m_srcFileLastUpdate2}});
}

// --- start-up, monitor mode, stop ---------------------------------------------------------------

void ImportSheduler::InventoryImportStart()
{
    // Any exception is logged at level 0 and swallowed, so start-up goes on.
    try {
        XSettings &settings = theSettings();
        const bool everyTime = settings.IsOn(Setting::ImportEveryTime);
        const bool monitor = settings.IsOn(Setting::MonitorChanges);
        if (!everyTime && !monitor)
            return;
        CImportArray *array = theImportArrayIfAny();
        // DefaultImportType is used as the index into the array; a null importer ends the start.
        CBaseImport *importer = array ? array->GetAt(settings.GetInt(Setting::DefaultImportType)) : nullptr;
        if (!importer)
            return;
        // Monitor mode wins when both settings are on.
        if (monitor)
            SetMonitoredImport(importer);
        // A file importer would overwrite the member's edits with the same file at every start.
        else if (importer->CanImportEveryTime())
            importer->StartBackgroundImport();
        else
            theApp().WriteLog(QStringLiteral("Import at start-up skipped: %1 reads a fixed file.").arg(importer->GetFormatName()),
                              QStringLiteral("ImportSheduler"), 3);
    } catch (...) {
        theApp().WriteLog(QStringLiteral("Unknown Error on Inventory Import Starting"), QStringLiteral("unknown error"), 0);
    }
}

void ImportSheduler::SetMonitoredImport(CBaseImport *importer)
{
    if (!importer)
        return;
    // Cleared so a later ResumeMonitor cannot bring back an importer stopped before this explicit
    // choice.
    m_stoppedMonitor = nullptr;
    if (!importer->CanMonitor()) {
        // Asked for monitor mode of an importer that has none: the member must learn it did not start.
        theApp().ShowMessageBox(QStringLiteral("Monitor mode don't set."), QString(), MsgBox::Ok | MsgBox::IconWarning);
        return;
    }
    // A pointer the array no longer holds is dropped, so StopMonitoring is never called on it.
    if (m_monitored && !InArray(m_monitored))
        m_monitored = nullptr;
    // The same importer is not stopped; SetMonitoring(true) is simply called on it again.
    if (m_monitored && m_monitored != importer) {
        try {
            m_monitored->StopMonitoring();
        } catch (...) {
            theApp().ShowMessageBox(QStringLiteral("Unknown error has occured in import sheduling"), QString(),
                                    MsgBox::Ok | MsgBox::IconError);
        }
    }
    m_monitored = importer;
    // The pointer is reverted when SetMonitoring fails or the importer does not report monitoring
    // afterwards.
    if (!importer->SetMonitoring(true) || !importer->IsMonitoring()) {
        m_monitored = nullptr;
        theApp().ShowMessageBox(QStringLiteral("Monitor mode don't set."), QString(), MsgBox::Ok | MsgBox::IconWarning);
    }
}

void ImportSheduler::CancelImport()
{
    // A scheduled CAP run is stopped whatever the default importer is now.
    if (m_cap) {
        m_cap->Cancel();
        // Waits for the cancelled run, so the caller sees the CAP thread finished.
        m_cap->WaitForRun(-1);
    }
    if (m_itrack)
        m_itrack->StopMonitorThread();
    m_stoppedMonitor = nullptr;
    if (m_monitored && InArray(m_monitored)) {
        m_monitored->StopMonitoring();
        // Remembered for ResumeMonitor.
        m_stoppedMonitor = m_monitored;
    }
    m_monitored = nullptr;
}

void ImportSheduler::ResumeMonitor()
{
    // Taken and cleared at once, so a second ResumeMonitor does nothing.
    CBaseImport *importer = std::exchange(m_stoppedMonitor, nullptr);
    // A monitor set since the cancel is not replaced.
    if (importer && InArray(importer) && !m_monitored)
        SetMonitoredImport(importer);
}

void ImportSheduler::StartITrackImport(bool newFilesOnly)
{
    XSettings &settings = theSettings();
    if (!settings.IsOn(Setting::AutoITPImport))
        return;
    // Created on first use and reused afterwards.
    if (!m_itrack)
        m_itrack = std::make_unique<XITrackInvImport>();
    m_itrack->SetImportPath(settings.GetString(Setting::ITPInstallPath));
    if (newFilesOnly)
        m_itrack->StartNewFilesImport();
    else
        m_itrack->StartMonitorThread();
}

// --- the schedule -------------------------------------------------------------------------------

void ImportSheduler::StartTimer(bool runNow)
{
    if (m_eventType == NoSchedule)
        return;
    // On request never arms the timer; it runs only when runNow is set.
    if (m_eventType == OnRequest) {
        if (runNow)
            RunScheduledImport();
        return;
    }
    // Checked at once, so a start inside the due minute does not wait for the first tick.
    if (IsDue())
        RunScheduledImport();
    m_timer.start();
    m_firstTimer = false;
}

void ImportSheduler::StopTimer()
{
    m_firstTimer = true;
    m_timer.stop();
}

void ImportSheduler::OnTimer()
{
    if (IsDue())
        RunScheduledImport();
}

bool ImportSheduler::IsDue(const QDateTime &now)
{
    if (m_eventType < Once || m_eventType > Monthly)
        return false;
    const QTime time(now.time().hour(), now.time().minute());
    // A later tick in the same minute returns here.
    if (m_lastCheck.isValid() && m_lastCheck == time)
        return false;
    m_lastCheck = time;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(m_startTime);
    const QDate startDate = QDateTime::fromSecsSinceEpoch(m_startDate).date();
    const QDate today = now.date();
    // Example: StartTime 08:30, now 08:30 on or after the start date, and no run today, so the
    // event type decides; m_lastRun keeps it to one run a day.
    if (MinuteOfDay(start.time()) != MinuteOfDay(time) || today < startDate || m_lastRun == today)
        return false;
    bool due = false;
    switch (m_eventType) {
    case Once:
        // Once does not set m_lastRun; the start-date match alone limits it to that day.
        return today == startDate;
    case Daily:
        due = true;
        break;
    case Weekly:
        due = today.dayOfWeek() == startDate.dayOfWeek();
        break;
    case Monthly:
        // A start on the 31st runs on the last day of shorter months.
        due = today.day() == qMin(startDate.day(), today.daysInMonth());
        break;
    }
    if (due)
        m_lastRun = today;
    return due;
}

bool ImportSheduler::GetFileTime(const QString &path, qint64 &lastWrite)
{
    const QFileInfo info(path);
    // An empty path or a missing file gives false and leaves lastWrite untouched.
    if (path.isEmpty() || !info.exists())
        return false;
    lastWrite = info.lastModified().toSecsSinceEpoch();
    return true;
}

bool ImportSheduler::IsFileUpdated(const QString &path, qint64 lastWrite)
{
    qint64 now = 0;
    // A missing file counts as not updated.
    return GetFileTime(path, now) && now != lastWrite;
}

void ImportSheduler::RunScheduledImport()
{
    // The stored fields are reloaded, so unsaved in-memory changes are dropped.
    Load();
    XSettings &settings = theSettings();
    const int type = settings.GetInt(Setting::DefaultImportType);
    // ITrackPro and OwnFormat go to the CAP importer with source 2; other types go to the ITrack
    // importer, checked against source 1 but reading Import3SrcFile.
    const bool cap = type == CImportArray::ITrackPro || type == CImportArray::OwnFormat;
    const QString source = settings.GetString(cap ? Setting::Import2SrcFile : Setting::Import1SrcFile);
    QString &stored = cap ? m_sourceFile2 : m_sourceFile1;
    qint64 &lastUpdate = cap ? m_srcFileLastUpdate2 : m_srcFileLastUpdate1;
    // Example: with nothing stored, the run goes ahead; with the same file stored and a new
    // modification time, it goes ahead; with a different file stored, it is skipped.
    if (!stored.isEmpty() && (stored != source || !IsFileUpdated(source, lastUpdate)))
        return;
    if (cap) {
        if (!m_cap)
            m_cap = std::make_unique<CapInvImporter>(source);
        // Set each time because the importer may be reused from a construction with an older path.
        m_cap->SetSourceFile(source);
        m_cap->Start();
    } else {
        if (!m_itrack)
            m_itrack = std::make_unique<XITrackInvImport>();
        m_itrack->SetImportPath(settings.GetString(Setting::Import3SrcFile));
        m_itrack->StartNewFilesImport();
    }
    stored = source;
    qint64 written = 0;
    // The file's current time is stored, so the next run needs a newer write.
    if (GetFileTime(source, written))
        lastUpdate = written;
    // SetSaved(true) writes the schedule through Save.
    SetSaved(true);
}

void ImportSheduler::SetSaved(bool saved)
{
    m_saved = saved;
    if (saved)
        Save();
}
