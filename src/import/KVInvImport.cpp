/*
 * Imports and exports the inventory file format that begins with FormatLine. Import runs through
 * CKeyedImport's keyed path, and this class supplies the file check, a column map, the choice
 * between header, reject and upsert, the row key and the filling of an InvRow. The map m_pos
 * starts as the identity over the Inventory columns, so a file without a header is read by
 * position in table order; a header line replaces the map, and m_needed holds how many fields a
 * line must have. ExportInventory writes every row through a QSaveFile, so a cancelled or failed
 * export leaves no partial file at the target path.
 */
#include "KVInvImport.h"

#include "app/AppCore.h"
#include "app/XSettings.h"
#include "db/KVDatabase.h"

#include <QSaveFile>

#include <sqlite3.h>

using namespace ImportText;

KVInvImport::KVInvImport(int operation) : CKeyedImport(operation)
{
    m_canImportNow = true;
    m_sourceSetting = Setting::KVInventoryFilePath;
    ResetMap();
}

QString KVInvImport::GetFormatName() const
{
    return QLatin1String(FormatLine);
}

QString KVInvImport::GetFormatDescription() const
{
    return QStringLiteral("The files in Korvant Inventory Format are created when you export inventory records from "
                          "Korvant. This is useful when transferring inventory data from one machine to another.");
}

QString KVInvImport::GetHtmlDescription() const
{
    return QStringLiteral("<p>") + GetFormatDescription() + QStringLiteral("</p>");
}

QString KVInvImport::GetFileDialogTitle() const
{
    return QStringLiteral("Select CSV-file to import inventory data");
}

QString KVInvImport::GetFileDialogFilter() const
{
    return QStringLiteral("Korvant CSV-file (*.csv)|*.csv|All files (*.*)|*.*||");
}

int KVInvImport::ImportData()
{
    return RunAsTask([this] { return ImportFile(GetSourcePath()); });
}

int KVInvImport::ImportFromFile(const QString &path)
{
    const FileResult r = ImportKeyedFile(path);
    // A failed file answers -1; otherwise the answer is the count of rows stored.
    return r.failed ? -1 : r.stored;
}

// --- the map ------------------------------------------------------------------------------------

void KVInvImport::ResetMap()
{
    // The identity map: field c of a line is column c, which is the order ExportInventory writes.
    for (int c = 0; c < Inv::ColumnCount; ++c)
        m_pos[c] = c;
    m_needed = Inv::ColumnCount;
}

bool KVInvImport::MapFrom(const FieldSplitter &fields)
{
    // Header names are upper-cased before Inv::Find, so header matching ignores the case of ASCII
    // letters; a result of 0 means the map is left unchanged.
    const int needed = MapColumns(fields, m_pos, [](std::string_view name) { return Inv::Find(ToUpperAscii(name)); });
    if (needed == 0)
        return false;
    m_needed = needed;
    return true;
}

bool KVInvImport::AcceptFile(const QString &path, LineReader &reader)
{
    std::string first;
    LineFault fault;
    // A file with no first line is accepted and simply stores nothing.
    if (!reader.Next(first, fault))
        return true;  // an empty file holds no rows
    // The first line must equal FormatLine exactly and must have been read without a fault;
    // otherwise the member is told and the file is refused.
    if (fault == LineFault::None && first == FormatLine)
        return true;
    theApp().ShowMessageBox(QStringLiteral("The file %1 \nis not Korvant Invetory Format file").arg(path), QString(),
                            MsgBox::Ok);
    return false;
}

CKeyedImport::Action KVInvImport::Classify(const FieldSplitter &fields, bool storedAny, std::string &why)
{
    // With no ID column in the map the id is empty, so the line can only be a header or a reject.
    const std::string_view id = m_pos[Inv::ID] >= 0 ? fields.Text(m_pos[Inv::ID]) : std::string_view();
    // A line counts as a header only before any row is stored, when its ID field has no digit, and
    // when MapFrom recognises a column. For example, "ID" becomes a header, while "ABC" with no
    // known names falls through and is upserted, because its id is not empty.
    if (!storedAny && id.find_first_of("0123456789") == std::string_view::npos && MapFrom(fields))
        return Action::Header;
    if (id.empty()) {
        why = "no ID";
        return Action::Reject;
    }
    return Action::Upsert;
}

void KVInvImport::AppendKey(const FieldSplitter &fields, std::string &key)
{
    // Only the ID text is appended; anything before it in the key is left to the caller.
    key.append(fields.Text(m_pos[Inv::ID]));
}

void KVInvImport::MakeKey(const FieldSplitter &fields, std::string &key)
{
    const int pos = m_pos[Inv::SOURCE];
    // The line may be shorter than the mapped position, so a SOURCE beyond the last field is
    // treated as absent.
    const std::string_view source = pos >= 0 && pos < fields.Count() ? fields.Text(pos) : std::string_view();
    // When SOURCE holds an importer's key, that key alone names the row, so an exported row finds
    // its original row again. Any other SOURCE falls back to the base key built through AppendKey.
    if (!IsImportKey(source)) {
        CKeyedImport::MakeKey(fields, key);
        return;
    }
    key.assign(source);
}

void KVInvImport::Fill(const FieldSplitter &fields, InvRow &row, bool inserting, QString &missing)
{
    // The loop stops short of SOURCE and starts after ID, so those two columns are never written
    // from the line's values. Only columns the map places are set, so on an update an absent
    // column keeps its stored value.
    for (int c = Inv::P_STOCK_NUMBER; c < Inv::SOURCE; ++c) {
        const int pos = m_pos[c];
        if (pos < 0)
            continue;
        // Quantity is tested before IsNumber, so it is always stored as an integer.
        if (c == Inv::P_QUANTITY)
            row.SetInt(c, ParseLong(fields.Raw(pos)));
        else if (Inv::IsNumber(c))
            row.SetDouble(c, ParseDouble(fields.Raw(pos)));
        else
            row.SetText(c, fields.Text(pos));
    }
    // Defaults go in before the required-column check, so a value a default supplies is present
    // when that check runs.
    ApplyDefaults(row, inserting);
    CheckPartRequired(row, inserting, missing);
}

// --- export ---------------------------------------------------------------------------------------

QByteArray KVInvImport::QuoteValue(const QByteArray &value)
{
    QByteArray out;
    // The reserve covers the two enclosing quotes; each doubled quote grows the result beyond it.
    // For example, a"b becomes "a""b".
    out.reserve(value.size() + 2);
    out += '"';
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {
// This does the same quoting as QuoteValue, but on the raw pointer and byte count of a column's
// text, with no QByteArray made first.
void AppendQuoted(QByteArray &out, const char *text, int size)
{
    out += '"';
    for (int i = 0; i < size; ++i) {
        if (text[i] == '"')
            out += '"';
        out += text[i];
    }
    out += '"';
}
} // namespace

int KVInvImport::ExportInventory(const QString &path)
{
    ResetCounters();
    ClearStop();
    QSaveFile file(path);
    try {
        SqlConnection &c = theDatabase().Connection();
        const int rows = c.Scalar(QStringLiteral("SELECT COUNT(*) FROM [Inventory]")).toInt();
        // An empty table returns 0 before the file is opened, so no file is created.
        if (rows <= 0)
            return 0;
        // Written beside the target and renamed in only when complete.
        file.setDirectWriteFallback(false);
        if (!file.open(QIODevice::WriteOnly))
            return -1;
        SetProgress(QStringLiteral("Export Inventory:"), rows);
        QByteArray columns;
        // The select list follows the enum order, so the exported fields line up with the
        // importer's identity map.
        for (int i = 0; i < Inv::ColumnCount; ++i)
            columns += (i ? ", [" : "[") + QByteArray(Inv::Name(i)) + ']';
        SqlStatement &st = c.Prepare("SELECT " + columns + " FROM [Inventory] ORDER BY [ID]");
        // The format line comes first, so AcceptFile takes the exported file back.
        QByteArray out = QByteArray(FormatLine) + "\r\n";
        bool cancelled = false;
        int written = 0;
        while (st.Step()) {
            // Cancellation is checked once per row; on cancel the loop leaves and the file is
            // discarded below.
            if (!CheckCancel()) {
                cancelled = true;
                break;
            }
            sqlite3_stmt *h = st.Handle();
            for (int i = 0; i < Inv::ColumnCount; ++i) {
                if (i)
                    out += ',';
                // Every value is written inside quotes: integers in decimal, floats through
                // FormatDouble, and text with its quotes doubled; NULL and binary values become an
                // empty quoted field.
                switch (sqlite3_column_type(h, i)) {
                case SQLITE_INTEGER:
                    out += '"' + QByteArray::number(sqlite3_column_int64(h, i)) + '"';
                    break;
                case SQLITE_FLOAT: {
                    const std::string v = FormatDouble(sqlite3_column_double(h, i));
                    out += '"';
                    out.append(v.data(), qsizetype(v.size()));
                    out += '"';
                    break;
                }
                case SQLITE_TEXT:
                    AppendQuoted(out, reinterpret_cast<const char *>(sqlite3_column_text(h, i)),
                                 sqlite3_column_bytes(h, i));
                    break;
                default:  // NULL and binary
                    out += "\"\"";
                    break;
                }
            }
            out += "\r\n";
            ++written;
            AddCounts(1, 0, 0);
            ProgressStep();
            // The buffer is flushed once it passes 65536 bytes, which bounds memory on large
            // tables; a short write throws and is handled by the catch below.
            if (out.size() > (1 << 16)) {
                if (file.write(out) != out.size())
                    throw std::runtime_error("write failed");
                out.clear();
            }
        }
        // The statement is reset before anything else, so it is released whether the export ends
        // by cancel or by completion.
        st.Reset();
        ProgressEnd();
        if (cancelled) {
            file.cancelWriting();
            return ExportCancelled;
        }
        // The last partial buffer is written, then commit moves the file into place; if either
        // step fails, -1 is returned and the uncommitted file is discarded.
        if (file.write(out) != out.size() || !file.commit())
            return -1;
        return written;
    } catch (const std::exception &e) {
        file.cancelWriting();
        ProgressEnd();
        WriteLog(QStringLiteral("ExportInventory: %1 %2").arg(path, QString::fromLocal8Bit(e.what())));
        return -1;
    }
}
