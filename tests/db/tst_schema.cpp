#include "TestEnv.h"

#include "db/Schema.h"
#include "db/SqlDb.h"

#include <QSet>

// The description against what SQLite reports of a file built from it.
class TestSchema : public QObject
{
    Q_OBJECT
private slots:
    void descriptionIsComplete()
    {
        const auto &tables = Schema::Tables();
        QCOMPARE(int(tables.size()), 12);
        // Column counts in the order Schema::Tables() lists the tables.
        const QList<int> counts = {61, 61, 38, 18, 32, 63, 2, 4, 2, 60, 69, 43};
        for (size_t i = 0; i < tables.size(); ++i)
            QCOMPARE(int(tables[i].columns.size()), counts[int(i)]);
        QCOMPARE(Schema::IndexCount(), 95);
        QVERIFY(Schema::Find("queries_cars"));
        QCOMPARE(Schema::Require("Quotes").ColumnIndex("RECIVE_DATE"), 20);
    }

    void fileMatchesDescription()
    {
        const QString path = TestEnv::NewFolder() + "/s.db";
        SqlConnection c(path);
        // Every table is created before any index or trigger, so those scripts run against tables
        // that already exist.
        for (const TableDef &t : Schema::Tables())
            c.ExecScript(t.CreateTableSql());
        for (const TableDef &t : Schema::Tables())
            for (const QByteArray &sql : t.CreateIndexSql())
                c.ExecScript(sql);
        for (const QByteArray &sql : Schema::QuoteCountTriggerSql())
            c.ExecScript(sql);

        for (const TableDef &t : Schema::Tables()) {
            SqlStatement &st = c.Prepare(QStringLiteral("SELECT name, type, dflt_value, pk FROM pragma_table_info(?)"));
            st.Bind(1, QString::fromLatin1(t.name));
            size_t i = 0;
            while (st.Step()) {
                QVERIFY(i < t.columns.size());
                const ColumnDef &col = t.columns[i++];
                QCOMPARE(st.Text(0), QString::fromLatin1(col.name));
                QCOMPARE(st.Text(1), QString::fromLatin1(col.SqlType()));
                QCOMPARE(st.Text(2).toUtf8(), col.DefaultSql());
                QCOMPARE(st.Int(3) != 0, col.primaryKey);
            }
            QCOMPARE(i, t.columns.size());

            // Indexes SQLite makes by itself have NULL sql and are left out. Ordering by rowid
            // gives creation order, which must equal the order of t.indexes.
            SqlStatement &ix = c.Prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                                        "AND tbl_name = ? AND sql IS NOT NULL ORDER BY rowid"));
            ix.Bind(1, QString::fromLatin1(t.name));
            QStringList names;
            while (ix.Step())
                names << ix.Text(0);
            QStringList expected;
            for (const char *col : t.indexes)
                expected << QString::fromLatin1(TableDef::IndexName(t.name, col));
            QCOMPARE(names, expected);
        }
        // The total over all tables must equal Schema::IndexCount().
        QCOMPARE(c.Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL").toInt(), 95);

        QStringList triggers;
        SqlStatement &tr = c.Prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY rowid"));
        while (tr.Step())
            triggers << tr.Text(0);
        tr.Reset();
        QCOMPARE(triggers, Schema::QuoteCountTriggers());

        // Defaults: the two "full" flags 1, other flags and the quote counts 0, LAST_UPDATED the local time of insertion.
        c.Exec("INSERT INTO Queries (ID) VALUES ('q')");
        QCOMPARE(c.Scalar("SELECT IS_CONTACT_FULL FROM Queries").toInt(), 1);
        QCOMPARE(c.Scalar("SELECT IS_INCOMING + IS_ARCHIVE + AUTOREPL_CHECKED FROM Queries").toInt(), 0);
        QCOMPARE(c.Scalar("SELECT QUOTE_TOTAL_COUNT || '/' || QUOTE_NEW_COUNT FROM Queries").toString(), QString("0/0"));
        c.Exec("INSERT INTO Orders (ID) VALUES ('o')");
        QCOMPARE(c.Scalar("SELECT IS_BILLING_FULL FROM Orders").toInt(), 1);
        QCOMPARE(c.Scalar("SELECT IS_UPDATED + IS_U_NEW FROM Orders").toInt(), 0);
        c.Exec("INSERT INTO Inventory (P_NAME) VALUES ('door')");
        const QDateTime stamp = SqlValue::ParseDateTime(c.Scalar("SELECT LAST_UPDATED FROM Inventory").toString());
        QVERIFY(stamp.isValid());
        // LAST_UPDATED must be within 120 seconds of the local time now.
        QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 120);

        // Text compares without case, as the original engine did.
        QCOMPARE(c.Scalar("SELECT COUNT(*) FROM Queries WHERE ID = 'Q'").toInt(), 1);
    }

    void identityIdsAreNotReused()
    {
        SqlConnection c(TestEnv::NewFolder() + "/s.db");
        c.ExecScript(Schema::Require("ABookGroups").CreateTableSql());
        c.Exec("INSERT INTO ABookGroups (NAME) VALUES ('a')");
        c.Exec("INSERT INTO ABookGroups (NAME) VALUES ('b')");
        // LastInsertId reports the rowid of the second insert.
        QCOMPARE(c.LastInsertId(), 2);
        c.Exec("DELETE FROM ABookGroups WHERE ID = 2");
        c.Exec("INSERT INTO ABookGroups (NAME) VALUES ('c')");
        // A plain rowid would give max + 1 = 2 again after the delete. The 3 shows the largest ID
        // ever issued is kept.
        QCOMPARE(c.LastInsertId(), 3);
    }
};

KORVANT_TEST_MAIN(TestSchema)
#include "tst_schema.moc"
