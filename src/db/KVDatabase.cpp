#include "KVDatabase.h"

#include "ReadBeside.h"
#include "Schema.h"
#include "XOrderSet.h"

#include "app/AppCore.h"
#include "app/Constants.h"
#include "app/ForegroundRun.h"
#include "app/PaymentVault.h"
#include "app/ThreadWait.h"
#include "app/UnfinishedFiles.h"
#include "app/XSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <optional>

namespace {

const QString kUserInfo = QStringLiteral("UserInfo");

// Creates an empty file readable by the member only (SQLite takes an empty
// file as an empty database, and gives its side files the same mode).
bool CreatePrivateFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

void MakePrivate(const QString &path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

const char *const kSideSuffixes[] = {"-wal", "-shm", "-journal"};
// Where a swap keeps the old file until its successor is in place.
constexpr char kAsideSuffix[] = ".old~";
constexpr char kBackupWorkPrefix[] = ".backup-";
constexpr char kRestoreWorkPrefix[] = ".restore-";

} // namespace

void KVDatabase::Log(const QString &message, const QString &context, int level)
{
    if (AppCore *app = theAppIfAny())
        app->WriteLog(message, context, level);
}

QString GetDataFilePath(const QString &fileName)
{
    return theApp().GetDataFolder() + fileName;
}

KVDatabase &theDatabase()
{
    return Globals::Require<KVDatabase>(GlobalSlot::Database, "theDatabase");
}

KVDatabase *theDatabaseIfAny()
{
    return Globals::As<KVDatabase>(GlobalSlot::Database);
}

KVDatabase::KVDatabase()
{
    // Before a payment key is made, the vault asks what is stored sealed.
    PaymentVault::SetStoredProbe([] { return XOrderSet::StoredSealed(); });
}

KVDatabase::~KVDatabase()
{
    m_background.reset();
    m_readerBeside.reset();
    m_beside.reset();
    CloseAll();
}

BackgroundReads &KVDatabase::Background()
{
    if (!m_background)
        m_background = std::make_unique<BackgroundReads>(*this);
    return *m_background;
}

BackgroundReads::Hold KVDatabase::HoldBackground()
{
    return BackgroundReads::Hold(m_background.get());
}

ReadBeside &KVDatabase::Beside()
{
    // A reader beside takes one thread's statements: the background reader,
    // which places kept rows for the lists it fills, has one of its own.
    std::unique_ptr<ReadBeside> &beside = OnBackgroundReader() ? m_readerBeside : m_beside;
    if (!beside)
        beside = std::make_unique<ReadBeside>(*this);
    return *beside;
}

bool KVDatabase::OnBackgroundReader() const
{
    return m_background && m_background->ReaderThread() == QThread::currentThreadId();
}

// --- connections ------------------------------------------------------------------------

QString KVDatabase::DatabasePath() const
{
    return GetDataFilePath(QLatin1String(Korvant::DatabaseFileName));
}

namespace {

// Set for as long as the thread lives.
struct ThreadAlive
{
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(true);
    ~ThreadAlive() { flag->store(false); }
};
thread_local ThreadAlive t_alive;

} // namespace

bool KVDatabase::OwnerEnded(const Owned &owned)
{
    if (!owned.alive->load())
        return true;
    // A thread Qt started: its object is ours and not deleted under this.
    return !owned.adopted && (!owned.started || owned.started->isFinished());
}

std::shared_ptr<SqlConnection> KVDatabase::ConnectionPtr()
{
    const Qt::HANDLE thread = QThread::currentThreadId();
    const std::shared_ptr<std::atomic<bool>> &alive = t_alive.flag;
    QMutexLocker lock(&m_mutex);
    auto it = m_connections.find(thread);
    if (it != m_connections.end()) {
        if (it->alive == alive && it->connection->IsOpen())
            return it->connection;
        // Closed, or left by an ended thread whose id this one has now.
        if (it->alive != alive)
            it->connection->Close();
        m_connections.erase(it);
    }
    const QString path = DatabasePath();
    if (!QFileInfo::exists(path))
        CreatePrivateFile(path);
    auto connection = std::make_shared<SqlConnection>(path);
    QThread *self = QThread::currentThread();
    const bool adopted = qstrcmp(self->metaObject()->className(), "QAdoptedThread") == 0;
    m_connections.insert(thread, Owned{connection, alive, adopted ? nullptr : QPointer<QThread>(self), adopted});
    return connection;
}

SqlConnection &KVDatabase::Connection()
{
    return *ConnectionPtr();
}

bool KVDatabase::CloseAll()
{
    // Under the hold the background reader steps on nothing; its next read
    // opens anew.
    const BackgroundReads::Hold hold = HoldBackground();
    const Qt::HANDLE reader = m_background ? m_background->ReaderThread() : nullptr;
    // The reader beside serves the work of the thread that closes (the
    // window's): it ends, after its statement, with its connection; the
    // background reader's, idle under the hold, too.
    m_beside.reset();
    m_readerBeside.reset();
    const std::shared_ptr<std::atomic<bool>> &self = t_alive.flag;
    QMutexLocker lock(&m_mutex);
    int left = 0;
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (it->alive == self || (reader && it.key() == reader) || OwnerEnded(*it)) {
            it->connection->Close();
            it = m_connections.erase(it);
        } else {
            ++left;
            ++it;
        }
    }
    if (left > 0)
        Log(QStringLiteral("%1 connection(s) of running threads left open").arg(left), QStringLiteral("KVDatabase"), 3);
    return left == 0;
}

void KVDatabase::ReleaseThreadConnection()
{
    QMutexLocker lock(&m_mutex);
    auto it = m_connections.find(QThread::currentThreadId());
    if (it != m_connections.end()) {
        it->connection->Close();
        m_connections.erase(it);
    }
}

int KVDatabase::OpenConnectionCount() const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const auto &c : m_connections)
        n += c.connection->IsOpen() ? 1 : 0;
    return n;
}

// --- errors -------------------------------------------------------------------------------

void KVDatabase::ShowError(const QString &operation, const DbException &e)
{
    ShowError(operation, e.Source(), e.Description());
}

void KVDatabase::ShowError(const QString &operation, const QString &source, const QString &description)
{
    const QString text = QStringLiteral("%1.\nSource : %2\nDescription : %3").arg(operation, source, description);
    if (AppCore *app = theAppIfAny())
        app->ShowMessageBox(text, QStringLiteral("Error"), MsgBox::IconError);
}

// --- creation and UserInfo ----------------------------------------------------------------

bool KVDatabase::FileExists(const QString &path)
{
    return QFileInfo::exists(path);
}

QString KVDatabase::GetPassportId() const
{
    QMutexLocker lock(&m_mutex);
    return m_passportId;
}

QString KVDatabase::GetDbVersion() const
{
    QMutexLocker lock(&m_mutex);
    return m_dbVersion;
}

bool KVDatabase::CreateDatabase(const QString &path)
{
    if (!CreatePrivateFile(path)) {
        ShowError(QStringLiteral("Can not create database"), path, QStringLiteral("the file cannot be written"));
        return false;
    }
    return true;
}

bool KVDatabase::CreateTables(SqlConnection &c)
{
    try {
        for (const TableDef &t : Schema::Tables())
            c.ExecScript(t.CreateTableSql());
        return true;
    } catch (const DbException &e) {
        ShowError(QStringLiteral("Can not create table"), e);
        return false;
    }
}

bool KVDatabase::CreateIndexes(SqlConnection &c)
{
    try {
        for (const TableDef &t : Schema::Tables())
            for (const QByteArray &sql : t.CreateIndexSql())
                c.ExecScript(sql);
        return true;
    } catch (const DbException &e) {
        ShowError(QStringLiteral("Can not create indexes"), e);
        return false;
    }
}

namespace {
// The statements that make the indexes of the description `c`'s file lacks.
std::vector<QByteArray> MissingIndexSql(SqlConnection &c)
{
    QSet<QString> have;
    SqlStatement &st = c.Prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
    while (st.Step())
        have.insert(st.Text(0).toLower());
    st.Reset();
    std::vector<QByteArray> missing;
    for (const TableDef &t : Schema::Tables()) {
        const std::vector<QByteArray> sql = t.CreateIndexSql(true);
        for (size_t i = 0; i < t.indexes.size() && i < sql.size(); ++i)
            if (!have.contains(QString::fromLatin1(TableDef::IndexName(t.name, t.indexes[i])).toLower()))
                missing.push_back(sql[i]);
    }
    return missing;
}

// The program's end, or, on the wait's own thread, its Cancel or its bound.
bool IndexWorkStops()
{
    return ForegroundRun::EndRequested() || IsWaitCancelled() || WaitRemainingMs() == 0;
}
} // namespace

void KVDatabase::AddMissingIndexes()
{
    // A file of this version made before an index joined the description
    // gets it now; one that cannot be made only costs speed. Building one
    // reads its whole table (seconds on a yard's file): that runs off the
    // window's thread under its one wait, on a connection of its own; one
    // stopped (Cancel, the program's end) is built at the next start.
    std::vector<QByteArray> missing;
    try {
        missing = MissingIndexSql(Connection());
    } catch (const DbException &e) {
        Log(QStringLiteral("Can not create indexes: ") + e.Description(), QString(), 3);
        return;
    }
    if (missing.empty())
        return;
    RunStartFileWork(QStringLiteral("Building the database's indexes..."), QStringLiteral("Can not create indexes: "),
                     QStringLiteral("Indexes: stopped, the rest is built at the next start"), [&](SqlConnection &c) {
                         for (const QByteArray &sql : missing) {
                             if (IndexWorkStops())
                                 return;
                             c.ExecScript(sql);
                         }
                     });
}

bool KVDatabase::RunStartFileWork(const QString &operation, const QString &failure, const QString &stopped,
                                  const std::function<void(SqlConnection &)> &work)
{
    const QString path = DatabasePath();
    std::optional<DbException> error;
    const bool cut = RunFileWork(operation, &IndexWorkStops, [&] {
        try {
            SqlConnection c(path);
            c.InterruptWhen(&IndexWorkStops);
            work(c);
        } catch (const DbException &e) {
            error = e;
        }
    });
    if (cut)
        Log(stopped, QString(), 3);
    else if (error)
        Log(failure + error->Description(), QString(), 3);
    return !cut && !error;
}

void KVDatabase::KeepQuoteCounts(SqlConnection &c, bool fill)
{
    for (const QByteArray &sql : Schema::QuoteCountTriggerSql(true))
        c.ExecScript(sql);
    if (fill) {
        for (const QByteArray &sql : Schema::QuoteCountFillSql())
            c.ExecScript(sql);
    }
}

void KVDatabase::AddQuoteCounts()
{
    try {
        if (QuoteCountsKept())
            return;
        SqlConnection &c = Connection();
        // The columns at once: the record sets read them, and adding one
        // only rewrites the table's description.
        {
            SqlTransaction tr(c);
            for (const char *table : {"Queries", "Queries_Cars"}) {
                const TableDef &t = Schema::Require(QLatin1String(table));
                for (const char *column : {"QUOTE_TOTAL_COUNT", "QUOTE_NEW_COUNT"}) {
                    if (c.Scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?"),
                                 {QString::fromLatin1(table), QString::fromLatin1(column)})
                            .toInt() == 0)
                        c.ExecScript("ALTER TABLE [" + QByteArray(table) + "] ADD COLUMN " +
                                     t.Column(QLatin1String(column))->Ddl());
                }
            }
            tr.Commit();
        }
    } catch (const DbException &e) {
        Log(QStringLiteral("Can not add the quote counts: ") + e.Description(), QString(), 3);
        return;
    }
    // The triggers and every query's counts in one transaction: counting reads
    // every quote (seconds on a yard's file), so it runs off the window's
    // thread under its one wait. Stopped, nothing of it stays; the counters
    // count quote by quote meanwhile, and the next start does it again.
    if (RunStartFileWork(QStringLiteral("Counting the quotes of each query..."),
                         QStringLiteral("Can not add the quote counts: "),
                         QStringLiteral("Quote counts: stopped, made at the next start"), [](SqlConnection &c) {
                             SqlTransaction tr(c);
                             KeepQuoteCounts(c, true);
                             if (IndexWorkStops())
                                 return;
                             tr.Commit();
                         }))
        m_quoteCountsKept = true;
}

bool KVDatabase::QuoteCountsKept()
{
    if (m_quoteCountsKept)
        return true;
    const QStringList triggers = Schema::QuoteCountTriggers();
    QStringList marks;
    QVariantList names;
    for (const QString &t : triggers) {
        marks << QStringLiteral("?");
        names << t;
    }
    const int kept = Connection()
                         .Scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (%1)")
                                     .arg(marks.join(QStringLiteral(", "))),
                                 names)
                         .toInt();
    if (kept == triggers.size())
        m_quoteCountsKept = true;
    return m_quoteCountsKept;
}

bool KVDatabase::WriteUserInfo(SqlConnection &c, const QString &passportId, const QString &version)
{
    try {
        // Exactly one row, whatever the file held before.
        SqlTransaction tr(c);
        c.Exec(QStringLiteral("DELETE FROM [UserInfo]"));
        c.Exec(QStringLiteral("INSERT INTO [UserInfo] ([PASSPORT_ID], [DB_VER]) VALUES (?, ?)"),
               {passportId, version});
        tr.Commit();
        return true;
    } catch (const DbException &e) {
        ShowError(QStringLiteral("Can not update UserInfo table"), e);
        return false;
    }
}

bool KVDatabase::ReadUserInfo()
{
    const QString file = QLatin1String(Korvant::DatabaseFileName);
    try {
        Log(QStringLiteral("Получаем список таблиц..."), file, 4);
        SqlConnection &c = Connection();
        Log(QStringLiteral("Проверяем, существует ли такая таблица..."), file, 4);
        const bool hasTable =
            c.Scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                     {kUserInfo}).toInt() > 0;
        if (!hasTable)
            return true;
        Log(QStringLiteral("Открываем соединение..."), file, 4);
        Log(QStringLiteral("Открываем таблицу..."), file, 4);
        SqlStatement &st = c.Prepare(QStringLiteral("SELECT [PASSPORT_ID], [DB_VER] FROM [UserInfo] LIMIT 1"));
        if (st.Step()) {
            Log(QStringLiteral("Получаем Passport_ID и DBVer..."), file, 4);
            QMutexLocker lock(&m_mutex);
            m_passportId = st.Text(0);
            m_dbVersion = st.Text(1);
        }
        st.Reset();
        return true;
    } catch (const DbException &e) {
        ShowError(QStringLiteral("Can not get user info"), e);
        return false;
    }
}

bool KVDatabase::init()
{
    const QString path = DatabasePath();
    RecoverFromInterruptedSwap(path);
    if (!FileExists(path)) {
        // Built under another name and renamed in whole: a kill while it is
        // built must not leave a file that passes for a database.
        const QString fresh = path + QStringLiteral(".new~");
        RemoveWithSideFiles(fresh);
        if (!CreateDatabase(fresh))
            return false;
        try {
            {
                SqlConnection c(fresh);
                SqlTransaction tr(c);
                if (!CreateTables(c))
                    return false;
                KeepQuoteCounts(c, false);
                m_quoteCountsKept = true;
                {
                    QMutexLocker lock(&m_mutex);
                    m_dbVersion = QLatin1String(SchemaVersion);
                }
                if (!WriteUserInfo(c, QString(), QLatin1String(SchemaVersion)))
                    return false;
                CreateIndexes(c);
                tr.Commit();
            }
            if (!SwapFiles(fresh, path)) {
                ShowError(QStringLiteral("Can not create database"), path, QStringLiteral("the file cannot be written"));
                return false;
            }
            Connection();
        } catch (const DbException &e) {
            RemoveWithSideFiles(fresh);
            ShowError(QStringLiteral("Can not create database"), e);
            return false;
        }
    } else {
        // A file copied in, or made under a looser umask, is the member's alone
        // before it is opened (SQLite gives its side files the same mode).
        MakePrivate(path);
        ReadUserInfo();
        if (GetDbVersion() == QLatin1String(SchemaVersion)) {
            // The counts first: the index that covers them is then built once, on their values.
            AddQuoteCounts();
            AddMissingIndexes();
        }
    }
    Log(QStringLiteral("Init database: [OK]"), QString(), 4);
    return true;
}

void KVDatabase::SetPassportId(const QString &passportId)
{
    QString version;
    {
        QMutexLocker lock(&m_mutex);
        m_passportId = passportId;
        if (m_dbVersion.isEmpty())
            m_dbVersion = QLatin1String(SchemaVersion);
        version = m_dbVersion;
    }
    try {
        WriteUserInfo(Connection(), passportId, version);
    } catch (const DbException &e) {
        ShowError(QStringLiteral("Can not update UserInfo table"), e);
    }
}

qint64 KVDatabase::GetDatabaseSize() const
{
    const QFileInfo info(DatabasePath());
    return info.exists() ? info.size() : 0;
}

// --- statements -------------------------------------------------------------------------

bool KVDatabase::ExecuteSQL(const QString &sql, const QVariantList &args)
{
    try {
        Connection().Exec(sql, args);
        return true;
    } catch (const DbException &e) {
        ShowError(QStringLiteral("Can not execute the sql."), e);
        return false;
    }
}

void KVDatabase::Execute(const QString &sql, const QVariantList &args)
{
    Connection().Exec(sql, args);
}

int KVDatabase::ExecuteScalar(const QString &sql, const QVariantList &args)
{
    SqlStatement &st = Connection().Prepare(sql);
    st.BindAll(args);
    int result = -1;
    if (st.Step())
        result = st.IsNull(0) ? 0 : st.Int(0);
    st.Reset();
    return result;
}

// --- file swaps -----------------------------------------------------------------------------

void KVDatabase::RemoveWithSideFiles(const QString &path)
{
    QFile::remove(path);
    for (const char *suffix : kSideSuffixes)
        QFile::remove(path + QLatin1String(suffix));
}

static KVDatabase::RenameFault &Fault()
{
    static KVDatabase::RenameFault fault;
    return fault;
}

void KVDatabase::SetRenameFault(RenameFault fault)
{
    Fault() = std::move(fault);
}

static bool RenameWithSideFiles(const QString &from, const QString &to)
{
    if ((Fault() && Fault()(from, to)) || !QFile::rename(from, to))
        return false;
    for (const char *suffix : kSideSuffixes) {
        const QString side = from + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            QFile::rename(side, to + QLatin1String(suffix));
    }
    return true;
}

// A swap killed after the old file went aside and before the new one came in
// leaves no database: the old one is put back rather than a new empty one
// created. A swap killed later leaves only files nobody needs.
void KVDatabase::RecoverFromInterruptedSwap(const QString &path)
{
    const QString aside = path + QLatin1String(kAsideSuffix);
    if (QFileInfo::exists(aside)) {
        if (QFileInfo::exists(path))
            RemoveWithSideFiles(aside);
        else if (RenameWithSideFiles(aside, path))
            Log(QStringLiteral("Init database: the database of an interrupted swap was put back"), QString(), 3);
    }
    RemoveWithSideFiles(path + QStringLiteral(".~tmp"));
    RemoveWithSideFiles(path + QStringLiteral(".new~"));
    RemoveWithSideFiles(GetDataFilePath(QLatin1String(Korvant::TempDatabaseFileName)));
    RemoveLeftovers();
}

QString KVDatabase::WorkFolderTemplate(WorkCopy kind)
{
    return theApp().GetDataFolder() + QLatin1String(kind == WorkCopy::Backup ? kBackupWorkPrefix : kRestoreWorkPrefix) +
           QStringLiteral("XXXXXX");
}

// Each holds a whole copy of the database, so they would pile up run after
// run. Only our own names go, and no link is followed: a link in the data
// folder, or in such a folder, is none of ours to empty.
void KVDatabase::RemoveLeftovers()
{
    const QString folder = theApp().GetDataFolder();
    static const QRegularExpression ours(QStringLiteral("^(%1|%2)[A-Za-z0-9]{6}$")
                                             .arg(QRegularExpression::escape(QLatin1String(kBackupWorkPrefix)),
                                                  QRegularExpression::escape(QLatin1String(kRestoreWorkPrefix))));
    const auto isKind = [](const QString &path, mode_t kind) {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
    };
    int removed = 0;
    const QDir data(folder);
    for (const QString &name : data.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString work = data.filePath(name);
        if (!ours.match(name).hasMatch() || !isKind(work, S_IFDIR))
            continue;
        const QDir inside(work);
        for (const QString &entry :
             inside.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            // A link goes itself, never what it points to; a folder was never ours to make.
            if (!isKind(inside.filePath(entry), S_IFDIR))
                ::unlink(QFile::encodeName(inside.filePath(entry)).constData());
        }
        if (::rmdir(QFile::encodeName(work).constData()) == 0)
            ++removed;
    }
    removed += UnfinishedFiles::Sweep(UnfinishedFiles::RecordOfDataFolder());
    if (removed > 0)
        Log(QStringLiteral("Init database: removed %1 copies an interrupted backup or restore left").arg(removed),
            QString(), 3);
}

bool KVDatabase::SwapFiles(const QString &replacement, const QString &target)
{
    const QString aside = target + QLatin1String(kAsideSuffix);
    RemoveWithSideFiles(aside);
    const bool hadTarget = QFileInfo::exists(target);
    // The good file is only moved aside, never deleted, until its successor is in place.
    if (hadTarget && !RenameWithSideFiles(target, aside))
        return false;
    // Side files of the old file must never meet the new one.
    for (const char *suffix : kSideSuffixes)
        QFile::remove(target + QLatin1String(suffix));
    if (!RenameWithSideFiles(replacement, target)) {
        if (hadTarget)
            RenameWithSideFiles(aside, target);
        return false;
    }
    MakePrivate(target);
    RemoveWithSideFiles(aside);
    return true;
}

bool KVDatabase::VerifyDatabaseFile(const QString &path, QString *why, bool (*stop)())
{
    if (!SqlValue::HasSqliteHeader(path)) {
        *why = QStringLiteral("the file is not a database");
        return false;
    }
    try {
        SqlConnection::Options o;
        o.create = false;
        o.wal = false;
        SqlConnection c(path, o);
        c.InterruptWhen(stop);
        const QString check = c.Scalar(QStringLiteral("PRAGMA quick_check")).toString();
        if (check != QLatin1String("ok")) {
            *why = check;
            return false;
        }
        if (c.Scalar(QStringLiteral("SELECT COUNT(*) FROM [UserInfo]")).toInt() < 1) {
            *why = QStringLiteral("the file has no user info");
            return false;
        }
        return true;
    } catch (const DbException &e) {
        *why = e.Description();
        return false;
    }
}

// --- conversion -------------------------------------------------------------------------------

bool KVDatabase::ConvertInto(const QString &oldPath, const QString &newPath)
{
    QString step = QStringLiteral("Can not convert database");
    try {
        SqlConnection c(newPath);
        {
            SqlTransaction tr(c);
            if (!CreateTables(c))
                return false;
            tr.Commit();
        }
        step = QStringLiteral("Can not get schema of database");
        if (!SqlValue::HasSqliteHeader(oldPath) && QFileInfo(oldPath).size() > 0)
            throw DbException(26, step, oldPath, QStringLiteral("file is not a database"));
        c.Exec(QStringLiteral("ATTACH DATABASE ? AS old"), {oldPath});
        QStringList oldTables;
        {
            SqlStatement &st =
                c.Prepare(QStringLiteral("SELECT name FROM old.sqlite_master WHERE type = 'table' ORDER BY rowid"));
            while (st.Step())
                oldTables << st.Text(0);
            st.Reset();
        }
        auto oldColumns = [&c](const QString &table) {
            QStringList cols;
            SqlStatement &st = c.Prepare(QStringLiteral("SELECT name FROM pragma_table_info(?, 'old')"));
            st.Bind(1, table);
            while (st.Step())
                cols << st.Text(0);
            st.Reset();
            return cols;
        };

        SqlTransaction tr(c);
        for (const QString &name : oldTables) {
            const TableDef *table = Schema::Find(name);
            if (name.contains(QLatin1String("MSys")) || name.startsWith(QLatin1String("sqlite_")) || !table)
                continue;
            step = QStringLiteral("Can not get schema of table");
            // Only names of the current schema reach the statement: nothing of the old file is pasted in.
            QStringList list;
            for (const QString &col : oldColumns(name)) {
                const ColumnDef *def = table->Column(col);
                if (def && col != QLatin1String("C_EMAIL"))
                    list << QStringLiteral("[%1]").arg(QLatin1String(def->name));
            }
            if (list.isEmpty())
                continue;
            step = QStringLiteral("Can not convert database");
            const QString cols = list.join(QStringLiteral(", "));
            c.Exec(QStringLiteral("INSERT INTO main.[%1] (%2) SELECT %2 FROM old.[%1]")
                       .arg(QLatin1String(table->name), cols));
        }
        for (const char *table : {"Queries", "Quotes"})
            c.Exec(QStringLiteral("UPDATE [%1] SET RECIVE_DATE = POST_DATE WHERE RECIVE_DATE IS NULL")
                       .arg(QLatin1String(table)));

        // Messages of the older layout name their context by one of three columns.
        const auto hasTable = [&oldTables](const char *t) {
            return oldTables.contains(QLatin1String(t), Qt::CaseInsensitive);
        };
        if (hasTable("Messages")) {
            const QStringList cols = oldColumns(QStringLiteral("Messages"));
            if (!cols.contains(QLatin1String("CONTEXT_ID"), Qt::CaseInsensitive)) {
                QStringList select;
                QStringList types;
                for (const char *col : {"QUERY_ID", "QUOTE_ID", "BROADCAST_ID"}) {
                    if (cols.contains(QLatin1String(col), Qt::CaseInsensitive)) {
                        select << QStringLiteral("[%1]").arg(QLatin1String(col));
                        types << QString::fromLatin1(col).section(QLatin1Char('_'), 0, 0).toLower();
                    }
                }
                if (!select.isEmpty()) {
                    struct Row { QString id, type, context; };
                    QList<Row> rows;
                    SqlStatement &st = c.Prepare(
                        QStringLiteral("SELECT [ID], %1 FROM old.[Messages]").arg(select.join(QStringLiteral(", "))));
                    while (st.Step()) {
                        for (int i = 0; i < types.size(); ++i) {
                            const QString context = st.Text(i + 1);
                            if (!context.isEmpty()) {
                                rows.append({st.Text(0), types[i], context});
                                break;
                            }
                        }
                    }
                    st.Reset();
                    for (const Row &r : rows)
                        c.Exec(QStringLiteral("UPDATE [Messages] SET CONTEXT_TYPE = ?, CONTEXT_ID = ? WHERE ID = ?"),
                               {r.type, r.context, r.id});
                }
            }
        }
        KeepQuoteCounts(c, true);
        if (!CreateIndexes(c))
            return false;

        QString passport;
        {
            QMutexLocker lock(&m_mutex);
            if (m_passportId.isEmpty()) {
                if (XSettings *s = theSettingsIfAny())
                    m_passportId = s->GetString(Setting::PassportId);
            }
            m_dbVersion = QLatin1String(SchemaVersion);
            passport = m_passportId;
        }
        if (!WriteUserInfo(c, passport, QLatin1String(SchemaVersion)))
            return false;
        tr.Commit();
        c.Exec(QStringLiteral("DETACH DATABASE old"));
        c.Close();
        return true;
    } catch (const DbException &e) {
        ShowError(step, e);
        return false;
    }
}

bool KVDatabase::ConvertDatabase()
{
    const QString oldPath = DatabasePath();
    const QString newPath = GetDataFilePath(QLatin1String(Korvant::TempDatabaseFileName));
    RemoveWithSideFiles(newPath);
    if (!CreatePrivateFile(newPath)) {
        ShowError(QStringLiteral("Can not create database"), newPath, QStringLiteral("the file cannot be written"));
        return false;
    }
    if (!ConvertInto(oldPath, newPath)) {
        // The old file stays as it was; the unfinished one goes.
        RemoveWithSideFiles(newPath);
        return false;
    }
    // No background read opens the old file between the close and the swap.
    const BackgroundReads::Hold hold = HoldBackground();
    if (!CloseAll() || !SwapFiles(newPath, oldPath)) {
        if (AppCore *app = theAppIfAny())
            app->ShowMessageBox(QStringLiteral("Database file error: access denied!"), QStringLiteral("Error"),
                                MsgBox::IconError);
        RemoveWithSideFiles(newPath);
        return false;
    }
    Log(QStringLiteral("Convert database: [OK]"), QString(), 4);
    return true;
}

// --- compaction ---------------------------------------------------------------------------------

bool KVDatabase::RunFileWork(const QString &operation, bool (*stop)(), const std::function<void()> &work, int boundMs)
{
    bool cut = false;
    WaitSpec spec;
    spec.operation = operation;
    spec.boundMs = boundMs;
    RunOffMainThread(
        [&] {
            work();
            cut = stop && stop();
        },
        spec);
    return cut;
}

bool KVDatabase::CompactDatabase(bool (*stop)(), QString *whyNot)
{
    const QString path = DatabasePath();
    const QString temp = GetDataFilePath(QLatin1String(Korvant::TempDatabaseFileName));
    // Whether the work was stopped is read where it runs: a wait's Cancel is seen on its own thread only.
    bool cut = false;
    const auto stopped = [stop, &cut] { return cut || (stop && stop()); };
    const auto fail = [&](const QString &why) {
        RemoveWithSideFiles(temp);
        const bool wasStopped = stopped();
        Log(QStringLiteral("Compaction: ") + (wasStopped ? QStringLiteral("stopped") : why), QString(), 3);
        if (whyNot)
            *whyNot = wasStopped ? QStringLiteral("it was cancelled") : why;
        return false;
    };
    RemoveWithSideFiles(temp);
    if (!CreatePrivateFile(temp))
        return fail(QStringLiteral("its work file cannot be created"));
    // The copy and its check take seconds on a large file: they run off the
    // window's thread, under its one wait, so Exit and Cancel reach them.
    std::optional<DbException> error;
    QString why;
    cut = RunFileWork(QStringLiteral("Compacting the database..."), stop, [&] {
        try {
            SqlConnection c(path);
            c.InterruptWhen(stop);
            c.Exec(QStringLiteral("VACUUM INTO ?"), {temp});
            if (!VerifyDatabaseFile(temp, &why, stop) && why.isEmpty())
                why = QStringLiteral("the compacted copy is not sound");
        } catch (const DbException &e) {
            error = e;
        }
    });
    if (error && !stopped()) {
        RemoveWithSideFiles(temp);
        // The box says why.
        ShowError(QStringLiteral("Can not compact the database."), *error);
        return false;
    }
    if (error || stopped() || !why.isEmpty())
        return fail(why);
    const BackgroundReads::Hold hold = HoldBackground();
    if (!CloseAll())
        return fail(QStringLiteral("the database is in use by a running task"));
    if (!SwapFiles(temp, path))
        return fail(QStringLiteral("its file could not be replaced"));
    return true;
}
