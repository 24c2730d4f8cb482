/*
 * Holds the program's importers in the fixed order of CImportArray::Index and stops their threads
 * before they are deleted. ImportService passes start-up and scheduling calls to ImportSheduler.
 * At shutdown it cancels the scheduled CAP run and every importer within what is left of the
 * exit's bound.
 */
#include "ImportArray.h"

#include "CapInvImport.h"
#include "CapInvImporter.h"
#include "ImportSheduler.h"
#include "KVInvImport.h"
#include "XITrackInvImport.h"

#include "app/AppCore.h"
#include "app/ThreadWait.h"

#include <QDeadlineTimer>

#include <limits>

CImportArray &theImportArray()
{
    return Globals::Require<CImportArray>(GlobalSlot::ImportArray, "theImportArray");
}

CImportArray *theImportArrayIfAny()
{
    return Globals::As<CImportArray>(GlobalSlot::ImportArray);
}

CImportArray::~CImportArray()
{
    RemoveAll();
}

CBaseImport *CImportArray::GetAt(int index) const
{
    // Also nullptr for an entry that DeleteAt has emptied.
    return index >= 0 && index < GetSize() ? m_importers[size_t(index)].get() : nullptr;
}

void CImportArray::Add(std::unique_ptr<CBaseImport> importer)
{
    m_importers.push_back(std::move(importer));
}

void CImportArray::StopAll()
{
    // Every run is asked first, so they end together rather than one after another.
    for (auto &i : m_importers)
        if (i)
            i->RequestStop();
    // The second pass waits on each importer in turn, after all of them were asked to stop.
    for (auto &i : m_importers)
        if (i)
            i->StopMonitoring();
}

bool CImportArray::DeleteAt(int index)
{
    if (index < 0 || index >= GetSize() || !m_importers[size_t(index)])
        return false;
    // Moving out leaves the slot empty, so the later importers keep the indexes of
    // CImportArray::Index.
    std::unique_ptr<CBaseImport> gone = std::move(m_importers[size_t(index)]);
    // The thread must end before the importer's own members go.
    gone->RequestStop();
    gone->StopMonitoring();
    gone.reset();
    return true;
}

void CImportArray::RemoveAll()
{
    // The threads end before clear destroys the importers they use.
    StopAll();
    m_importers.clear();
}

void ImportService::CreateImporters()
{
    CImportArray *array = theImportArrayIfAny();
    if (!array)
        return;
    // Emptied first, so calling this again does not add a second set of importers.
    array->RemoveAll();
    // The order of the three Add calls must match CImportArray::Index.
    array->Add(std::make_unique<XITrackInvImport>());
    array->Add(std::make_unique<KVInvImport>(0));
    array->Add(std::make_unique<CapInvImport>(0));
    theApp().WriteLog(QStringLiteral("Importers created: %1").arg(array->GetSize()), QStringLiteral("theImportArray"), 5);
}

ImportService::ImportService() : m_sheduler(std::make_unique<ImportSheduler>()) {}

ImportService::~ImportService() = default;

void ImportService::SchedulerInit()
{
    m_sheduler->init();
}

void ImportService::InventoryImportStart(bool fromStartup)
{
    // Unfinished earlier runs are reported only for the call made at start-up.
    if (fromStartup)
        CBaseImport::ReportUnfinishedRun();
    m_sheduler->InventoryImportStart();
}

void ImportService::CancelAndWait()
{
    // Once the program's end was asked, the import threads get what is left
    // of its bound; one still running then is left to its owner's end.
    constexpr int NoBound = std::numeric_limits<int>::max();
    // left is NoBound while no exit has been asked, so StopWithin is skipped then. If the threads
    // do not end within the bound, the scheduler and the array are left as they are.
    const int left = ExitMsLeft(NoBound);
    if (left != NoBound && !StopWithin(left)) {
        theApp().WriteLog(QStringLiteral("an import thread did not end within the exit's bound"),
                          QStringLiteral("ImportService"), 3);
        return;
    }
    m_sheduler->CancelImport();
    if (CImportArray *array = theImportArrayIfAny())
        array->StopAll();
}

bool ImportService::StopWithin(int boundMs)
{
    const QDeadlineTimer deadline(boundMs);
    // Every wait draws on one deadline, so all the waits together stay within boundMs; once it has
    // passed, each wait gets zero.
    const auto rest = [&deadline] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    bool ended = true;
    CImportArray *array = theImportArrayIfAny();
    // Every run is asked first, so they end together rather than one after another.
    if (CapInvImporter *cap = m_sheduler->ScheduledCap())
        cap->Cancel();
    for (int i = 0; array && i < array->GetSize(); ++i)
        if (CBaseImport *importer = array->GetAt(i))
            importer->RequestStop();
    if (CapInvImporter *cap = m_sheduler->ScheduledCap())
        ended = cap->WaitForRun(rest()) && ended;
    for (int i = 0; array && i < array->GetSize(); ++i)
        if (CBaseImport *importer = array->GetAt(i))
            ended = importer->WaitForRun(rest()) && ended;
    return ended;
}

void ImportService::ResumeMonitor()
{
    m_sheduler->ResumeMonitor();
}
