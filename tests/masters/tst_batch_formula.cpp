#include "TestSupport.h"
#include "catalog/Users.h"
#include "catalog/CatalogSchema.h"
#include "frame/DivisionChooser.h"
#include "frame/DocumentForm.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "masters/BatchEntry.h"
#include "masters/BatchFormula.h"
#include "masters/MasterScreens.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <limits>

using namespace tarex;
using namespace tarex::test;

namespace {
// Two divisions; finished goods, materials and packing of each.
void seedMasters(Db& db)
{
    CatalogSchema::build(db);
    db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('CP', 'CAPSULE'), ('PH', 'PHARMA')"));
    const QList<QStringList> items{
        {"FG0001", "CAPSULE A", "FG", "CP", "NO."},   {"FG0002", "PARA TAB", "FG", "PH", "NO."},
        {"FG0003", "ALPHA SYRUP", "FG", "PH", "NO."}, {"RM0001", "LACTOSE", "RM", "PH", "KG"},
        {"RM0002", "STARCH", "RM", "PH", "KG"},       {"PM0001", "BLISTER FOIL", "PM", "PH", "ROLL"},
        {"RM0009", "GELATIN", "RM", "CP", "KG"},      {"RM10000", "TALC", "RM", "PH", "KG"}};
    for (const QStringList& i : items)
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, DivCD, OPack) VALUES (?, ?, ?, ?, ?)"),
                {i[0], i[1], i[2], i[3], i[4]});
}

FormulaLine line(int sr, const QString& stage, const QString& code, double qty)
{
    FormulaLine l;
    l.sr = sr;
    l.stage = stage;
    l.itmCd = code;
    l.rqty = qty;
    return l;
}

QList<QVariantMap> stored(Db& db, const QString& fitmCd)
{
    return db.rows(QStringLiteral("SELECT sr, stage, itmcd, rqty, batchsize, add_by, add_dt, mod_by, mod_dt FROM bmrrec "
                                  "WHERE fitmcd = ? ORDER BY sr"),
                   {fitmCd});
}

QStringList column(const QList<QVariantMap>& rows, const char* name)
{
    QStringList out;
    for (const QVariantMap& r : rows)
        out << r.value(QLatin1String(name)).toString();
    return out;
}

QStringList gridColumn(BatchEntry& f, int col)
{
    QStringList out;
    for (int r = 0; r < f.STGrid->lineCount(); ++r)
        out << f.STGrid->cell(r, col);
    return out;
}

// The cursor is in this control (an editable combo's own line included).
bool hasCursor(QWidget* w)
{
    QWidget* now = QApplication::focusWidget();
    return now && (now == w || w->isAncestorOf(now));
}

void enter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }

// Types a line into the entry row the way a store keeper does: stage, Enter, code, Enter, quantity,
// Enter, and Enter on "^".
void typeLine(BatchEntry& f, const QString& stage, const QString& code, const QString& qty)
{
    f.CmbStage->setFocus();
    f.CmbStage->clearEditText();
    QTest::keyClicks(f.CmbStage->lineEdit(), stage);
    enter();
    QCOMPARE(QApplication::focusWidget(), f.TxtICode);
    QTest::keyClicks(f.TxtICode, code);
    enter();
    QCOMPARE(QApplication::focusWidget(), f.TxtQty);
    f.TxtQty->selectAll();
    QTest::keyClicks(f.TxtQty, qty);
    enter();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.CmdOK));
    enter();
}
} // namespace

class TstBatchFormula : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        logInUser(QStringLiteral("STORE1"), kLevelAdmin); // the screen saves for a user of the registry
        session().firm.divCd = QStringLiteral("AL");
    }
    void init() { Msg::clearShown(); }
    void cleanup()
    {
        Screens::closeAll();
        closeAllWindows();
        session().catalogDb.reset();
    }

    void lineNumbersAndDuplicates()
    {
        QCOMPARE(BatchFormula::nextLineNumber({}), 1);
        QCOMPARE(BatchFormula::nextLineNumber({1, 2, 3}), 4);
        // Line 2 of 3 deleted: the next line takes 4, not the freed 3 of the row count.
        QCOMPARE(BatchFormula::nextLineNumber({1, 3}), 4);
        QCOMPARE(BatchFormula::nextLineNumber({3, 1}), 4);

        const QList<FormulaLine> lines{line(1, "MIXING", "RM0001", 1), line(2, "COATING", "RM0001", 1)};
        QCOMPARE(BatchFormula::findLine(lines, "MIXING", " RM0001 "), 0);
        QCOMPARE(BatchFormula::findLine(lines, "COATING", "RM0001"), 1);
        QCOMPARE(BatchFormula::findLine(lines, "MIXING", "RM0001", 0), -1); // the corrected line itself
        QCOMPARE(BatchFormula::findLine(lines, "PACKING", "RM0001"), -1);   // another stage is another line
    }

    void saveReloadReplace_data() { addBackendRows(); }
    void saveReloadReplace()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(seedMasters(db));
        const QString longStage = QStringLiteral("FINAL BLENDING AND LUBRICATION OF THE DRIED GRANULES").left(50); // the most
        TRY_DB(BatchFormula::replace(db, {"FG0001", "50000", {line(1, "FILLING", "RM0009", 7)}}, "OTHER"));

        // A two-stage formula; the same material in both stages.
        Formula first{QStringLiteral("FG0002"), QStringLiteral(" 100 kg "),
                      {line(1, "GRANULATION", "RM0001", 12.3456), line(2, "GRANULATION", "RM0002", 5),
                       line(3, longStage, "RM0001", 0.5), line(4, "PACKING", "PM0001", 100)}};
        TRY_DB(BatchFormula::replace(db, first, "STORE1"));
        std::optional<Formula> f;
        TRY_DB(f = BatchFormula::load(db, "FG0002"));
        QVERIFY(f);
        QCOMPARE(f->batchSize, QStringLiteral("100 KG"));
        QCOMPARE(f->lines.size(), 4);
        QCOMPARE(f->lines[0].itmNm, QStringLiteral("LACTOSE"));
        QCOMPARE(f->lines[0].pack, QStringLiteral("KG"));
        QCOMPARE(f->lines[0].rqty, 12.346);
        QCOMPARE(f->lines[2].stage, longStage);
        QCOMPARE(f->lines[3].stage, QStringLiteral("PACKING"));
        QList<QVariantMap> rows;
        TRY_DB(rows = stored(db, "FG0002"));
        QCOMPARE(column(rows, "add_by"), QStringList(4, "STORE1"));
        const QString created = rows[0].value("add_dt").toString();
        QVERIFY(QDateTime::fromString(created, "dd/MM/yyyy hh:mm").isValid());
        QStringList stages;
        TRY_DB(stages = BatchFormula::stages(db));
        QCOMPARE(stages, (QStringList{"FILLING", longStage, "GRANULATION", "PACKING"}));

        // Replacing: the new lines only; the creator stays, the modifier changes; other formulas untouched.
        TRY_DB(db.exec(QStringLiteral("UPDATE bmrrec SET Add_Dt = '01/04/2014 10:00' WHERE fitmcd = 'FG0002'")));
        Formula second{QStringLiteral("FG0002"), QStringLiteral("200"),
                       {line(1, "GRANULATION", "RM0002", 10), line(5, "PACKING", "PM0001", 200)}, f->version};
        TRY_DB(BatchFormula::replace(db, second, "STORE2"));
        TRY_DB(rows = stored(db, "FG0002"));
        QCOMPARE(column(rows, "sr"), (QStringList{"1", "5"}));
        QCOMPARE(column(rows, "itmcd"), (QStringList{"RM0002", "PM0001"}));
        QCOMPARE(column(rows, "batchsize"), (QStringList{"200", "200"}));
        QCOMPARE(column(rows, "add_by"), (QStringList{"STORE1", "STORE1"}));
        QCOMPARE(column(rows, "add_dt"), (QStringList{"01/04/2014 10:00", "01/04/2014 10:00"}));
        QCOMPARE(column(rows, "mod_by"), (QStringList{"STORE2", "STORE2"}));
        TRY_DB(rows = stored(db, "FG0001"));
        QCOMPARE(column(rows, "add_by"), QStringList{"OTHER"});

        // A line whose material left the master is not shown; no formula at all reads as none.
        TRY_DB(db.exec(QStringLiteral("DELETE FROM MstItem WHERE ItmCD = 'RM0002'")));
        TRY_DB(f = BatchFormula::load(db, "FG0002"));
        QCOMPARE(f->lines.size(), 1);
        QCOMPARE(f->lines[0].sr, 5);
        TRY_DB(f = BatchFormula::load(db, "FG0003"));
        QVERIFY(!f);
    }

    // A formula that cannot be stored whole leaves the stored one as it was.
    void failedReplaceKeepsTheOldFormula_data() { addBackendRows(); }
    void failedReplaceKeepsTheOldFormula()
    {
        QFETCH(QString, backend);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(seedMasters(db));
        // This site's table refuses quantities from 1000 up, so a statement fails half-way through.
        TRY_DB(db.exec(QStringLiteral("DROP TABLE bmrrec")));
        TRY_DB(db.exec(QStringLiteral(
            "CREATE TABLE bmrrec (fitmcd VARCHAR(10) NOT NULL, batchsize VARCHAR(20), sr INTEGER NOT NULL, "
            "stage VARCHAR(50), itmcd VARCHAR(10), rqty NUMERIC(18,3) CHECK (rqty < 1000), Add_By VARCHAR(20), "
            "Add_Dt VARCHAR(16), Mod_By VARCHAR(20), Mod_Dt VARCHAR(16), RowVer INTEGER DEFAULT 0 NOT NULL, "
            "PRIMARY KEY (fitmcd, sr))")));
        const Formula old{QStringLiteral("FG0002"), QStringLiteral("100"),
                          {line(1, "GRANULATION", "RM0001", 12), line(2, "PACKING", "PM0001", 100)}};
        TRY_DB(BatchFormula::replace(db, old, "STORE1"));
        QList<QVariantMap> before;
        TRY_DB(before = stored(db, "FG0002"));

        const QList<Formula> refused{
            // the second insert fails after the delete and the first insert
            {QStringLiteral("FG0002"), QStringLiteral("100"), {line(1, "MIXING", "RM0002", 1), line(2, "MIXING", "RM0001", 5000)}, 0},
            // refused before anything is written
            {QStringLiteral("FG0002"), QStringLiteral("100"), {line(1, "MIXING", "RM0002", 1), line(1, "COATING", "RM0001", 1)}, 0},
            {QStringLiteral("FG0002"), QStringLiteral("  "), {line(1, "MIXING", "RM0002", 1)}, 0},
            {QStringLiteral("FG0002"), QStringLiteral("BIG"), {line(1, "MIXING", "RM0002", 1)}, 0},
            {QStringLiteral("FG0002"), QStringLiteral("100"), {}, 0},
            {QStringLiteral(" "), QStringLiteral("100"), {line(1, "MIXING", "RM0002", 1)}, 0},
            {QStringLiteral("FG0002"), QStringLiteral("100"), {line(1, "MIXING", "RM0002", std::numeric_limits<double>::quiet_NaN())}, 0},
            {QStringLiteral("FG0002"), QStringLiteral("100"), {line(1, "MIXING", "RM0002", -2)}, 0},
        };
        for (const Formula& f : refused) {
            bool threw = false;
            try {
                BatchFormula::replace(db, f, "STORE2");
            } catch (const DbError&) {
                threw = true;
            }
            QVERIFY(threw);
            QCOMPARE(db.transactionDepth(), 0);
            QList<QVariantMap> after;
            TRY_DB(after = stored(db, "FG0002"));
            QCOMPARE(after, before);
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM bmrrec")).toInt(), 2);
    }

    // The stage, the batch size and the codes pass the one check of free texts: a NUL or a text
    // longer than its column is refused naming the field and its limit, nothing written, alike on
    // both back ends; other control characters are kept as given.
    void freeTexts_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("batchSize");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("refusal"); // "" : stored as given
        const QString nul(QChar(0));
        for (const QString& b : backends()) {
            const auto row = [&b](const char* what) -> QTestData& { return QTest::newRow(qPrintable(b + QStringLiteral(": ") + QLatin1String(what))) << b; };
            row("a NUL in the stage") << "100" << QStringLiteral("MIX") + nul + QStringLiteral("ING")
                                      << "Line 1: Stage holds a character that cannot be stored (NUL). Nothing was saved.";
            row("a NUL in the batch size") << QStringLiteral("100") + nul << "MIXING"
                                           << "Batch Size holds a character that cannot be stored (NUL). Nothing was saved.";
            row("a stage of 10,000 characters") << "100" << QString(10000, QLatin1Char('S'))
                                                << "Line 1: Stage may hold at most 50 characters (10000 given). Nothing was saved.";
            row("a batch size of 10,000 characters") << QStringLiteral("1") + QString(9999, QLatin1Char('0')) << "MIXING"
                                                     << "Batch Size may hold at most 20 characters (10000 given). Nothing was saved.";
            row("control characters") << "100\t KG" << QStringLiteral("MIX\x01\x1F\tING") << "";
            row("50 characters and one outside the basic plane") << "100" << QString(49, QLatin1Char('S')) + QStringLiteral("\U0001F9EA") << "";
        }
    }
    void freeTexts()
    {
        QFETCH(QString, backend);
        QFETCH(QString, batchSize);
        QFETCH(QString, stage);
        QFETCH(QString, refusal);
        ScratchCatalog cat(backend);
        Db& db = cat.db();
        TRY_DB(seedMasters(db));
        const Formula f{QStringLiteral("FG0002"), batchSize, {line(1, stage, "RM0001", 1)}};
        if (!refusal.isEmpty()) {
            try {
                BatchFormula::replace(db, f, "STORE1");
                QFAIL("the formula was stored");
            } catch (const DbError& e) {
                QCOMPARE(e.message(), refusal);
            }
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM bmrrec")).toInt(), 0);
            return;
        }
        TRY_DB(BatchFormula::replace(db, f, "STORE1"));
        std::optional<Formula> back;
        TRY_DB(back = BatchFormula::load(db, "FG0002"));
        QVERIFY(back);
        QCOMPARE(back->batchSize, batchSize.trimmed().toUpper());
        QCOMPARE(back->lines.at(0).stage, stage);
    }

    // The screen: lines typed in, a line deleted and another added, a line corrected, saved, reloaded.
    void screenEntersAndSavesAFormula()
    {
        ScratchCatalog cat(QStringLiteral("sqlite"));
        TRY_DB(seedMasters(cat.db()));
        session().catalogDb = Db::openCatalog(cat.server(), cat.name());
        BatchEntry f;
        f.setDivision(QStringLiteral("PH-PHARMA"), QString());
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QCOMPARE(f.windowTitle(), QStringLiteral("BMR Master Entry"));

        // The division's finished goods by name, code and name lists in step.
        QCOMPARE(f.CmbItmCD->count(), 2);
        QCOMPARE(f.CmbItmName->itemText(0), QStringLiteral("ALPHA SYRUP"));
        QCOMPARE(f.CmbItmCD->currentText(), QStringLiteral("FG0003"));
        f.CmbItmName->setCurrentIndex(1);
        QCOMPARE(f.CmbItmCD->currentText(), QStringLiteral("FG0002"));

        // A code that is not in the list is refused; one that is loads (no formula yet) and moves on.
        f.CmbItmCD->setFocus();
        f.CmbItmCD->setEditText(QStringLiteral("FG0001")); // another division's
        enter();
        QCOMPARE(Msg::lastText(), QStringLiteral("Select finish goods detail."));
        QVERIFY(hasCursor(f.CmbItmCD));
        f.CmbItmCD->setEditText(QStringLiteral("fg0002"));
        enter();
        QCOMPARE(f.finishedGood(), QStringLiteral("FG0002"));
        QVERIFY(hasCursor(f.CmbItmName));
        enter();
        QCOMPARE(QApplication::focusWidget(), f.TxtBatch);
        enter();
        QCOMPARE(Msg::lastText(), QStringLiteral("Please enter batch size."));
        QTest::keyClicks(f.TxtBatch, QStringLiteral("100 kg"));
        QCOMPARE(f.TxtBatch->text(), QStringLiteral("100 KG"));
        enter();
        QVERIFY(hasCursor(f.CmbStage));
        enter();
        QCOMPARE(Msg::lastText(), QStringLiteral("Select stage."));

        typeLine(f, "GRANULATION", "rm0001", "12.5");
        QCOMPARE(f.STGrid->line(0), (QStringList{"1", "GRANULATION", "RM0001", "LACTOSE", "KG", "12.500"}));
        QVERIFY(hasCursor(f.CmbStage));
        QCOMPARE(f.TxtQty->text(), QStringLiteral("0.000"));
        typeLine(f, "GRANULATION", "RM0002", "3");
        typeLine(f, "PACKING", "RM0001", "1"); // the same material in another stage

        // The same material twice in one stage is refused.
        typeLine(f, "GRANULATION", "RM0001", "2");
        QCOMPARE(Msg::shown().last().text, QStringLiteral("Material already entered."));
        QCOMPARE(Msg::shown().last().icon, Msg::Icon::Critical);
        QCOMPARE(QApplication::focusWidget(), f.TxtICode);
        QCOMPARE(f.STGrid->lineCount(), 3);
        // A code the master lacks is refused on Enter; a material of another division is accepted.
        f.TxtICode->clear();
        QTest::keyClicks(f.TxtICode, QStringLiteral("XX9999"));
        enter();
        QCOMPARE(Msg::lastText(), QStringLiteral("Invalid Product Code"));
        QCOMPARE(QApplication::focusWidget(), f.TxtICode);
        f.TxtICode->clear();
        QTest::keyClicks(f.TxtICode, QStringLiteral("RM0009"));
        enter();
        QCOMPARE(f.TxtIName->text(), QStringLiteral("GELATIN"));

        // The lists offer the division's materials that are not finished goods.
        f.TxtICode->setFocus();
        QTest::keyClick(f.TxtICode, Qt::Key_F1);
        QVERIFY(f.IGrid->isVisible());
        QStringList listed;
        for (int r = 0; r < f.IGrid->rowCountShown(); ++r)
            listed << f.IGrid->rowAt(r).value("itmcd").toString();
        QCOMPARE(listed, (QStringList{"PM0001", "RM0001", "RM0002", "RM10000"}));
        QTest::keyClick(f.TxtICode, Qt::Key_Escape);
        QVERIFY(!f.IGrid->isVisible());

        // A code past 9999 is taken whole from the list, and typed whole.
        f.TxtICode->clear();
        f.TxtIName->clear();
        f.TxtIName->setFocus();
        QTest::keyClicks(f.TxtIName, QStringLiteral("tal"));
        QVERIFY(f.IGrid->isVisible());
        QTest::keyClick(f.TxtIName, Qt::Key_Down);
        QTest::keyClick(f.IGrid, Qt::Key_Return);
        QCOMPARE(f.TxtICode->text(), QStringLiteral("RM10000"));
        QCOMPARE(f.TxtIName->text(), QStringLiteral("TALC"));
        f.TxtICode->clear();
        f.TxtICode->setFocus();
        QTest::keyClicks(f.TxtICode, QStringLiteral("RM10000"));
        QCOMPARE(f.TxtICode->text(), QStringLiteral("RM10000"));
        f.TxtICode->clear();
        f.TxtIName->clear();
        f.TxtICode->setFocus();

        // Delete line 2 of 3: the others keep 1 and 3; a new line by name takes 4.
        f.STGrid->setFocus();
        f.STGrid->setCurrentCell(1, 0);
        QTest::keyClick(f.STGrid, Qt::Key_Delete);
        QCOMPARE(gridColumn(f, 0), (QStringList{"1", "3"}));
        QCOMPARE(QApplication::focusWidget(), f.TxtICode);
        f.CmbStage->setEditText(QStringLiteral("PACKING"));
        f.TxtICode->clear();
        f.TxtIName->setFocus();
        QTest::keyClicks(f.TxtIName, QStringLiteral("bli"));
        QVERIFY(f.IGrid->isVisible());
        QTest::keyClick(f.TxtIName, Qt::Key_Down);
        QTest::keyClick(f.IGrid, Qt::Key_Return);
        QCOMPARE(f.TxtICode->text(), QStringLiteral("PM0001"));
        QCOMPARE(f.TxtPack->text(), QStringLiteral("ROLL"));
        QCOMPARE(QApplication::focusWidget(), f.TxtQty);
        QTest::keyClicks(f.TxtQty, QStringLiteral("250"));
        f.CmdOK->click();
        QCOMPARE(gridColumn(f, 0), (QStringList{"1", "3", "4"}));

        // A line taken back and corrected keeps its number and its place.
        f.STGrid->setFocus();
        f.STGrid->setCurrentCell(1, 1);
        QTest::keyClick(f.STGrid, Qt::Key_Return);
        QVERIFY(f.correcting());
        QCOMPARE(f.TxtOSrNo->text(), QStringLiteral("3"));
        QCOMPARE(f.CmbStage->currentText(), QStringLiteral("PACKING"));
        QCOMPARE(QApplication::focusWidget(), f.TxtICode);
        f.TxtQty->setText(QStringLiteral("1.25"));
        f.CmdOK->click();
        QVERIFY(!f.correcting());
        QCOMPARE(gridColumn(f, 0), (QStringList{"1", "3", "4"}));
        QCOMPARE(gridColumn(f, 5), (QStringList{"12.500", "1.250", "250.000"}));

        QVERIFY(f.save());
        QCOMPARE(f.STGrid->lineCount(), 0);
        QCOMPARE(f.TxtBatch->text(), QStringLiteral("100 KG")); // kept for the next formula
        QCOMPARE(QApplication::focusWidget(), f.TxtICode);
        QList<QVariantMap> rows;
        TRY_DB(rows = stored(cat.db(), "FG0002"));
        QCOMPARE(column(rows, "sr"), (QStringList{"1", "3", "4"}));
        QCOMPARE(column(rows, "itmcd"), (QStringList{"RM0001", "RM0001", "PM0001"}));
        QCOMPARE(column(rows, "mod_by"), QStringList(3, "STORE1"));
        QCOMPARE(rows[1].value("rqty").toDouble(), 1.25);
        QVERIFY(f.CmbStage->findText(QStringLiteral("PACKING")) >= 0); // the new stage is offered now

        // Choosing the finished good again loads its formula; one without a formula empties the grid
        // and keeps the batch size.
        f.CmbItmName->setCurrentIndex(f.CmbItmCD->findText(QStringLiteral("FG0002")));
        f.CmbItmCD->setFocus();
        enter();
        QCOMPARE(gridColumn(f, 2), (QStringList{"RM0001", "RM0001", "PM0001"}));
        QCOMPARE(f.TxtBatch->text(), QStringLiteral("100 KG"));
        f.TxtBatch->setText(QStringLiteral("5000"));
        f.CmbItmCD->setEditText(QStringLiteral("FG0003"));
        f.CmbItmCD->setFocus();
        enter();
        QCOMPARE(f.STGrid->lineCount(), 0);
        QCOMPARE(f.TxtBatch->text(), QStringLiteral("5000"));

        // Save refuses an empty grid and a batch size without a number.
        QVERIFY(!f.save());
        QCOMPARE(Msg::lastText(), QStringLiteral("Please enter detail."));
        typeLine(f, "MIXING", "RM0002", "1");
        f.TxtBatch->setText(QStringLiteral("LOT"));
        QVERIFY(!f.save());
        QCOMPARE(Msg::lastText(), QStringLiteral("Please enter batch size."));
        QCOMPARE(f.STGrid->lineCount(), 1); // nothing lost
        TRY_DB(rows = stored(cat.db(), "FG0003"));
        QVERIFY(rows.isEmpty());
    }

    // Opened from the menu's chooser with mode "BMRENT": the chosen division's goods, the fixed caption.
    void opensThroughTheDivisionChooser()
    {
        ScratchCatalog cat(QStringLiteral("sqlite"));
        TRY_DB(seedMasters(cat.db()));
        session().catalogDb = Db::openCatalog(cat.server(), cat.name());
        registerMasterScreens();
        session().allRights = true; // opened by a user who holds the menu item
        PlntEnt* chooser = PlntEnt::open(QStringLiteral("BMRENT"), nullptr, false);
        QVERIFY(chooser);
        chooser->LstDivCD->setCurrentRow(0); // CP-CAPSULE, not the last division by code
        QCOMPARE(chooser->LstDivCD->currentItem()->text(), QStringLiteral("CP-CAPSULE"));
        chooser->dispatchSelected();
        auto* f = qobject_cast<BatchEntry*>(Screens::openInstance(QStringLiteral("BatchEntry")));
        QVERIFY(f);
        QCOMPARE(f->LblDivCD->text(), QStringLiteral("CP-CAPSULE"));
        QCOMPARE(f->division(), QStringLiteral("CP"));
        QCOMPARE(f->windowTitle(), QStringLiteral("BMR Master Entry"));
        QCOMPARE(f->CmbItmCD->count(), 1);
        QCOMPARE(f->CmbItmCD->currentText(), QStringLiteral("FG0001"));
        QCOMPARE(f->CmbItmName->currentText(), QStringLiteral("CAPSULE A"));
        Screens::clearRegistrations();
    }
};

QTEST_MAIN(TstBatchFormula)
#include "tst_batch_formula.moc"
