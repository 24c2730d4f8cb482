/*
 * Tests XBaseSet, the record-set class, against a database that init creates fresh for every slot
 * and cleanup throws away, so each slot starts from empty tables. Slots put rows in either through
 * a set (AddNew, Set*, Update) or with direct SQL through theDatabase(), then read them back
 * through a set or through raw statements and compare. SearchSet is a subclass that supplies the
 * columns a search looks in, and Ids walks a set to collect its IDs. The data-driven slots take
 * their rows from the matching _data functions via QFETCH.
 */
#include "DbFixture.h"
#include "TestEnv.h"

#include "db/XBaseSet.h"

#include <sqlite3.h>

#include <cstdio>
#include <thread>

// A searchable table as the query sets search: two text columns and a number.
class SearchSet : public XBaseSet
{
public:
    SearchSet() : XBaseSet(nullptr, "Queries") {}
    // Each searched value adds three OR conditions: LIKE on the two text columns with the value
    // passed through FormatLikePattern, and equality on P_QUANTITY, whose last flag alone is true.
    // searchFilterShape shows what this gives: the LIKE compares UCASE(TRIM(column)) with
    // UCASE(TRIM(?)), and the value is bound as an argument, never written into the SQL text.
    void AddFieldSearch(SqlExpr &list, const QString &value) const override
    {
        AddOrCondition("V_MAKE", "LIKE", FormatLikePattern(value), list, false);
        AddOrCondition("P_NAME", "LIKE", FormatLikePattern(value), list, false);
        AddOrCondition("P_QUANTITY", "=", value, list, true);
    }
    QString GetIdText() const override { return GetText("ID"); }
};

// Leaves the set at EOF. It sorts the IDs so that the comparison does not depend on the order the
// set returns rows in.
static QStringList Ids(XBaseSet &set)
{
    QStringList ids;
    for (set.MoveFirst(); !set.IsEOF(); set.MoveNext())
        ids << set.GetText("ID");
    ids.sort();
    return ids;
}

// The record-set engine every table class stands on.
class TestRecordSet : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The database must initialise before any slot runs; a failure here fails the slot up
        // front.
        m_app = std::make_unique<TestApp>(WithDatabase());
        QVERIFY(theDatabase().init());
    }
    // Destroying the app after every slot is what lets the next init start on empty tables.
    void cleanup() { m_app.reset(); }

    void addNewResetsEveryFieldAndDefaultsApply()
    {
        XBaseSet set(nullptr, "Queries");
        QVERIFY(set.Open());
        // An opened table with no rows is both EOF and BOF.
        QVERIFY(set.IsEOF() && set.IsBOF());
        set.AddNew();
        set.SetText("ID", "q1");
        set.SetText("C_NAME", "Ann");
        set.SetDouble("P_MAX_PRICE", 12.345678);
        set.SetDate("POST_DATE", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        set.SetBool("IS_INCOMING", true);
        QVERIFY(set.Update());
        set.AddNew();
        // AddNew clears every field, including the ones set for q1.
        QVERIFY(set.IsFieldNull(set.FieldIndex("C_NAME")));  // nothing inherited from the previous row
        set.SetText("ID", "q2");
        QVERIFY(set.Update());

        // The count includes the two rows added through the set without a Requery.
        QCOMPARE(set.GetRecordCount(), 2);
        // Requery reads the table again and lands on the first row, q1.
        QVERIFY(set.Requery());
        QCOMPARE(set.GetText("ID"), QString("q1"));
        // 12.345678 comes back as 12.3457, so the value is stored rounded to four decimal places.
        QCOMPARE(set.GetDouble("P_MAX_PRICE"), 12.3457);
        // The date is stored as text in the form yyyy-MM-dd hh:mm:ss and parses back to the same
        // QDateTime.
        QCOMPARE(set.GetText("POST_DATE"), QString("2024-05-06 07:08:09"));
        QCOMPARE(set.GetDate("POST_DATE"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        QCOMPARE(set.GetInt("IS_INCOMING"), 1);
        // IS_CONTACT_FULL was never set, so the 1 can only come from the column default.
        QCOMPARE(set.GetInt("IS_CONTACT_FULL"), 1);  // the column's default
        set.MoveNext();
        // NULL reads as empty text or 0.
        QCOMPARE(set.GetText("C_NAME"), QString());
        QCOMPARE(set.GetInt("P_QUANTITY"), 0);
        QCOMPARE(set.GetDouble("P_MAX_PRICE"), 0.0);
        QVERIFY(!set.GetDate("POST_DATE").isValid());
        QCOMPARE(set.GetFieldValue(0).toString(), QString("q2"));  // by position
        // Position 58 in the Queries column list is IS_CONTACT_FULL.
        QCOMPARE(set.GetFieldName(58), QString("IS_CONTACT_FULL"));
    }

    // A row read by another set goes in as that set would write it: only the
    // fields it set (the others take their defaults), nothing of the row before.
    void newRowHandedOverWhole()
    {
        XBaseSet reader(nullptr, "Queries");
        XBaseSet writer(nullptr, "Queries");
        XBaseSet::NewRow row;
        reader.AddNew();
        reader.SetText("ID", "q1");
        reader.SetText("C_NAME", "Ann");
        // TakeNewRow moves the reader's pending new row out into row.
        reader.TakeNewRow(row);
        // AddNewRow makes row the writer's pending new row.
        writer.AddNewRow(row);
        QVERIFY(writer.Update());
        QCOMPARE(writer.GetText("C_NAME"), QString("Ann")); // kept, to go back with the next row
        reader.AddNew();
        QVERIFY(reader.IsFieldNull(reader.FieldIndex("C_NAME")));
        reader.SetText("ID", "q2");
        reader.TakeNewRow(row);
        writer.AddNewRow(row);
        // AddNewRow swaps the buffers: row now holds the writer's previous values, Ann included.
        // The query below reads q2 back with a NULL C_NAME, so only fields set in the handed-over
        // row are written.
        QCOMPARE(row.values.at(size_t(writer.FieldIndex("C_NAME"))).toString(), QString("Ann"));
        QVERIFY(writer.Update());
        QCOMPARE(theDatabase()
                     .Connection()
                     .Scalar("SELECT group_concat(ID || ':' || COALESCE(C_NAME, '-') || ':' || "
                             "IS_CONTACT_FULL, ' ') FROM Queries ORDER BY rowid")
                     .toString(),
                 QString("q1:Ann:1 q2:-:1"));
        // Only a set of the same columns takes it.
        XBaseSet other(nullptr, "Messages");
        other.AddNew();
        other.TakeNewRow(row);
        // Messages has different columns, so the writer rejects its row with logic_error.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, writer.AddNewRow(row));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, other.TakeNewRow(row)); // no new row: taken already
    }

    void movesBookmarksAndCounts()
    {
        // STATUS_CODE is i % 2, so q1, q3 and q5 get 1. POST_DATE runs from 2024-01-01 to
        // 2024-01-05.
        for (int i = 1; i <= 5; ++i)
            theDatabase().Execute("INSERT INTO Queries (ID, STATUS_CODE, POST_DATE) VALUES (?, ?, ?)",
                                  {QString("q%1").arg(i), i % 2, QString("2024-01-0%1 00:00:00").arg(i)});
        XBaseSet set(nullptr, "Queries");
        set.SetSort("POST_DATE DESC");
        QVERIFY(set.Open());
        QCOMPARE(set.GetRecordCount(), 5);
        QCOMPARE(set.GetText("ID"), QString("q5"));
        // Sorted by date descending, the rows are q5, q4, q3, q2, q1. MoveToRecord(3) lands on q3,
        // so it counts from 1; GetCurrentRow reports q4 as 1 below, so it counts from 0.
        set.MoveToRecord(3);
        QCOMPARE(set.GetText("ID"), QString("q3"));
        const qint64 mark = set.GetBookmark();
        set.MoveLast();
        QCOMPARE(set.GetText("ID"), QString("q1"));
        set.MoveNext();
        QVERIFY(set.IsEOF());
        // The bookmark returns the set to q3 even after it has moved past the last row.
        QVERIFY(set.SetBookmark(mark));
        QCOMPARE(set.GetText("ID"), QString("q3"));
        set.MovePrev();
        QCOMPARE(set.GetCurrentRow(), 1);

        set.SetFilter(SqlExpr("STATUS_CODE = ?", {1}));
        // STATUS_CODE = 1 keeps q1, q3 and q5 (3 rows). Excluding q1 leaves 2. The text form is
        // appended after the filter with its own AND, and a date after 2024-01-04 leaves only q5.
        QCOMPARE(set.CountRecords(), 3);
        QCOMPARE(set.CountRecords(SqlExpr("ID <> ?", {"q1"})), 2);
        QCOMPARE(set.CountRecords(" AND POST_DATE > '2024-01-04'"), 1);
        // An empty filter clears the condition, so all 5 rows count again.
        set.SetFilter(QString());
        QCOMPARE(set.CountRecords(), 5);
    }

    // One row by its rowid: read when it is there, EOF (not a deleted row) when not.
    void selectRowid()
    {
        for (const char *name : {"Door", "Hood"})
            theDatabase().Execute("INSERT INTO Inventory (P_NAME) VALUES (?)", {name});
        XBaseSet set(nullptr, "Inventory");
        // Rowid 2 is Hood, the second row inserted.
        QVERIFY(set.SelectRowid(2));
        QVERIFY(!set.IsEOF());
        QCOMPARE(set.GetText("P_NAME"), QString("Hood"));
        QCOMPARE(set.GetRecordCount(), 1);
        set.MoveNext();
        QVERIFY(set.IsEOF());
        // A missing rowid still returns true. The set is then at EOF and not deleted, and fields
        // read empty.
        QVERIFY(set.SelectRowid(7));
        QVERIFY(set.IsEOF());
        QVERIFY(!set.IsDeleted());
        QCOMPARE(set.GetText("P_NAME"), QString());
        QVERIFY(set.SelectRowid(1));
        QCOMPARE(set.GetText("P_NAME"), QString("Door"));
    }

    void vanishedRowReadsAsDeleted()
    {
        for (const char *id : {"a", "b", "c"})
            theDatabase().Execute("INSERT INTO Queries (ID, C_NAME) VALUES (?, 'x')", {id});
        XBaseSet set(nullptr, "Queries");
        set.SetSort("ID");
        QVERIFY(set.Open());
        // Row b is deleted behind the open set, which still lists it between a and c.
        theDatabase().Execute("DELETE FROM Queries WHERE ID = 'b'");
        // Moving onto b re-reads it: the row reads as deleted with empty fields, and Edit throws
        // DbException.
        set.MoveNext();
        QVERIFY(set.IsDeleted());
        QCOMPARE(set.GetText("C_NAME"), QString());
        QVERIFY_THROWS_EXCEPTION(DbException, set.Edit());
        set.MoveNext();
        QVERIFY(!set.IsDeleted());
        QCOMPARE(set.GetText("ID"), QString("c"));
        // Deleted while being edited: the update reports it, nothing is written.
        set.Edit();
        set.SetText("C_NAME", "y");
        theDatabase().Execute("DELETE FROM Queries WHERE ID = 'c'");
        // The row vanished during the edit, so Update returns false and marks the row deleted;
        // only a remains in the table.
        QVERIFY(!set.Update());
        QVERIFY(set.IsDeleted());
        QCOMPARE(theDatabase().ExecuteScalar("SELECT COUNT(*) FROM Queries"), 1);
        set.MoveFirst();
        // Deleting a removes the last row and leaves the set's current row flagged deleted.
        set.Delete();
        QVERIFY(set.IsDeleted());
        QCOMPARE(theDatabase().ExecuteScalar("SELECT COUNT(*) FROM Queries"), 0);
    }

    void twoConnectionsEditDifferentColumns()
    {
        theDatabase().Execute("INSERT INTO Queries (ID, C_NAME, P_NAME, STATUS) VALUES ('q', 'old', 'old', 'New')");
        XBaseSet mine(nullptr, "Queries");
        QVERIFY(mine.Open());
        mine.Edit();
        mine.SetText("C_NAME", "Ann");
        mine.SetText("STATUS", "New");  // set, but unchanged
        // The thread uses its own connection. ReleaseThreadConnection frees that connection before
        // the thread ends.
        std::thread other([] {
            XBaseSet theirs(nullptr, "Queries");
            theirs.Open();
            theirs.Edit();
            theirs.SetText("P_NAME", "door");
            theirs.SetText("STATUS", "Read");
            theirs.Update();
            theDatabase().ReleaseThreadConnection();
        });
        // Joining first makes the other connection's update land before mine.Update.
        other.join();
        // Only changed columns are written. STATUS was set to its old value, so the other
        // connection's Read survives, and the set then shows the merged row.
        QVERIFY(mine.Update());
        QCOMPARE(mine.GetText("C_NAME"), QString("Ann"));
        QCOMPARE(mine.GetText("P_NAME"), QString("door"));
        QCOMPARE(mine.GetText("STATUS"), QString("Read"));
    }

    // Texts reach the file as toUtf8 writes them, row after row, whatever
    // the rows before them held: longer, shorter, wider or none.
    void textsStoredAsWritten_data()
    {
        QTest::addColumn<QStringList>("names");
        const QString lone = QString("x") + QChar(0xD800) + "y";
        QTest::newRow("plain, then shorter") << QStringList{"Ann Longname", "Bo", ""};
        QTest::newRow("wide and narrow") << QStringList{QString::fromUtf8("Zo\xC3\xAB \xF0\x9F\x9A\x97"), "ab",
                                                         QString::fromUtf8("\xE6\x9D\xB1\xE4\xBA\xAC")};
        QTest::newRow("lone surrogate between") << QStringList{"before", lone, "after"};
        // 70000 copies of U+00E9, which UTF-8 writes as two bytes each, placed between
        // one-character names.
        QTest::newRow("long among short") << QStringList{"a", QString(70000, QChar(0x00E9)), "b"};
    }
    void textsStoredAsWritten()
    {
        QFETCH(QStringList, names);
        XBaseSet set(nullptr, "Queries");
        for (int i = 0; i < names.size(); ++i) {
            set.AddNew();
            set.SetText("ID", QString("q%1").arg(i));
            set.SetText("C_NAME", names[i]);
            // P_NAME takes the names in reverse, so each row's two columns hold texts of different
            // lengths.
            set.SetText("P_NAME", names[names.size() - 1 - i]);
            set.SetInt("P_QUANTITY", i);
            QVERIFY(set.Update());
        }
        // An edit binds the same way.
        XBaseSet edit(nullptr, "Queries");
        QVERIFY(edit.Select(SqlExpr("ID = ?", {"q0"})));
        edit.Edit();
        // q0's P_NAME becomes the last name followed by the first, which covers the edit path too.
        edit.SetText("P_NAME", names.last() + names.first());
        QVERIFY(edit.Update());
        for (int i = 0; i < names.size(); ++i) {
            const QString id = QString("q%1").arg(i);
            const QString pName = i == 0 ? names.last() + names.first() : names[names.size() - 1 - i];
            // Casting to BLOB returns the stored bytes unchanged, so they can be compared with
            // toUtf8 directly.
            SqlStatement &st = theDatabase().Connection().Prepare(
                QByteArray("SELECT CAST(C_NAME AS BLOB), CAST(P_NAME AS BLOB), P_QUANTITY FROM Queries WHERE ID = ?"));
            st.Bind(1, id);
            QVERIFY(st.Step());
            const QByteArray cName(static_cast<const char *>(sqlite3_column_blob(st.Handle(), 0)),
                                   sqlite3_column_bytes(st.Handle(), 0));
            const QByteArray pNameBytes(static_cast<const char *>(sqlite3_column_blob(st.Handle(), 1)),
                                        sqlite3_column_bytes(st.Handle(), 1));
            QCOMPARE(cName, names[i].toUtf8());
            QCOMPARE(pNameBytes, pName.toUtf8());
            QCOMPARE(st.Int(2), i);
            // Reset before the next pass binds a new ID to the statement.
            st.Reset();
        }
    }

    // A name is found by its text, wherever it is held: a buffer that held
    // one name and now holds another finds the other.
    void fieldsFoundByTextNotPlace()
    {
        XBaseSet set(nullptr, "Queries");
        // One buffer is reused for every name, so a lookup that kept the buffer's address would
        // find the earlier name.
        char name[32];
        for (const char *column : {"P_NAME", "ID", "p_name", "V_MAKE", "NO_SUCH", "C_NAME"}) {
            std::snprintf(name, sizeof name, "%s", column);
            const int found = set.FindField(name);
            if (QByteArray(column) == "NO_SUCH") {
                // A name not in the table gives -1.
                QCOMPARE(found, -1);
                continue;
            }
            QVERIFY(found >= 0);
            // The lowercase p_name is found too, so lookup ignores case; hence the comparison in
            // upper case.
            QCOMPARE(set.GetFieldName(found).toUpper(), QString(column).toUpper());
        }
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Blank text trims to nothing and adds no condition, so all five incoming rows match.
        QTest::newRow("blank") << "   " << QStringList{"i1", "i2", "i3", "i4", "i5"};
        QTest::newRow("one word") << "ford" << QStringList{"i1", "i2"};
        // i2 has Ford but not Focus. Every word must match some column, and the whole text can
        // also match.
        QTest::newRow("two words, whole text") << "Ford Focus" << QStringList{"i1"};
        // Neither word appears in the other's column, but door matches P_NAME and mazda matches
        // V_MAKE in i3. The double space between them does not matter.
        QTest::newRow("two words, each") << "door  mazda" << QStringList{"i3"};
        QTest::newRow("quote in a word") << "o'brien" << QStringList{"i4"};
        // i2 matches by quantity 12, and i5 because its P_NAME contains 12.
        QTest::newRow("number") << "12" << QStringList{"i2", "i5"};  // i5 by its part name
        // 4294967308 is 2^32 + 12. A value cut to 32 bits would match quantity 12, so the empty
        // result shows it is not cut.
        QTest::newRow("beyond 32 bits") << "4294967308" << QStringList{};
        // Only i5's P_NAME holds these digits; the number matches no quantity.
        QTest::newRow("beyond 64 bits") << "123456789012345678901234567" << QStringList{"i5"};
        QTest::newRow("unicode case") << QString::fromUtf8("ЁЛКА") << QStringList{"i5"};
        // The text is bound as a value, so the quote and OR do not change the query, and no row
        // contains it.
        QTest::newRow("sql in a word") << "x') OR 1=1 --" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // Incoming rows i1..i5; each outgoing row o* would match the same words.
        const QList<QVariantList> rows = {
            {"i1", 1, "Ford Focus", "mirror", 1}, {"o1", 0, "Ford Focus", "mirror", 1},
            {"i2", 1, "Ford", "hood", 12},        {"o2", 0, "Ford", "hood", 12},
            {"i3", 1, "Mazda", "door", 2},        {"o3", 0, "Mazda", "door", 2},
            {"i4", 1, "O'Brien", "seat", 3},      {"o4", 0, "O'Brien", "seat", 3},
            {"i5", 1, QString::fromUtf8("ёлка"), "123456789012345678901234567", 4},
            {"o5", 0, QString::fromUtf8("ёлка"), "123456789012345678901234567", 4},
        };
        for (const QVariantList &r : rows)
            theDatabase().Execute("INSERT INTO Queries (ID, IS_INCOMING, V_MAKE, P_NAME, P_QUANTITY) VALUES (?, ?, ?, ?, ?)", r);
        SearchSet set;
        // The base filter keeps the outgoing o* rows out. ResetFilter makes it the active filter
        // before the search is added on top.
        set.SetBaseFilter(SqlExpr("IS_INCOMING = ?", {1}));
        set.ResetFilter();
        QString searchText = text;
        set.SetSearchText(searchText);
        // SetSearchText trims the caller's string in place.
        QCOMPARE(searchText, text.trimmed());
        QVERIFY(set.Open());
        QCOMPARE(Ids(set), expected);
        QCOMPARE(set.CountRecords(), int(expected.size()));
        // ResetFilter drops the search and leaves only the base filter.
        set.ResetFilter();
        QCOMPARE(set.GetFilter(), set.GetBaseFilter());
    }

    void searchFilterShape()
    {
        SearchSet set;
        QString text = "a b";
        set.SetSearchText(text);  // no folder filter: no leading AND
        // The text "a b" is searched whole and as each of its two words, so V_MAKE appears three
        // times.
        QCOMPARE(set.GetFilter().text.count("UCASE(TRIM(V_MAKE)) LIKE UCASE(TRIM(?))"), 3);
        QVERIFY(set.GetFilter().text.startsWith("(UCASE"));
        QVERIFY(!set.GetFilter().text.contains("'"));
        // The first argument is the whole text wrapped by FormatLikePattern.
        QCOMPARE(set.GetFilter().args.first().toString(), QString("%a b%"));
    }

private:
    std::unique_ptr<TestApp> m_app;
};

KORVANT_TEST_MAIN(TestRecordSet)
#include "tst_recordset.moc"
