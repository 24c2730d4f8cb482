/*
 * Loads a CAP inventory dump, either on a low-priority thread of its own or on the caller's thread
 * through Import. A run first waits for the shared import task slot. It then opens one
 * transaction, deletes the rows of its own SOURCE and inserts each usable line, adding part names
 * and makes from two reference tables. Progress goes to the attached ICapImportProgress under
 * m_mutex, and m_stop is checked before each line. Every failure and every cancel returns before
 * Commit, and the frame is notified before and after the run.
 */
#include "CapInvImporter.h"

#include "CBaseImport.h"
#include "CapInvImport.h"
#include "ImportText.h"

#include "app/AppCore.h"
#include "app/TasksDispatcher.h"
#include "app/ThreadWait.h"
#include "db/KVDatabase.h"

#include <climits>
#include <cstdlib>
#include <functional>

using namespace ImportText;

namespace {

// Zero-based column positions in a dump line; columns 4 and 7 to 11 are never read.
enum Field { Year = 0, Model = 1, InventoryNumber = 2, Price = 3, StockNumber = 5, Type = 6, Qty = 12, Mileage = 13 };

// Failures that end the run before or between the database steps.
struct CapFailure
{
    // Import shows this text in an error message box.
    QString text;
};

QString Text(std::string_view s)
{
    // Passes the size explicitly, so the view need not end in a null byte.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string Upper(std::string_view s)
{
    // Both lookups are searched with this form of the field, so a lower-case code in the file
    // still finds its entry.
    return Text(s).toUpper().toStdString();
}

// The header of a dump names these columns in this order.
bool IsHeader(const std::string &line)
{
    // Each word is searched from the end of the one before, case-insensitively.
    // "Year,Name,Number,Price,Conditions" passes, but "Name,Year,..." fails: after "year" is found
    // at 5, no "name" follows it.
    const std::string lower = ToLowerAscii(line);
    size_t at = 0;
    for (const char *word : {"year", "name", "number", "price", "conditions"}) {
        at = lower.find(word, at);
        if (at == std::string::npos)
            return false;
        at += std::char_traits<char>::length(word);
    }
    return true;
}

// Runs fn only when both the application and its main frame exist; otherwise the call does
// nothing.
void Frame(const std::function<void(IMainFrame &)> &fn)
{
    if (AppCore *app = theAppIfAny()) {
        if (IMainFrame *frame = app->Frame())
            fn(*frame);
    }
}

} // namespace

CapInvImporter::CapInvImporter(const QString &sourceFile, ICapImportProgress *progress)
    : m_progress(progress), m_source(sourceFile)
{
}

CapInvImporter::~CapInvImporter()
{
    // Setting the stop flag first lets a running Run leave its wait for the task slot or its line
    // loop.
    Cancel();
    // The thread uses this object: it ends before anything goes.
    m_thread.reset();
}

void CapInvImporter::SetSourceFile(const QString &path)
{
    // m_mutex guards m_source and m_progress, which the import thread reads while other threads
    // may set them.
    QMutexLocker lock(&m_mutex);
    m_source = path;
}

QString CapInvImporter::SourceFile() const
{
    QMutexLocker lock(&m_mutex);
    return m_source;
}

void CapInvImporter::SetProgress(ICapImportProgress *progress)
{
    QMutexLocker lock(&m_mutex);
    m_progress = progress;
}

void CapInvImporter::SetRange(int lines)
{
    QMutexLocker lock(&m_mutex);
    // Holding the mutex means SetProgress(nullptr) cannot complete while a call into the old
    // progress object is under way.
    if (m_progress)
        m_progress->SetRange(lines);
}

void CapInvImporter::Step()
{
    QMutexLocker lock(&m_mutex);
    if (m_progress)
        m_progress->Step();
}

bool CapInvImporter::IsRunning() const
{
    return !HasThreadEnded(m_thread.get());
}

bool CapInvImporter::WaitForRun(int timeoutMs)
{
    return WaitForThreadEnd(m_thread.get(), timeoutMs);
}

QThread *CapInvImporter::Start()
{
    if (IsRunning())
        return nullptr;
    // Cleared here so that a Cancel left over from an earlier run does not end the new one at
    // once.
    m_stop = false;
    m_thread.reset(QThread::create([this] {
        Run();
        // The thread's own database connection is released after Run and before the run is marked
        // ended.
        if (KVDatabase *db = theDatabaseIfAny())
            db->ReleaseThreadConnection();
        MarkRunEnded();
    }));
    m_thread->start(QThread::LowestPriority);
    return m_thread.get();
}

void CapInvImporter::Run()
{
    {
        TasksDispatcher &tasks = theTasksDispatcher();
        bool begun = false;
        // The slot is retried until it is free, and m_stop is checked between tries. A cancel
        // while another import holds the slot therefore returns without importing anything.
        while (!m_stop && !begun)
            begun = tasks.TryBeginTask(CBaseImport::ImportTask, 100);
        if (!begun)
            return;
        m_imported = false;
        Frame([](IMainFrame &f) { f.NotifyCatalogChanged(); });
        try {
            Import();
        } catch (...) {
            theApp().WriteLog(QStringLiteral("CapInvImporter: Unknown error."), QStringLiteral("InvImp."), 1);
        }
        tasks.EndTask(CBaseImport::ImportTask);
    }
    Frame([](IMainFrame &f) { f.NotifyCatalogChanged(); });
    // The tray message appears only when Import committed at least one row.
    if (m_imported)
        Frame([](IMainFrame &f) { f.ShowTrayMessage(QStringLiteral("Data import completed.\nClick here to see."), 1); });
}

int CapInvImporter::Import()
{
    // The path is read once under the mutex, so a SetSourceFile call during the run does not
    // affect it.
    const QString path = SourceFile();
    m_imported = false;
    SqlConnection *connection = nullptr;
    std::unique_ptr<SqlTransaction> transaction;
    try {
        connection = &theDatabase().Connection();
        transaction = std::make_unique<SqlTransaction>(*connection);
    } catch (const DbException &e) {
        KVDatabase::ShowError(QStringLiteral("Can not import"), e);
        return -1;
    }
    int rows = -1;
    try {
        rows = ImportRows(*connection, path);
    } catch (const CapFailure &f) {
        theApp().ShowMessageBox(f.text, QStringLiteral("Error"), MsgBox::IconError);
        return -1;
    } catch (const ImportException &e) {
        theApp().ShowMessageBox(e.Text(), QStringLiteral("Error"), MsgBox::IconError);
        return -1;
    } catch (const DbException &e) {
        KVDatabase::ShowError(QStringLiteral("Import error"), e);
        return -1;
    }
    if (rows < 0)
        return -1;  // told already, or cancelled: the transaction rolls back
    try {
        transaction->Commit();
    } catch (const DbException &e) {
        KVDatabase::ShowError(QStringLiteral("DB Error"), e);
        return -1;
    }
    // A committed dump with no usable line has still deleted the old rows, yet it counts as no
    // import.
    m_imported = rows > 0;
    return rows;
}

int CapInvImporter::ImportRows(SqlConnection &connection, const QString &path)
{
    CapInvImport::Lookup parts;
    CapInvImport::Lookup makes;
    // Part names are keyed by part code, and make names by model, as the lookups below use them.
    CapInvImport::LoadLookup(parts, CapInvImport::GetRefFilePath(QStringLiteral("parts-codes.csv")), 1, 2, ';');
    CapInvImport::LoadLookup(makes, CapInvImport::GetRefFilePath(QStringLiteral("make-models.csv")), 1, 2, ';');

    LineReader reader;
    if (!reader.Open(path))
        throw CapFailure{QStringLiteral("Unable to open file ") + path};
    std::string line;
    LineFault fault;
    // An empty file or a missing header throws before the DELETE, so the existing rows stay
    // untouched.
    if (!reader.Next(line, fault))
        throw CapFailure{QStringLiteral("The source file is empty.")};
    if (!IsHeader(line))
        throw CapFailure{QStringLiteral("Invalid file format.")};
    const int64_t total = ImportText::CountLines(path);
    Frame([](IMainFrame &f) { f.SetStatusText(QStringLiteral("Importing data:")); });
    // The count includes the header line, which takes the first Step below; larger counts are
    // clamped to INT_MAX.
    SetRange(int(qMin<int64_t>(total, INT_MAX)));

    try {
        // The delete runs inside the same transaction as the inserts, so a rollback restores the
        // old rows.
        connection.Exec(QStringLiteral("DELETE FROM Inventory WHERE SOURCE = ?"), {QString::fromLatin1(Source)});
    } catch (const DbException &e) {
        KVDatabase::ShowError(QStringLiteral("Import Error"), e);
        return -1;
    }
    // P_HANDLING, P_CORE_DEPOSIT and P_WEIGHT are fixed in the SQL; the other 12 columns are bound
    // per line.
    SqlStatement &insert = connection.Prepare(QByteArrayLiteral(
        "INSERT INTO Inventory ([P_NAME], [P_CATEGORY], [P_INTERCHANGE_NUMBER], [V_YEAR], [V_MAKE], [V_MODEL], "
        "[P_TYPE], [P_STOCK_NUMBER], [P_PRICE], [P_QUANTITY], [P_NOTES], [P_HANDLING], [SOURCE], [P_CORE_DEPOSIT], "
        "[P_WEIGHT]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0.0, ?, 0, 0)"));
    int inserted = 0;
    Step();
    FieldSplitter fields;
    while (reader.Next(line, fault)) {
        // Returning here leaves the transaction uncommitted.
        if (m_stop)
            return -1;
        Step();
        // A faulty line still counts as a step, so progress reaches the total.
        if (fault != LineFault::None)
            continue;
        TrimRight(line);
        MakeUtf8(line);
        if (!fields.Split(line, ',') || !fields.Has(InventoryNumber))
            continue;
        // A column the line does not have reads as empty.
        auto field = [&fields](int i) { return fields.Has(i) ? fields.Text(i) : std::string_view(); };
        const std::string_view number = field(InventoryNumber);
        // The code is what comes before the first '-', or else before the first '.'. So "123-A"
        // gives "123" and "45.6" gives "45", but "12.3-4" gives "12.3".
        size_t cut = number.find('-');
        if (cut == std::string_view::npos)
            cut = number.find('.');
        const std::string_view code = number.substr(0, cut);
        const auto name = parts.find(Upper(code));
        // Lines whose code has no part name, or an empty one, are skipped.
        if (name == parts.end() || name->second.empty())
            continue;
        const double price = ParseDouble(fields.Has(Price) ? fields.Raw(Price) : std::string_view());
        const int64_t qty = ParseLong(fields.Has(Qty) ? fields.Raw(Qty) : std::string_view());
        if (price == 0)
            continue;
        const auto make = makes.find(Upper(field(Model)));
        const std::string type = Upper(field(Type));
        const int64_t mileage = ParseLong(fields.Has(Mileage) ? fields.Raw(Mileage) : std::string_view());
        // The part code read as a whole number, down to its hundred.
        const int64_t category = ParseLong(code) / 100 * 100;
        // Type "NEW" or "NTO", in any case, becomes New; anything else, including empty, becomes
        // Used. The mileage is stored as a note: "85" or "-85" gives "Mileage: 85000".
        insert.Reset()
            .Bind(1, Text(name->second))
            .Bind(2, QString::number(category))
            .Bind(3, Text(number))
            .Bind(4, Text(field(Year)))
            .Bind(5, make == makes.end() ? QString() : Text(make->second))
            .Bind(6, Text(field(Model)))
            .Bind(7, type == "NEW" || type == "NTO" ? QStringLiteral("New") : QStringLiteral("Used"))
            .Bind(8, Text(field(StockNumber)))
            .Bind(9, price)
            .Bind(10, qint64(qty))
            .Bind(11, QStringLiteral("Mileage: %1").arg(std::llabs(mileage) * 1000))
            .Bind(12, QString::fromLatin1(Source));
        insert.Exec();
        ++inserted;
    }
    // A read failure partway through throws, so the rows deleted and inserted so far are not
    // committed.
    if (reader.Failed())
        throw CapFailure{QStringLiteral("Unable to open file ") + path};
    // Checked again because a cancel after the last line's check would otherwise let the rows be
    // committed.
    return m_stop ? -1 : inserted;
}
