// Column tables, bound values and the row reader; statements kept prepared on a connection.
#include "TestSupport.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"

#include <limits>

#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
// Five columns of five kinds, shared by the tests below. Only Code has a width (5) and a label of
// its own, so refusals speak of "Item Code" there and use the plain column name for the others, as
// in "Qty may be at most". The table is built on the first call and lives until the program ends,
// so the reference stays good in every test.
const ColumnTable& table()
{
    static const ColumnTable t(QStringLiteral("t"), {{QStringLiteral("Code"), ColumnKind::Text, 5, QStringLiteral("Item Code")},
                                                     {QStringLiteral("Qty"), ColumnKind::Qty},
                                                     {QStringLiteral("Amt"), ColumnKind::Amount},
                                                     {QStringLiteral("Dt"), ColumnKind::Date},
                                                     {QStringLiteral("N"), ColumnKind::Whole}});
    return t;
}
} // namespace

// Only keptStatements opens a database; the other tests work on values in memory and compare the
// SQL as text.
class TstColumns : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void numbersReadAsNumbers_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("number");
        QTest::newRow("double 1e5") << QVariant(1e5) << 1e5;
        QTest::newRow("text 1e+05") << QVariant(QStringLiteral("1e+05")) << 1e5;
        QTest::newRow("exact decimal text") << QVariant(QStringLiteral("12000000.000")) << 12e6;
        QTest::newRow("integer") << QVariant(qlonglong(1000000000)) << 1e9;
        QTest::newRow("small") << QVariant(QStringLiteral("0.001")) << 0.001;
        QTest::newRow("negative") << QVariant(-2.5) << -2.5;
        // A null variant that still has the type double. It reads as 0, as does text that is no
        // number, so a caller who must tell NULL from zero has to ask isNull.
        QTest::newRow("NULL") << QVariant(QMetaType(QMetaType::Double)) << 0.0;
        QTest::newRow("no number") << QVariant(QStringLiteral("RM")) << 0.0;
    }
    void numbersReadAsNumbers()
    {
        QFETCH(QVariant, value);
        QFETCH(double, number);
        QCOMPARE(numberValue(value), number);
    }

    void rowReaderRounds()
    {
        // The amount comes as text on purpose: the double nearest to 2.005 lies just below it, and
        // times 100 it gives 200.49999999999997, which plain rounding would turn into 2.00. The
        // reader must give 2.01.
        const QVariantMap m{{"q", 1.23456}, {"a", QStringLiteral("2.005")}, {"w", QVariant(QMetaType(QMetaType::Int))},
                            {"t", QStringLiteral(" X ")}, {"d", QStringLiteral("2024-06-10")}, {"f", QStringLiteral("true")}};
        const RowReader r(m);
        QCOMPARE(r.qty("q"), 1.235);
        QCOMPARE(r.amount("a"), 2.01);
        // A null whole number gives the caller's fallback, here -99, not 0.
        QCOMPARE(r.whole("w", -99), -99);
        QCOMPARE(r.text("t"), QStringLiteral("X"));
        QCOMPARE(r.rawText("t"), QStringLiteral(" X "));
        QCOMPARE(r.date("d"), QDate(2024, 6, 10));
        QVERIFY(r.flag("f"));
        // A column absent from the row counts as null instead of raising an error.
        QVERIFY(r.isNull("missing"));
    }

    void statementsAndValues()
    {
        RowValues v(table());
        v.set("Code", "AB").set("Qty", 1.23456).set("Amt", 2.005).set("Dt", QDate()).set("N", 7);
        QCOMPARE(v.insertSql(), QStringLiteral("INSERT INTO t (Code, Qty, Amt, Dt, N) VALUES (?, ?, ?, ?, ?)"));
        // The condition is taken over as written. Its placeholder is the sixth, after the five of
        // the set columns, so its value has to be bound last.
        QCOMPARE(v.updateSql(QStringLiteral("N = ?")), QStringLiteral("UPDATE t SET Code = ?, Qty = ?, Amt = ?, Dt = ?, N = ? WHERE N = ?"));
        QCOMPARE(table().selectSql(QStringLiteral("1 = 1")), QStringLiteral("SELECT Code, Qty, Amt, Dt, N FROM t WHERE 1 = 1"));
        // The values are already rounded to their column's decimals when read back for binding:
        // three for Qty (1.23456 to 1.235), two for Amt (2.005 to 2.01).
        QCOMPARE(v.values().at(1).toDouble(), 1.235);
        QCOMPARE(v.values().at(2).toDouble(), 2.01);
        // An invalid date is bound as NULL.
        QVERIFY(v.values().at(3).isNull());
        // A null text binds as empty text.
        QCOMPARE(RowValues(table()).set("Code", QString()).values().at(0).toString(), QString(""));
        // Needed besides the comparison above, because a null QString compares equal to an empty
        // one.
        QVERIFY(!RowValues(table()).set("Code", QString()).values().at(0).isNull());

        // The first text is one character over the width of 5. The second fits, and is refused for
        // the NUL character in it.
        for (const QString& bad : {QStringLiteral("ABCDEF"), QStringLiteral("A") + QChar(0)}) {
            try {
                RowValues(table()).set("Code", bad);
                QFAIL("the text was taken");
            } catch (const DbError& e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("Item Code ")), qPrintable(e.message()));
            }
        }
        QVERIFY_THROWS_EXCEPTION(DbError, RowValues(table()).set("Nope", 1));
    }

    // A figure the back ends would keep differently (or not at all) is refused by its field's name.
    void figuresOutsideTheirBoundsAreRefused_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("message"); // empty: taken
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // NaN compares false with every number, so a check of the form "greater than the maximum"
        // would let it through; it needs a test of its own. Infinity gets this message too, not
        // the one about the bound.
        QTest::newRow("qty NaN") << "Qty" << nan << "Qty is not a valid number. Nothing was saved.";
        QTest::newRow("qty -inf") << "Qty" << -inf << "Qty is not a valid number. Nothing was saved.";
        QTest::newRow("qty 1e15") << "Qty" << 1e15 << "Qty may be at most 99999999999.999 (1e+15 given). Nothing was saved.";
        QTest::newRow("qty -1e12") << "Qty" << -1e12 << "Qty may be at least -99999999999.999 (-1e+12 given). Nothing was saved.";
        // The bounds are inclusive: the largest figure itself is taken.
        QTest::newRow("qty at its bound") << "Qty" << kMaxQty << "";
        QTest::newRow("amount 1e20") << "Amt" << 1e20 << "Amt may be at most 9999999999999.99 (1e+20 given). Nothing was saved.";
        QTest::newRow("amount inf") << "Amt" << inf << "Amt is not a valid number. Nothing was saved.";
        QTest::newRow("amount at its bound") << "Amt" << kMaxAmount << "";
        QTest::newRow("whole NaN") << "N" << nan << "N is not a valid number. Nothing was saved.";
        QTest::newRow("whole 1e10") << "N" << 1e10 << "N may be at most 2147483647 (1e+10 given). Nothing was saved.";
    }
    void figuresOutsideTheirBoundsAreRefused()
    {
        QFETCH(QString, column);
        QFETCH(double, value);
        QFETCH(QString, message);
        try {
            const QVariant bound = table().bind(column, value);
            QVERIFY2(message.isEmpty(), "the figure was taken");
            QCOMPARE(bound.toDouble(), value);
        } catch (const DbError& e) {
            // Reached with an empty expected message, this fails as well, so a figure wrongly
            // refused is caught just like one wrongly taken.
            QCOMPARE(e.message(), message);
        }
    }

    // Length limits count characters as the user sees them: a character outside the basic plane is
    // one, and is never cut in two.
    void lengthsCountCharacters()
    {
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 halves
        QCOMPARE(smile.size(), 2);
        QCOMPARE(characterCount(smile.repeated(5)), 5);
        QCOMPARE(characterCount(QStringLiteral("A") + smile + QStringLiteral("B")), 3);
        // Two characters here are three UTF-16 units; a cut after two units would leave half of a
        // surrogate pair.
        QCOMPARE(leftCharacters(QStringLiteral("A") + smile + QStringLiteral("B"), 2), QStringLiteral("A") + smile);
        // Ten UTF-16 units fit a column of width 5, since they are five characters.
        TRY_DB(RowValues(table()).set("Code", smile.repeated(5)));
        try {
            RowValues(table()).set("Code", smile.repeated(6));
            QFAIL("six characters went into a column of five");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), QStringLiteral("Item Code may hold at most 5 characters (6 given). Nothing was saved."));
        }
    }

    // Statements kept prepared give the same results as fresh ones, also after the tables change.
    void keptStatements_data() { addBackendRows(); }
    // Runs once for each row that addBackendRows adds, each time on a scratch catalog of that back
    // end.
    void keptStatements()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend, QStringLiteral("kept"));
        Db& db = cat.db();
        db.execScript(QStringLiteral("CREATE TABLE k (n INTEGER, q NUMERIC(18,3))"));
        for (int i = 1; i <= 50; ++i)
            TRY_DB(db.execCount(QStringLiteral("INSERT INTO k (n, q) VALUES (?, ?)"), {i, i * 100000.0}));
        // The same text runs twice with other values, so the counts 10 and 5 show that the second
        // run uses its own bindings. Afterwards rows 1 to 5 are up by 2 and rows 6 to 10 by 1.
        QCOMPARE(db.execCount(QStringLiteral("UPDATE k SET q = q + ? WHERE n <= ?"), {1, 10}), 10);
        QCOMPARE(db.execCount(QStringLiteral("UPDATE k SET q = q + ? WHERE n <= ?"), {1, 5}), 5);
        // A read inside a loop over another read of the same text still sees its own rows.
        for (int i : {3, 20, 50}) {
            const auto rows = db.rows(QStringLiteral("SELECT n, q FROM k WHERE n = ?"), {i});
            QCOMPARE(rows.size(), 1);
            // For n = 3 this expects 300000 + 2, for n = 20 plain 2000000.
            QCOMPARE(RowReader(rows.first()).qty("q"), i * 100000.0 + (i <= 5 ? 2 : i <= 10 ? 1 : 0));
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM k WHERE n >= ?"), {i}).toInt(), 51 - i);
        }
        db.execScript(QStringLiteral("ALTER TABLE k ADD COLUMN extra INTEGER"));
        const auto all = db.rows(QStringLiteral("SELECT * FROM k WHERE n = ?"), {1});
        QVERIFY(all.first().contains(QStringLiteral("extra")));
        // A failed kept statement leaves the connection usable.
        QVERIFY_THROWS_EXCEPTION(DbError, db.execCount(QStringLiteral("INSERT INTO nowhere (n) VALUES (?)"), {1}));
        // All 50 rows have n above 0, so the count shows both that the connection still answers
        // and that the failed insert changed nothing in k.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM k WHERE n > ?"), {0}).toInt(), 50);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TstColumns)
#include "tst_columns.moc"
