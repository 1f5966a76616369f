/*
 * Lists the documents of one batch of a material and lets the user correct the A.R. number and
 * date on one of them. Taking a material refills the batch list and empties the grid; batchWise
 * then reads the chosen batch's documents into m_documents and shows them in the same order, so a
 * grid row is also an index into that list. openCorrection lays a small editor over a row and
 * remembers it in m_correctionRow, and saveCorrection writes the change and lists the batch again.
 * The same screen can recalculate the material's lot stock and export the grid.
 */
#include "reports/MaterialStatusCheck.h"
#include "frame/ExportGridToExcel.h"
#include "frame/LineBoxes.h" // twipsToPixels
#include "frame/ListHelpers.h" // textParam
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "frame/PassEntry.h"
#include "catalog/Session.h"
#include "frame/Waiting.h"
#include "masters/Material.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"
#include "reports/LedgerScreens.h" // updateLotStock
#include "reports/LotStockRecalc.h"
#include "reports/ProductLedger.h" // kSelectBatchMessage

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace tarex {

namespace {
struct GridColumn {
    const char* heading;
    int width; // twips; 0 hides the column
};
// The order here is the order of the cells built in batchWise, and the two column constants below
// index into it from 0. A column added or moved must be changed in all these places.
const QList<GridColumn> kColumns{{"Sr.", 500},      {"Type", 2000},    {"Batch", 2000},   {"Mfg.", 800}, {"Exp.", 800},
                                 {"", 0},           {"Rate", 1200},    {"SRN No.", 1200}, {"SRN Dt.", 1200},
                                 {"AR No.", 2000},  {"AR Dt.", 1200},  {"SMP No.", 1200}, {"SMP Dt.", 1200}};
constexpr int kArNoColumn = 9;
constexpr int kRateColumn = 6; // a figure with two decimals, at the right

// 1440 twips make an inch, taken here as 96 pixels: 1200 gives 80, and 500 gives 33 as the
// fraction is dropped. Multiplying first matters, since 500 / 1440 in integers would be 0.
int pixels(int twips) { return twips * 96 / 1440; }
// Cuts or pads to exactly `width` characters, so that the parts of the batch labels line up in the
// fixed-width font of CmbBat.
QString fit(const QString& s, int width) { return s.left(width).leftJustified(width, QLatin1Char(' ')); }
// A number of 0 stands for none and shows as an empty cell.
QString number(int n) { return n == 0 ? QString() : QString::number(n); }
} // namespace

PlntItemUpdate::PlntItemUpdate(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlntItemUpdate"));
    setWindowTitle(QStringLiteral("Product Update"));
    opensAsLargeAsMainArea(this);
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    TxtICode = named(new QLineEdit, "TxtICode");
    TxtIName = named(new QLineEdit, "TxtIName");
    TxtISR = named(new QLineEdit, "TxtISR");
    // The code box as wide as a code, the name box as wide as a long material's name ("LACTOSE MONOHYDRATE").
    TxtICode->setMaximumWidth(twipsToPixels(1100, this));
    TxtIName->setMinimumWidth(twipsToPixels(4500, this));
    CmbDiv = named(new QComboBox, "CmbDiv");
    CmbBat = named(new QComboBox, "CmbBat");
    CmbBat->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // These three are in no layout, so they get the screen as parent here; the widgets below get
    // theirs when the layout takes them.
    CmbIMfg = named(new QComboBox(this), "CmbIMfg");
    CmbIBatch = named(new QComboBox(this), "CmbIBatch");
    CmbIExp = named(new QComboBox(this), "CmbIExp");
    for (QComboBox* hidden : {CmbIMfg, CmbIBatch, CmbIExp})
        hidden->hide();
    CmdBatchWise = named(new QPushButton(QStringLiteral("BatchWise")), "CmdBatchWise");
    CmdUpdate = named(new QPushButton(QStringLiteral("Update")), "CmdUpdate");
    CmdExport = named(new QPushButton(QStringLiteral("&Export")), "CmdExport");
    CmdClose = named(new QPushButton(QStringLiteral("&Close")), "CmdClose");
    PGrid = named(new QTableWidget, "PGrid");
    PGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PGrid->verticalHeader()->hide();

    // A child of the viewport, not of the table, so that the cell position openCorrection gets
    // from visualRect can be used for the move without conversion.
    FraItm = named(new QFrame(PGrid->viewport()), "FraItm");
    FraItm->setFrameShape(QFrame::Box);
    FraItm->setAutoFillBackground(true);
    TxtARNo = named(new QLineEdit, "TxtARNo");
    MskARDt = named(new QLineEdit, "MskARDt");
    MskARDt->setInputMask(QStringLiteral("99/99/9999"));
    CmdOK = named(new QPushButton(QStringLiteral(">>")), "CmdOK");
    auto* f = new QHBoxLayout(FraItm);
    f->setContentsMargins(2, 2, 2, 2);
    f->addWidget(TxtARNo);
    f->addWidget(MskARDt);
    f->addWidget(CmdOK);
    FraItm->adjustSize();
    FraItm->hide();

    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Product :")), 0, 0);
    g->addWidget(TxtICode, 0, 1);
    g->addWidget(TxtIName, 0, 2, 1, 3);
    g->addWidget(TxtISR, 0, 5);
    g->addWidget(new QLabel(QStringLiteral("Division :")), 0, 6);
    g->addWidget(CmbDiv, 0, 7);
    g->addWidget(new QLabel(QStringLiteral("Batch :")), 1, 0);
    g->addWidget(CmbBat, 1, 1, 1, 5);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {CmdBatchWise, CmdUpdate, CmdExport, CmdClose})
        buttons->addWidget(b);
    g->addLayout(buttons, 2, 0, 1, 8);
    g->addWidget(PGrid, 3, 0, 1, 8);
    g->setRowStretch(3, 1);
    resize(1100, 600);

    // The divisions, the last one chosen until a material shows its own.
    try {
        for (const QVariantMap& m : session().catalogConn().rows(QStringLiteral("SELECT DivCD FROM MstDiv ORDER BY DivCD")))
            CmbDiv->addItem(RowReader(m).text("divcd"));
    } catch (const DbError&) {
    }
    // With no divisions read this is index -1, which simply selects nothing.
    CmbDiv->setCurrentIndex(CmbDiv->count() - 1);

    // The material lookup: active materials, by code from the code box and by name from the name box.
    IGrid = stockMaterialLookup(this, TxtICode, TxtIName);
    IGrid->onChosen = [this](const QVariantMap& row) {
        if (takeMaterial(row.value(QStringLiteral("itmcd")).toString()))
            CmbBat->setFocus();
    };

    // Row i of the hidden lists belongs to row i of CmbBat, so the selection is carried over by
    // index.
    connect(CmbBat, &QComboBox::currentIndexChanged, this, [this](int i) {
        for (QComboBox* hidden : {CmbIMfg, CmbIBatch, CmbIExp})
            hidden->setCurrentIndex(i);
    });
    connect(TxtICode, &QLineEdit::returnPressed, this, [this] {
        if (TxtICode->text().trimmed().isEmpty())
            TxtIName->setFocus();
        else if (takeMaterial(TxtICode->text()))
            CmbBat->setFocus();
        else
            focusNextChild();
    });
    // Runs on each change of the text, without Enter: as soon as the typed text matches a
    // material, its first batch is listed.
    connect(TxtISR, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!t.trimmed().isEmpty() && takeMaterial(t, true))
            batchWise();
    });
    connect(CmdBatchWise, &QPushButton::clicked, this, &PlntItemUpdate::batchWise);
    connect(CmdUpdate, &QPushButton::clicked, this, &PlntItemUpdate::update);
    connect(CmdExport, &QPushButton::clicked, this, &PlntItemUpdate::exportGrid);
    connect(CmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(CmdOK, &QPushButton::clicked, this, &PlntItemUpdate::saveCorrection);
    connect(PGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openCorrection(row); });
    PGrid->installEventFilter(this);
    // The frame is watched as well as its boxes because the button passes an Escape it does not
    // use up to its parent.
    FraItm->installEventFilter(this);
    TxtARNo->installEventFilter(this);
    MskARDt->installEventFilter(this);
    layoutGrid();
}

bool PlntItemUpdate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == PGrid && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            openCorrection(PGrid->currentRow());
            return true;
        }
        // Escape closes the correction unchanged.
        if (watched != PGrid && key == Qt::Key_Escape) {
            FraItm->hide();
            // With -1 saveCorrection has no row to write, so nothing can be saved until a row is
            // opened again.
            m_correctionRow = -1;
            PGrid->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Back to the empty grid: clear() drops the headings too, so they are set again, and the widths
// batchWise may have enlarged return to the laid out ones. The documents go with the rows, so the
// empty row left here cannot be opened for correction.
void PlntItemUpdate::layoutGrid()
{
    PGrid->clear();
    PGrid->setColumnCount(int(kColumns.size()));
    PGrid->setRowCount(1);
    for (int c = 0; c < kColumns.size(); ++c) {
        PGrid->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(kColumns[c].heading)));
        PGrid->setColumnHidden(c, kColumns[c].width == 0);
        if (kColumns[c].width)
            PGrid->setColumnWidth(c, pixels(kColumns[c].width));
    }
    m_documents.clear();
}

bool PlntItemUpdate::takeMaterial(const QString& typed, bool quickCode)
{
    const std::optional<Material> m = takeReportMaterial(this, typed, quickCode, TxtICode, TxtIName, IGrid);
    if (!m)
        return false;
    // A division that is not in the list leaves the current choice as it is.
    const int div = CmbDiv->findText(m->division.trimmed());
    if (div >= 0)
        CmbDiv->setCurrentIndex(div);
    // Reads the code from TxtICode, so it must come after takeReportMaterial has put the found
    // code there.
    fillBatches();
    // The listed documents belong to the material before; left in place, they could be corrected
    // under the new code.
    layoutGrid();
    return true;
}

// Fills the four lists in step, one entry each per batch, so that one index finds the batch, its
// manufacturing and its expiry text in all of them.
void PlntItemUpdate::fillBatches()
{
    for (QComboBox* list : {CmbBat, CmbIMfg, CmbIBatch, CmbIExp})
        list->clear();
    for (const BatchChoice& b : materialBatches(session().catalogConn(), TxtICode->text())) {
        // The label is 50 + 2 + 7 + 1 + 7 = 67 characters. A longer batch is cut only here;
        // batchWise takes the full text from CmbIBatch.
        CmbBat->addItem(fit(b.batch, 50) + QStringLiteral(" :") + fit(b.mfg, 7) + QStringLiteral(":") + fit(b.exp, 7));
        CmbIMfg->addItem(b.mfg);
        CmbIBatch->addItem(b.batch);
        CmbIExp->addItem(b.exp);
    }
    // A material without batches gives -1, which batchWise answers with the message to select a
    // batch.
    CmbBat->setCurrentIndex(CmbBat->count() > 0 ? 0 : -1);
}

// Lists the documents of the selected batch. False when no batch or material is chosen or the read
// fails; a batch without documents still returns true, with only the empty rows shown.
bool PlntItemUpdate::batchWise()
{
    const int i = CmbBat->currentIndex();
    if (i < 0) {
        CmbBat->setFocus();
        Msg::info(kSelectBatchMessage, this);
        return false;
    }
    if (TxtICode->text().trimmed().isEmpty()) {
        TxtIName->setFocus();
        Msg::info(kSelectProductMessage, this);
        return false;
    }
    Waiting waiting(this);
    // Emptied before the read, so a failed read leaves no rows of an earlier batch on the screen.
    layoutGrid();
    try {
        m_documents = ListBatchDocuments(session().catalogConn(), TxtICode->text(), CmbIBatch->itemText(i).toUpper(),
                                         CmbIExp->itemText(i).toUpper(), CmbIMfg->itemText(i).toUpper());
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
        return false;
    }
    PGrid->setUpdatesEnabled(false);
    // Three documents give five rows; openCorrection refuses rows 3 and 4 because they lie past
    // the end of m_documents.
    PGrid->setRowCount(int(m_documents.size()) + 2); // the list ends with two empty rows
    for (int r = 0; r < m_documents.size(); ++r) {
        const BatchDocument& d = m_documents.at(r);
        // One cell per entry of kColumns, in that order; the empty one fills the hidden column.
        const QStringList cells{QString::number(r + 1), d.type, d.batch, d.mfg, d.exp, {}, fixed(d.rate, 2),
                                number(d.srnNo), formatDate(d.srnDate), d.arNo, formatDate(d.arDate), number(d.smpNo),
                                formatDate(d.smpDate)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            if (c == kRateColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            PGrid->setItem(r, c, item);
        }
        if (r % 50 == 0)
            waiting.refresh();
    }
    // Each column as wide as its widest text (the months "01/2026" whole), never narrower than laid out.
    for (int c = 0; c < kColumns.size(); ++c)
        if (!PGrid->isColumnHidden(c))
            PGrid->setColumnWidth(c, qMax(PGrid->columnWidth(c), static_cast<const QAbstractItemView*>(PGrid)->sizeHintForColumn(c)));
    PGrid->setUpdatesEnabled(true);
    // Puts the cursor on the first document, so that Enter in the grid opens its correction at
    // once.
    if (!m_documents.isEmpty())
        PGrid->setCurrentCell(0, 1);
    PGrid->setFocus();
    return true;
}

bool PlntItemUpdate::openCorrection(int row)
{
    // Any listed document; not the empty rows at the end.
    if (row < 0 || row >= m_documents.size())
        return false;
    const BatchDocument& d = m_documents.at(row);
    TxtARNo->setText(d.arNo.trimmed());
    // A document without a valid date starts with a blank mask.
    MskARDt->setText(d.arDate.isValid() ? formatDate(d.arDate) : QString());
    m_correctionRow = row;
    const QRect cell = PGrid->visualRect(PGrid->model()->index(row, kArNoColumn));
    FraItm->move(cell.topLeft());
    FraItm->show();
    FraItm->raise();
    TxtARNo->setFocus();
    TxtARNo->selectAll();
    return true;
}

bool PlntItemUpdate::saveCorrection()
{
    // -1 means no correction is open, and the size check covers a row remembered from a list that
    // layoutGrid has since emptied.
    if (TxtICode->text().trimmed().isEmpty() || m_correctionRow < 0 || m_correctionRow >= m_documents.size())
        return false;
    if (!mayWriteNow(this))
        return false;
    // A date left blank or impossible, such as 31/02/2024, becomes an invalid QDate and is passed
    // on to SaveARCorrection like that.
    const QDate day = QDate::fromString(MskARDt->text(), QStringLiteral("dd/MM/yyyy"));
    const ModifyGrant grant = PassEntry::grant(this, kARCorrectionTag);
    if (!grant.granted())
        return false;
    ARCorrectionResult r;
    try {
        // The document goes along as it was listed, with its old A.R. number and date, beside the
        // new values from the boxes.
        r = SaveARCorrection(session().catalogConn(), grant, session().userName, TxtICode->text(),
                             m_documents.at(m_correctionRow), TxtARNo->text(), day);
    } catch (const DbError& e) {
        // The editor stays open with its row and text, so the user can change the entry and press
        // the button again.
        Msg::info(e.message(), this);
        TxtARNo->setFocus();
        return false;
    }
    FraItm->hide();
    // Reset before batchWise reloads m_documents, since the index was only meant for the old list.
    m_correctionRow = -1;
    Msg::info(r.message, this);
    batchWise();
    PGrid->setFocus();
    return r.changedAnything();
}

// Works on the whole material, not just the selected batch. The recalculation refuses, changing
// nothing, while a movement that does not cancel out names a lot the site does not hold, as can
// happen when only some of a lot's documents carry the corrected A.R. number. The grid is not read
// again.
bool PlntItemUpdate::update() { return updateLotStock(this, TxtICode, TxtIName); }

QString PlntItemUpdate::exportGrid()
{
    GridExportRequest r;
    r.kind = GridExportKind::ProductLedger;
    // The run time is the server's clock, not the workstation's. Code and name come from the boxes
    // as they stand at the export, the rows from the grid.
    r.subtitle1 = QStringLiteral("Product Name : ") + TxtICode->text().trimmed() + QStringLiteral(" - ") + TxtIName->text().trimmed()
                  + QStringLiteral(" Run On Dt. : ") + formatClock(session().serverNow());
    return ExportGridToExcel(PGrid, r, this);
}

} // namespace tarex
