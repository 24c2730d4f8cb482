/*
 * Qt Test suite for the own inventory format, run through KVInvImport: import, export and their
 * round trip, re-imports that write only changed rows, deferred index building, rejected and
 * malformed lines, and the dumps those leave in the import log. Every test starts from Fresh(),
 * which builds a new TestApp with the import globals, an initialised database and a new folder.
 * File() writes numbered CSV files into that folder, Line() and VersionLine() build their records,
 * and Column(), CountRows() and StoredRows() read the table back for comparison. WatchedImport is
 * a KVInvImport that also samples the inventory's index count from a second connection at one
 * chosen progress step.
 */
#include "ImportFixture.h"
#include "SecretShapes.h"

#include "import/CapInvImport.h"
#include "import/ImportText.h"
#include "import/KVInvImport.h"
#include "import/XITrackInvImport.h"

#include "app/XSettings.h"
#include "db/Schema.h"

// An import that counts the inventory's indexes at one step, as another connection sees them.
class WatchedImport : public KVInvImport
{
public:
    // atStep is the 1-based number of the ProgressStep call that takes the sample; a step the run
    // never reaches leaves indexesSeen at -1.
    explicit WatchedImport(int atStep) : m_atStep(atStep) {}
    // The base step runs first, so progress and cancelling behave as in a plain import; the sample
    // is only an addition.
    void ProgressStep() override
    {
        KVInvImport::ProgressStep();
        // The pre-increment makes the first call step 1, so the sample is taken exactly once, on
        // the m_atStep-th call.
        if (++m_steps == m_atStep) {
            // A separate connection to the same database file, not the importer's own, so the
            // count is what another reader of the file sees mid-run.
            SqlConnection other(theDatabase().DatabasePath());
            // sql IS NOT NULL leaves out SQLite's automatic indexes for UNIQUE and PRIMARY KEY
            // constraints, which have no SQL, so only declared indexes are counted.
            indexesSeen = other.Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                       "tbl_name = 'Inventory' AND sql IS NOT NULL").toInt();
        }
    }
    // Stays -1 when the chosen step never came.
    int indexesSeen = -1;

private:
    int m_atStep;
    int m_steps = 0;
};

// The own inventory format: import, export and their round trip.
class TestOwnFormat : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestApp> m_app;
    QString m_dir;

    void Fresh()
    {
        // The old app is destroyed before the new one is built, so a test can call Fresh() mid-way
        // for an empty database; paths taken before the call stay in use afterwards, as roundTrip
        // imports its earlier export.
        m_app.reset();
        m_app = std::make_unique<TestApp>(WithImportGlobals());
        QVERIFY(theDatabase().init());
        m_dir = TestEnv::NewFolder(QStringLiteral("own"));
    }

    // A file of the format line and these lines.
    QString File(const QList<QByteArray> &lines, const QByteArray &first = KVInvImport::FormatLine)
    {
        // m_files is never reset, so names run f1.csv, f2.csv and so on, and a test that writes
        // several files never overwrites one it still needs.
        const QString path = m_dir + QStringLiteral("/f%1.csv").arg(++m_files);
        // The first line defaults to the format line; every line ends in CRLF. A header row, when
        // a test wants one, is simply the first entry of lines.
        QByteArray bytes = first + "\r\n";
        for (const QByteArray &l : lines)
            bytes += l + "\r\n";
        WriteBytes(path, bytes);
        return path;
    }
    int m_files = 0;

    // A plain line of the table's 37 columns: a valid part unless changed.
    static QByteArray Line(const QByteArray &id, const QMap<QByteArray, QByteArray> &values = {})
    {
        // These defaults fill the fields requiredFields shows to be required, so Line("n") alone
        // is accepted; an override with an empty value empties that field.
        QMap<QByteArray, QByteArray> v = {{"P_NAME", "Door"}, {"P_PRICE", "10"}, {"V_MAKE", "Ford"},
                                          {"V_MODEL", "Focus"}, {"V_YEAR", "2001"}};
        // Overrides are keyed by column name; an unknown name only adds an entry no column reads.
        for (auto it = values.begin(); it != values.end(); ++it)
            v[it.key()] = it.value();
        QList<QByteArray> fields;
        for (int c = 0; c < Inv::ColumnCount; ++c)
            fields << (c == Inv::ID ? id : KVInvImport::QuoteValue(v.value(Inv::Name(c))));
        // Whatever the loop put there, the first field always ends as the quoted id.
        fields[0] = KVInvImport::QuoteValue(id);
        return fields.join(',');
    }

    // Line `i` of a file that repeats the keys: each change kind gives some
    // columns other values (the indexed ones among them, or not) and empties
    // others.
    enum Change { Same, Every, SomeEmptied, PriceQuantity, Mixed /* each of the four in turn */ };
    // Mixed picks the change from i % 4, in enum order: i = 4 gives Same, 5 Every, 6 SomeEmptied,
    // 7 PriceQuantity. The id is i, so files built for the same i share keys.
    static QByteArray VersionLine(int i, int change)
    {
        if (change == Mixed)
            change = i % 4;
        QList<QByteArray> fields;
        for (int c = 0; c < Inv::ColumnCount; ++c) {
            QByteArray v;
            // other decides whether this column takes its second value: every column for Every,
            // only price and quantity for PriceQuantity, only name and notes for SomeEmptied.
            const bool other = change == Every ||
                               (change == PriceQuantity && (c == Inv::P_PRICE || c == Inv::P_QUANTITY)) ||
                               (change == SomeEmptied && (c == Inv::P_NAME || c == Inv::P_NOTES));
            // Worked values for i = 5: quantity 6, or 1 when other (1 + 9 % 9); a number 15.25, or
            // 16.25; a text such as "P_NAME 5", or "P_NAME 55". Quantity stays within 1..9 because
            // defaults shows a 0 stored as 1, and numbers never reach 0, which a required price
            // would reject.
            if (c == Inv::ID)
                v = QByteArray::number(i);
            else if (c == Inv::P_QUANTITY)
                v = QByteArray::number(1 + (i + (other ? 4 : 0)) % 9);
            else if (Inv::IsNumber(c))
                v = QByteArray::number(10 + i % 100 + (other ? 1 : 0)) + ".25";
            else
                v = QByteArray(Inv::Name(c)) + ' ' + QByteArray::number((i + (other ? 50 : 0)) % 100);
            // SomeEmptied also clears five further columns, none of them among those Line fills by
            // default.
            if (change == SomeEmptied && (c == Inv::P_OEM_NUMBER || c == Inv::P_CATEGORY || c == Inv::P_WEIGHT ||
                                          c == Inv::P_CORE_DEPOSIT || c == Inv::V_VIN))
                v.clear();
            fields << KVInvImport::QuoteValue(v);
        }
        return fields.join(',');
    }

    // Every stored column but the row's id and time, row by row in key order.
    static QString StoredRows()
    {
        // Columns run from P_STOCK_NUMBER through SOURCE inclusive; quote() keeps NULL, '' and 10
        // against 10.0 apart, so an unwritten value and an empty one compare as different.
        QStringList columns;
        for (int c = Inv::P_STOCK_NUMBER; c <= Inv::SOURCE; ++c)
            columns << QStringLiteral("quote(%1)").arg(QLatin1String(Inv::Name(c)));
        // Rows are joined with '|' in SOURCE order, the key, so the same data imported under other
        // ids compares equal.
        return Column(QStringLiteral("SELECT group_concat(r, '|') FROM (SELECT %1 AS r FROM Inventory ORDER BY SOURCE)")
                          .arg(columns.join(" || ',' || ")));
    }

private slots:
    void init() { Fresh(); }
    void cleanup() { m_app.reset(); }

    void roundTrip()
    {
        // The fixture is both the input and the expected export, byte for byte.
        const QByteArray fixture = ReadBytes(FixturePath("own_sample.csv"));
        QVERIFY(!fixture.isEmpty());
        KVInvImport imp;
        QCOMPARE(imp.ImportFromFile(FixturePath("own_sample.csv")), 3);
        // Names in id order, joined by '|': the first holds quotes and a comma, the second a
        // non-ASCII letter, the third is a single double-quote character.
        QCOMPARE(Column("SELECT P_NAME FROM Inventory ORDER BY ID"),
                 QString::fromUtf8("Door \"front, left\"|Kotflügel|\""));
        QCOMPARE(Column("SELECT P_NOTES FROM Inventory WHERE SOURCE = 'KIF_2'"), QString::fromUtf8("Größe: 40 cm – 日本"));
        QCOMPARE(Column("SELECT WHEEL_WIDTH FROM Inventory WHERE SOURCE = 'KIF_3'"), QString("C:\\parts\\x"));

        const QString first = m_dir + "/export1.csv";
        // The ExportOperation importer returns the number of rows written; the file must equal the
        // fixture exactly.
        QCOMPARE(KVInvImport(CBaseImport::ExportOperation).ExportInventory(first), 3);
        QCOMPARE(ReadBytes(first), fixture);

        // An empty database, so the second import inserts from the export alone and the second
        // export proves the format is a fixed point.
        Fresh();
        KVInvImport again;
        QCOMPARE(again.ImportFromFile(first), 3);
        const QString second = m_dir + "/export2.csv";
        QCOMPARE(KVInvImport(CBaseImport::ExportOperation).ExportInventory(second), 3);
        QCOMPARE(ReadBytes(second), fixture);
    }

    // Every text column through export and import unchanged, whatever it
    // holds: line breaks inside the quotes are part of the value.
    void hostileTextsRoundTrip()
    {
        // Each value fills every text column of one row: embedded LF and CRLF, quotes with commas,
        // tabs, leading blanks, non-ASCII text and a value that is only a newline.
        const QStringList values{QStringLiteral("two\nlines"), QStringLiteral("three\r\nlines\r\n"),
                                 QStringLiteral("\"quoted\", with, commas"), QStringLiteral("\ttab\tinside"),
                                 QStringLiteral("   leading blanks"), QString::fromUtf8("Größe – 日本 \"\n\""),
                                 QStringLiteral("\n")};
        QStringList columns;
        // Only text columns, SOURCE excluded by the < bound; P_PRICE is given 1.5 in the insert
        // because an empty or zero price is rejected on import.
        for (int c = Inv::P_STOCK_NUMBER; c < Inv::SOURCE; ++c) {
            if (!Inv::IsNumber(c))
                columns << QLatin1String(Inv::Name(c));
        }
        // One "?, " per column, so the trailing ", " separates the last mark from the price
        // literal: two columns give "?, ?, 1.5".
        const QString marks = QStringLiteral("?, ").repeated(columns.size());
        for (const QString &value : values) {
            QVariantList args;
            for (int i = 0; i < columns.size(); ++i)
                args << value;
            theDatabase().Connection().Exec(QStringLiteral("INSERT INTO Inventory (%1, P_PRICE) VALUES (%2 1.5)")
                                                .arg(columns.join(", "), marks),
                                            args);
        }
        // One '|'-joined value per row in id order, read before export and again after re-import
        // into a fresh database.
        const QString select = QStringLiteral("SELECT %1 FROM Inventory ORDER BY ID").arg(columns.join(" || '|' || "));
        const QString before = Column(select);
        const QString path = m_dir + "/texts.csv";
        QCOMPARE(KVInvImport(CBaseImport::ExportOperation).ExportInventory(path), int(values.size()));

        Fresh();
        KVInvImport imp;
        QCOMPARE(imp.ImportFromFile(path), int(values.size()));
        // No errors means no value was rejected on the way back in.
        QCOMPARE(imp.GetErrorCount(), 0);
        QCOMPARE(Column(select), before);
    }

    // A first record the header rule would take for column names is read as
    // a record; a file that loads nothing says why.
    void nothingLoadedSaysWhy_data()
    {
        // stored and errors are the importer's counts, logged is text the import log must contain.
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("errors");
        QTest::addColumn<QString>("logged");
        QTest::newRow("first record without ID") << QList<QByteArray>{Line(""), Line("1"), Line("2")} << 2 << 1
                                                 << "Line 2: rejected, no ID.";
        // An id of "a" does not turn the first record into a header; both records load.
        QTest::newRow("first record, lower-case ID")
            << QList<QByteArray>{Line("a"), Line("1")} << 2 << 0 << "import from";
        // The lower-case column names are taken as a header, leaving nothing to load.
        QTest::newRow("only a header")
            << QList<QByteArray>{"id,p_name,p_price,v_make,v_model,v_year"} << 0 << 0
            << "it holds 1 line(s) of column names and no record.";
        // The empty id and the empty P_NAME each reject a line, so 2 of 2 fail.
        QTest::newRow("every record rejected")
            << QList<QByteArray>{Line(""), Line("1", {{"P_NAME", ""}})} << 0 << 2
            << "2 of its 2 record(s) were rejected";
    }
    void nothingLoadedSaysWhy()
    {
        QFETCH(QList<QByteArray>, lines);
        KVInvImport imp;
        const QString path = File(lines);
        // QTEST compares the return value with the row's "stored" column.
        QTEST(imp.ImportFile(path), "stored");
        QTEST(imp.GetErrorCount(), "errors");
        QFETCH(QString, logged);
        const QString log = ImportLog();
        QVERIFY2(log.contains(logged), qPrintable(log));
        QFETCH(int, stored);
        // The "No records were loaded" sentence appears exactly when nothing was stored.
        QCOMPARE(log.contains("No records were loaded from " + path + ": "), stored == 0);
    }

    // The program's export imported again finds the rows it came from,
    // whichever importer first brought them (and whatever their ids): the
    // file as written changes nothing, and prices edited in it change exactly
    // those rows.
    void exportImportedAgainMatchesItsRows()
    {
        // ITrackPro parts first, so the own format's IDs are not the rows' ids.
        const int itrack = 7, own = 8;
        // Seven ITrackPro lines: part numbers P1..P7, prices 21..27 and VIN1..VIN7, each line
        // differing by i.
        QByteArray itrackLines;
        for (int i = 1; i <= itrack; ++i)
            itrackLines += "I,2024-01-02,P" + QByteArray::number(i) + ",IC-1,Used,Part " + QByteArray::number(i) + "," +
                           QByteArray::number(20 + i) + ",5,Left,Some notes,Ford,Focus,2004,Sedan,VIN" +
                           QByteArray::number(i) + ",0\r\n";
        const QString itrackPath = m_dir + "/itrack.in";
        WriteBytes(itrackPath, itrackLines);
        QCOMPARE(XITrackInvImport().ImportFromFile(itrackPath), itrack);

        const QString programRef = theApp().GetModuleFolder() + "ref";
        const QString dataRef = theApp().GetDataFolder() + "ref";
        QVERIFY(QDir().mkpath(programRef) && QDir().mkpath(dataRef));
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
        QFile::remove(programRef + "/make-models.csv");
        QVERIFY(QFile::copy(FixturePath("cap/make-models.csv"), programRef + "/make-models.csv"));
        QFile::remove(dataRef + "/parts-codes.csv");
        QVERIFY(QFile::copy(FixturePath("cap/parts-codes.csv"), dataRef + "/parts-codes.csv"));
        // stockvin.cap is copied into the same folder as INVENT.CAP, which is the file imported.
        QVERIFY(QFile::copy(FixturePath("cap/INVENT.CAP"), m_dir + "/INVENT.CAP"));
        QVERIFY(QFile::copy(FixturePath("cap/stockvin.cap"), m_dir + "/stockvin.cap"));
        // Only a positive count is checked; its exact value comes from the fixture.
        const int cap = CapInvImport().ImportFile(m_dir + "/INVENT.CAP");
        QVERIFY(cap > 0);

        QList<QByteArray> ownLines;
        for (int i = 1; i <= own; ++i)
            ownLines << VersionLine(i, Same);
        QCOMPARE(KVInvImport().ImportFromFile(File(ownLines)), own);
        // The three importers' keys do not overlap, so every line became its own row; the loop
        // checks each SOURCE prefix is present.
        const int rows = itrack + cap + own;
        QCOMPARE(CountRows(), rows);
        for (const char *prefix : {"ITR_", "CAP_", "KIF_"})
            QVERIFY2(CountRows("WHERE SOURCE LIKE ?", {QString::fromLatin1(prefix) + '%'}) > 0, prefix);
        const QString before = StoredRows();
        // Prices keyed by SOURCE in id order, so the edit below can name the rows that must
        // change.
        const QString prices = "SELECT SOURCE || '=' || P_PRICE FROM Inventory ORDER BY ID";
        const QString pricesBefore = Column(prices);

        const QString exported = m_dir + "/export.csv";
        // The export is the program's own file; importing it unchanged must insert nothing, update
        // nothing, reject nothing and leave every stored column as it was.
        QCOMPARE(KVInvImport(CBaseImport::ExportOperation).ExportInventory(exported), rows);
        KVInvImport same;
        QCOMPARE(same.ImportFromFile(exported), rows);
        QCOMPARE(same.GetInsertedCount(), 0);
        QCOMPARE(same.GetUpdatedCount(), 0);
        QCOMPARE(same.GetErrorCount(), 0);
        QCOMPARE(StoredRows(), before);

        // Every third record takes a new price, records of each importer among them.
        const QList<QByteArray> lines = ReadBytes(exported).split('\n');
        QByteArray edited = lines[0] + '\n';
        QStringList expected = pricesBefore.split('|');
        int changed = 0;
        for (int n = 1; n < lines.size(); ++n) {
            QByteArray line = lines[n];
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.isEmpty())
                continue;
            const int record = n - 1;
            // Records 0, 3, 6 and so on change, so rows from each importer fall among them.
            if (record % 3 == 0) {
                // The line is parsed as quoted CSV and every field requoted, so only the price
                // field differs from the exported text.
                ImportText::FieldSplitter fields;
                const std::string text = line.toStdString();
                QVERIFY(fields.Split(text));
                QList<QByteArray> out;
                // Record 0 takes 500, record 3 takes 503; the stored real reads back as "500.0",
                // hence the ".0" in the expected string.
                const QByteArray price = QByteArray::number(500 + record);
                for (int c = 0; c < fields.Count(); ++c) {
                    const std::string_view v = fields.Text(c);
                    out << KVInvImport::QuoteValue(c == Inv::P_PRICE ? price : QByteArray(v.data(), qsizetype(v.size())));
                }
                line = out.join(',');
                // section keeps the SOURCE part before '=' and replaces only the price.
                expected[record] = expected[record].section('=', 0, 0) + '=' + QString::fromLatin1(price) + ".0";
                ++changed;
            }
            edited += line + "\r\n";
        }
        const QString editedPath = m_dir + "/edited.csv";
        WriteBytes(editedPath, edited);
        KVInvImport again;
        QCOMPARE(again.ImportFromFile(editedPath), rows);
        QCOMPARE(again.GetInsertedCount(), 0);
        // Only the edited rows count as updated; every other row matches and is not written.
        QCOMPARE(again.GetUpdatedCount(), changed);
        QCOMPARE(again.GetErrorCount(), 0);
        QCOMPARE(CountRows(), rows);
        QCOMPARE(Column(prices), expected.join('|'));
    }

    void reimportOnlyUpdates()
    {
        KVInvImport imp;
        QCOMPARE(imp.ImportFile(FixturePath("own_sample.csv")), 3);
        // Counters are cleared so the checks see the second import alone.
        imp.ResetCounters();
        QCOMPARE(imp.ImportFile(FixturePath("own_sample.csv")), 3);
        QCOMPARE(imp.GetInsertedCount(), 0);
        QCOMPARE(imp.GetUpdatedCount(), 0);  // nothing in it changed
        QCOMPARE(CountRows(), 3);
    }

    // A re-import writes only the values that change: a row the file repeats
    // as it stands is not written at all (an empty text where the row holds
    // none is no change), and any change (a letter's case, a price) is.
    void reimportWritesOnlyChanges_data()
    {
        // The SQL is run with a WHERE on KIF_1 appended, so only that row is changed before the
        // re-import.
        QTest::addColumn<QByteArray>("stored");  // SQL run on KIF_1 after the first import
        QTest::addColumn<QByteArray>("column");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("written");
        QTest::addColumn<QString>("expected");  // the stored value, quoted as SQL
        QTest::newRow("same") << QByteArray() << QByteArray("P_NAME") << QByteArray("Door") << 0 << "'Door'";
        QTest::newRow("case") << QByteArray() << QByteArray("P_NAME") << QByteArray("DOOR") << 1 << "'DOOR'";
        QTest::newRow("price") << QByteArray() << QByteArray("P_PRICE") << QByteArray("10.5") << 1 << "10.5";
        QTest::newRow("quantity") << QByteArray() << QByteArray("P_QUANTITY") << QByteArray("3") << 1 << "3";
        // NULL stored, empty text in the file: no change, so no write and the NULL stays.
        QTest::newRow("null to empty") << QByteArray("UPDATE Inventory SET P_COLOR = NULL") << QByteArray("P_COLOR")
                                       << QByteArray() << 0 << "NULL";
        QTest::newRow("null to text") << QByteArray("UPDATE Inventory SET P_COLOR = NULL") << QByteArray("P_COLOR")
                                      << QByteArray("Red") << 1 << "'Red'";
        // A price held as the text 'ten' against the file's 10 is a change; it is stored as the
        // real 10.0.
        QTest::newRow("text to number") << QByteArray("UPDATE Inventory SET P_PRICE = 'ten'") << QByteArray("P_PRICE")
                                        << QByteArray("10") << 1 << "10.0";
        // A row written for another column takes the file's empty text, as the file imported afresh would.
        QTest::newRow("null to empty beside a change")
            << QByteArray("UPDATE Inventory SET P_COLOR = NULL, P_PRICE = 11") << QByteArray("P_COLOR") << QByteArray()
            << 1 << "''";
        // Every column, indexed or not: a new value is written, a letter's
        // case too, and the value the row holds is not.
        for (int c = Inv::P_STOCK_NUMBER; c < Inv::SOURCE; ++c) {
            // Columns from P_STOCK_NUMBER up to, not including, SOURCE; each gets a "new" row and
            // a "same" row, and text columns also a "case" row.
            const QByteArray name = Inv::Name(c);
            const QByteArray set = "UPDATE Inventory SET " + name + " = ";
            if (Inv::IsNumber(c)) {
                // Integer columns read back as 7, others as 7.0.
                const char *seven = Inv::IsInteger(c) ? "7" : "7.0";
                QTest::addRow("%s new", name.constData()) << QByteArray() << name << QByteArray("7") << 1 << seven;
                QTest::addRow("%s same", name.constData()) << set + "7" << name << QByteArray("7") << 0 << seven;
                continue;
            }
            QTest::addRow("%s new", name.constData()) << QByteArray() << name << QByteArray("Red") << 1 << "'Red'";
            // 'red' held, 'RED' in the file: case alone counts as a change.
            QTest::addRow("%s case", name.constData()) << set + "'red'" << name << QByteArray("RED") << 1 << "'RED'";
            QTest::addRow("%s same", name.constData()) << set + "'Red'" << name << QByteArray("Red") << 0 << "'Red'";
            // A required text cannot be empty, and these two take a default for an empty one.
            const bool emptyKept = c != Inv::P_NAME && c != Inv::V_MAKE && c != Inv::V_MODEL && c != Inv::V_YEAR &&
                                   c != Inv::P_CATEGORY && c != Inv::P_TYPE;
            if (emptyKept)
                QTest::addRow("%s null to empty", name.constData()) << set + "NULL" << name << QByteArray() << 0 << "NULL";
        }
    }
    void reimportWritesOnlyChanges()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, column);
        QFETCH(QByteArray, value);
        QFETCH(int, written);
        KVInvImport imp;
        QCOMPARE(imp.ImportFromFile(File({Line("1"), Line("2")})), 2);
        SqlConnection &c = theDatabase().Connection();
        if (!stored.isEmpty())
            c.ExecScript(stored + " WHERE SOURCE = 'KIF_1'");
        // The table and trigger are made after the first import and the setup UPDATE, so Written
        // records only rows the re-import updates.
        c.ExecScript("CREATE TABLE Written (SOURCE TEXT); CREATE TRIGGER WrittenRows AFTER UPDATE ON Inventory "
                     "BEGIN INSERT INTO Written VALUES (new.SOURCE); END");
        // KIF_2 repeats its first line exactly; its columns must be identical afterwards.
        const QByteArray before = Column("SELECT quote(P_NAME) || quote(P_PRICE) || quote(P_QUANTITY) || quote(P_COLOR) "
                                         "FROM Inventory WHERE SOURCE = 'KIF_2'").toUtf8();
        imp.ResetCounters();
        QCOMPARE(imp.ImportFromFile(File({Line("1", {{column, value}}), Line("2")})), 2);
        QCOMPARE(imp.GetUpdatedCount(), written);
        // Written holds KIF_1 once when the row was written and nothing otherwise, confirming the
        // updated count against the database itself.
        QCOMPARE(Column("SELECT SOURCE FROM Written"), written ? QString("KIF_1") : QString());
        QTEST(Column("SELECT quote(" + column + ") FROM Inventory WHERE SOURCE = 'KIF_1'"), "expected");
        QCOMPARE(Column("SELECT quote(P_NAME) || quote(P_PRICE) || quote(P_QUANTITY) || quote(P_COLOR) FROM Inventory "
                        "WHERE SOURCE = 'KIF_2'").toUtf8(),
                 before);
    }

    void idTwiceKeepsLaterValues()
    {
        KVInvImport imp;
        // One key twice in one file: the first line inserts, the second updates, and the later
        // name wins.
        const QString path = File({Line("7", {{"P_NAME", "First"}}), Line("7", {{"P_NAME", "Second"}})});
        QCOMPARE(imp.ImportFromFile(path), 2);
        QCOMPARE(imp.GetInsertedCount(), 1);
        QCOMPARE(imp.GetUpdatedCount(), 1);
        QCOMPARE(Column("SELECT P_NAME FROM Inventory WHERE SOURCE = 'KIF_7'"), QString("Second"));
    }

    // A large file into an empty table has its indexes made at the end: the
    // table ends with every index, whole or cancelled, and a key the file
    // repeats still updates its row.
    void largeFileIntoEmptyTable_data()
    {
        QTest::addColumn<int>("cancelAtStep");
        // -1 never cancels; 5000 has the test dialogs cancel at that progress step.
        QTest::newRow("whole") << -1;
        QTest::newRow("cancelled") << 5000;
    }
    void largeFileIntoEmptyTable()
    {
        QFETCH(int, cancelAtStep);
        const QString countIndexes =
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Inventory' AND sql IS NOT NULL";
        const int indexes = Column(countIndexes).toInt();
        // Before the import every index the schema declares exists, the baseline the end state is
        // checked against.
        QCOMPARE(indexes, int(Schema::Require("Inventory").indexes.size()));
        QList<QByteArray> lines;
        // Ten lines past DeferIndexLines, so the file counts as large for an empty table.
        const int count = int(CKeyedImport::DeferIndexLines) + 10;
        for (int i = 1; i <= count; ++i)
            lines << Line(QByteArray::number(i), {{"P_STOCK_NUMBER", "S" + QByteArray::number(i)}});
        // Record 101 repeats key 7 with the same stock number, so the file has count - 1 distinct
        // keys and exactly one update.
        lines[100] = Line("7", {{"P_NAME", "Again"}, {"P_STOCK_NUMBER", "S7"}});
        m_app->dialogs.cancelAtStep = cancelAtStep;
        KVInvImport imp;
        imp.ImportFromFile(File(lines));
        // Whole: count - 1 rows. Cancelled: whatever was inserted before the cancel, which must
        // still exceed 1000.
        const int rows = cancelAtStep < 0 ? count - 1 : imp.GetInsertedCount();
        QVERIFY(rows > 1000);
        QCOMPARE(CountRows(), rows);
        QCOMPARE(imp.GetInsertedCount(), rows);
        QCOMPARE(imp.GetUpdatedCount(), 1);
        QCOMPARE(Column("SELECT P_NAME FROM Inventory WHERE SOURCE = 'KIF_7'"), QString("Again"));
        // The index count returns to the baseline even after a cancel.
        QCOMPARE(Column(countIndexes).toInt(), indexes);
        // INDEXED BY forces the stock-number index; every stock number is "S..." and so greater
        // than '', so the count through the index equals the row count only if the index covers
        // every row.
        QCOMPARE(Column("SELECT COUNT(*) FROM Inventory INDEXED BY [index_Inventory_P_STOCK_NUMBER] "
                        "WHERE P_STOCK_NUMBER > ''").toInt(), rows);
    }

    // A re-import stores what the file says, whatever its rows change: the
    // table ends as the same file imported into an empty one, every index
    // whole. A large file that moves entries of the indexes in most rows has
    // them dropped while it runs and made at its end; one that changes only
    // other columns, or a small one, leaves them in place.
    void reimportStoresWhatTheFileSays_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("dropped");
        // large lies 1000 rows above ShareWindow plus DeferRowsLeft; 60 rows stays below it.
        const int large = int(InventoryWriter::ShareWindow + InventoryWriter::DeferRowsLeft) + 1000;
        QTest::newRow("a few rows, every kind") << 60 << int(Mixed) << false;
        QTest::newRow("every kind") << large << int(Mixed) << true;
        QTest::newRow("price and quantity") << large << int(PriceQuantity) << false;
    }
    void reimportStoresWhatTheFileSays()
    {
        QFETCH(int, rows);
        QFETCH(int, change);
        QFETCH(bool, dropped);
        QList<QByteArray> first, again;
        for (int i = 1; i <= rows; ++i) {
            first << VersionLine(i, Same);
            again << VersionLine(i, change);
        }
        // One key absent from the first file, so the re-import also inserts a row.
        again << VersionLine(rows + 1, Same);  // a new key among them
        const QString firstPath = File(first);
        const QString againPath = File(again);
        const QString countIndexes =
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Inventory' AND sql IS NOT NULL";
        const int indexes = int(Schema::Require("Inventory").indexes.size());

        KVInvImport imp;
        QCOMPARE(imp.ImportFromFile(firstPath), rows);
        // Samples the index count at step rows * 3 / 4, 45 for 60 rows, while the run is under
        // way.
        WatchedImport re(rows * 3 / 4);
        QCOMPARE(re.ImportFromFile(againPath), rows + 1);
        int changed = 0;
        // Mixed changes every line with i % 4 != 0: for 60 rows 45 updates, the 15 multiples of 4
        // unchanged; PriceQuantity changes all of them.
        for (int i = 1; i <= rows; ++i)
            changed += (change == Mixed ? i % 4 : change) != Same;
        QCOMPARE(re.GetUpdatedCount(), changed);
        QCOMPARE(re.GetInsertedCount(), 1);
        // A run that drops indexes shows one index mid-run; the others keep every declared index.
        QCOMPARE(re.indexesSeen, dropped ? 1 : indexes);
        QCOMPARE(Column(countIndexes).toInt(), indexes);
        // integrity_check returns "ok" only when tables and rebuilt indexes agree.
        QCOMPARE(Column("PRAGMA integrity_check"), QString("ok"));
        const QString reimported = StoredRows();

        // The same file into an empty database must leave the same stored columns, ids and times
        // aside.
        Fresh();
        KVInvImport once;
        QCOMPARE(once.ImportFromFile(File(again)), rows + 1);
        QCOMPARE(reimported, StoredRows());
    }

    void idWithQuote()
    {
        KVInvImport imp;
        // An id holding both quote kinds is written into SQL and the log; the second import must
        // find the same row and update its name.
        const QByteArray id = "1'2\"3";
        QCOMPARE(imp.ImportFromFile(File({Line(id)})), 1);
        QCOMPARE(imp.ImportFromFile(File({Line(id, {{"P_NAME", "Hood"}})})), 1);
        QCOMPARE(Column("SELECT SOURCE || '=' || P_NAME FROM Inventory"), QString("KIF_1'2\"3=Hood"));
    }

    void firstLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("box");
        // The format line must match exactly in case; anything else returns -1 and shows the box
        // once.
        QTest::newRow("other case") << QByteArray("Korvant inventory format\r\n") + Line("1") << -1 << true;
        QTest::newRow("other text") << QByteArray("ID,P_NAME\r\n") << -1 << true;
        // A format line alone, or an empty file, loads 0 without a box.
        QTest::newRow("only the format line") << QByteArray("Korvant Inventory Format\r\n") << 0 << false;
        QTest::newRow("empty file") << QByteArray() << 0 << false;
        // LF-only line ends are accepted as well as CRLF.
        QTest::newRow("LF line ends") << QByteArray("Korvant Inventory Format\n") + Line("1") + "\n" << 1 << false;
    }
    void firstLine()
    {
        QFETCH(QByteArray, bytes);
        const QString path = m_dir + "/first.csv";
        WriteBytes(path, bytes);
        KVInvImport imp;
        QTEST(imp.ImportFromFile(path), "result");
        QFETCH(bool, box);
        QCOMPARE(m_app->dialogs.log.Count("MessageBox|The file " + path + " \nis not Korvant Invetory Format file"),
                 box ? 1 : 0);
    }

    // A rejected line is dumped into the import log: a secret a member put in
    // any field, in any shape, never reaches it; a card the 1,000-character
    // cut would halve neither.
    void importLogKeepsNoSecret()
    {
        // Each case holds its description, the secret's kind and its value; line i + 1 of the file
        // carries case i, so its dump begins with "i+1".
        QList<std::tuple<QString, SecretShapes::Kind, QString>> cases;
        QList<QByteArray> lines;
        for (const SecretShapes::Shape &shape : SecretShapes::All()) {
            for (const QString &value : SecretShapes::Values(shape.kind)) {
                const QString text = SecretShapes::Expand(shape, value);
                for (const QByteArray &column : {QByteArray("P_NOTES"), QByteArray("P_NAME")}) {
                    for (int across : {0, 1}) {
                        // Padded so that the secret stands across the dump's cut.
                        const QByteArray pad = across ? QByteArray(985 - 40, 'x') : QByteArray();
                        cases.append({QString("%1 [%2] in %3%4")
                                          .arg(QLatin1String(shape.name), value, QString::fromLatin1(column),
                                               across ? ", across the cut" : ""),
                                      shape.kind, value});
                        // The empty V_YEAR rejects every line, so each one is dumped into the log.
                        lines << Line(QByteArray::number(lines.size() + 1),
                                      {{"V_YEAR", ""}, {"P_PRICE", "10"}, {column, pad + text.toUtf8()}});
                    }
                }
            }
        }
        KVInvImport imp;
        imp.ImportFromFile(File(lines));
        // Every line rejected, so the error count equals the number of lines.
        QCOMPARE(imp.GetErrorCount(), lines.size());
        const QString log = ImportLog();
        QStringList leaks;
        for (int i = 0; i < cases.size(); ++i) {
            // The closing quote in the search keeps id 1 from matching the dump of id 10.
            const int from = log.indexOf(QString("DATA DUMP: \"%1\"").arg(i + 1));
            QVERIFY2(from >= 0, qPrintable(std::get<0>(cases[i])));
            // The dump runs to the end of its log line.
            const QString dump = log.mid(from, log.indexOf(u'\n', from) - from);
            // Leaked returns the leaked text or an empty string; leaks are gathered so one failure
            // lists every case.
            const QString leak = SecretShapes::Leaked(dump, std::get<1>(cases[i]), std::get<2>(cases[i]));
            if (!leak.isEmpty())
                leaks << std::get<0>(cases[i]) + ": \"" + leak + "\" in " + dump;
        }
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
        // The line's other fields are still there to read.
        QVERIFY(log.contains("DATA DUMP: \"1\",\""));
        QVERIFY(log.contains("\"Ford\",\"Focus\""));
    }

    void requiredFields_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("message");
        // A single field gives the singular message, several the plural, in the order the rows
        // list them.
        QTest::newRow("name") << Line("1", {{"P_NAME", ""}}) << "Required field is empty or zero: P_NAME";
        QTest::newRow("make and model") << Line("1", {{"V_MAKE", ""}, {"V_MODEL", ""}})
                                        << "Required fields are empty or zero: V_MAKE, V_MODEL";
        QTest::newRow("zero price") << Line("1", {{"P_PRICE", "0"}}) << "Required field is empty or zero: P_PRICE";
        // A price of "abc" counts as empty or zero, like "0".
        QTest::newRow("year and price")
            << Line("1", {{"V_YEAR", ""}, {"P_PRICE", "abc"}}) << "Required fields are empty or zero: V_YEAR, P_PRICE";
    }
    void requiredFields()
    {
        QFETCH(QByteArray, line);
        KVInvImport imp;
        QCOMPARE(imp.ImportFromFile(File({line, Line("2")})), 1);
        QCOMPARE(imp.GetErrorCount(), 1);
        QCOMPARE(CountRows(), 1);
        QFETCH(QString, message);
        const QString log = ImportLog();
        QVERIFY2(log.contains("Error in data. " + message + " \n"), qPrintable(log));
        // The dump quotes the rejected line as it stood in the file.
        QVERIFY(log.contains("DATA DUMP: " + QString::fromUtf8(line)));
    }

    void defaults()
    {
        KVInvImport imp;
        // Empty category and type take "ALL PARTS" and "Any"; a quantity of 0 is stored as 1.
        QCOMPARE(imp.ImportFromFile(File({Line("1", {{"P_QUANTITY", "0"}})})), 1);
        QCOMPARE(Column("SELECT P_CATEGORY || '|' || P_TYPE || '|' || P_QUANTITY FROM Inventory"), QString("ALL PARTS|Any|1"));
    }

    void headerReorderedAndPartial()
    {
        KVInvImport imp;
        // Mixed case, another order, no P_BRAND: inserted rows have none, updates keep it.
        QCOMPARE(imp.ImportFromFile(File({"\"v_model\",\"Id\",\"P_name\",\"p_PRICE\",\"V_MAKE\",\"v_year\",\"P_BRAND\"",
                                          "\"Golf\",\"4\",\"Mirror\",\"12.5\",\"VW\",\"1999\",\"Bosch\""})),
                 1);
        // This header lacks P_BRAND: id 4 is updated and keeps Bosch, id 5 is inserted without it
        // and reads as '-'.
        QCOMPARE(imp.ImportFromFile(File({"id,p_name,p_price,v_make,v_model,v_year", "4,Mirror L,13,VW,Golf,2000",
                                          "5,Lamp,3,VW,Polo,2003"})),
                 2);
        // Prices are stored as reals, so 13 reads back as 13.0.
        QCOMPARE(Column("SELECT P_NAME || '/' || P_PRICE || '/' || V_YEAR || '/' || IFNULL(P_BRAND, '-') FROM Inventory "
                        "ORDER BY ID"),
                 QString("Mirror L/13.0/2000/Bosch|Lamp/3.0/2003/-"));
        QCOMPARE(imp.GetErrorCount(), 0);
    }

    void windows1252()
    {
        KVInvImport imp;
        // The fixture's bytes are Windows-1252 and must be stored as the matching Unicode text.
        QCOMPARE(imp.ImportFromFile(FixturePath("own_cp1252.csv")), 1);
        QCOMPARE(Column("SELECT P_NAME || '/' || V_MAKE FROM Inventory"), QString::fromUtf8("Café € – part/Citroën"));
    }

    void malformedLines_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<QString>("fault");
        // A NUL at byte 5 of an otherwise valid line.
        QByteArray nul = Line("9");
        nul[5] = '\0';
        QTest::newRow("unterminated quote") << Line("9") + ",\"open" << "unterminated quote";
        QTest::newRow("too few fields") << QByteArray("\"9\",\"S\",\"x\"") << "too few fields";
        QTest::newRow("NUL") << nul << "NUL character in line";
        // A 1100 KiB note pushes the line over the 1 MiB limit.
        QTest::newRow("over 1 MiB") << Line("9", {{"P_NOTES", QByteArray(1100 * 1024, 'n')}}) << "line longer than 1 MiB";
    }
    void malformedLines()
    {
        QFETCH(QByteArray, bad);
        KVInvImport imp;
        QCOMPARE(imp.ImportFile(File({Line("1"), bad, Line("2")})), 2);
        QCOMPARE(imp.GetErrorCount(), 1);
        QCOMPARE(Column("SELECT SOURCE FROM Inventory ORDER BY ID"), QString("KIF_1|KIF_2"));
        QFETCH(QString, fault);
        const QString log = ImportLog();
        QVERIFY2(log.contains("Line 3: malformed, " + fault + "."), qPrintable(log.left(2000)));
        const int dump = log.indexOf("DATA DUMP: ");
        QVERIFY(dump > 0);
        // 11 is the length of "DATA DUMP: "; what follows on that log line may be at most 1,001
        // characters.
        QVERIFY(log.indexOf(u'\n', dump) - dump - 11 <= 1001);  // cut to 1,000 characters
    }

    void exportEmptyTable()
    {
        const QString path = m_dir + "/none.csv";
        // Nothing to export returns 0 and creates no file.
        QCOMPARE(KVInvImport(CBaseImport::ExportOperation).ExportInventory(path), 0);
        QVERIFY(!QFile::exists(path));
    }

    void exportCancelled()
    {
        KVInvImport imp;
        QCOMPARE(imp.ImportFromFile(FixturePath("own_sample.csv")), 3);
        const QString path = m_dir + "/cancel.csv";
        KVInvImport exporter(CBaseImport::ExportOperation);
        // Interval 0 gives a progress step early enough for the cancel at step 1 to reach the
        // export.
        exporter.SetProgressInterval(0);
        m_app->dialogs.cancelAtStep = 1;
        // The queued Yes answers the question the cancel asks.
        m_app->dialogs.QueueAnswer(MsgBox::IdYes);
        QCOMPARE(exporter.ExportInventory(path), KVInvImport::ExportCancelled);
        QVERIFY(!QFile::exists(path));
        // m_dir held no file before, so no partial or temporary file is left behind.
        QCOMPARE(QDir(m_dir).entryList(QDir::Files).size(), 0);
        QCOMPARE(m_app->dialogs.log.Count("MessageBox|Export cancelled by user."), 1);
    }
};

KORVANT_TEST_MAIN(TestOwnFormat)
#include "tst_ownformat.moc"
