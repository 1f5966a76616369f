#include "reports/LedgerScreens.h"
#include "frame/DateBox.h"
#include "frame/DocumentForm.h"
#include "frame/ExportGridToExcel.h"
#include "frame/ListHelpers.h" // textParam
#include "frame/LineBoxes.h" // twipsToPixels
#include "frame/LookupGrid.h"
#include "frame/MainMenu.h" // itemHeldNow, itemRefusalNow
#include "frame/Messages.h"
#include "frame/Waiting.h"
#include "masters/Material.h"
#include "platform/Columns.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "qc_requests/TestRequest.h"
#include "reports/LotStockRecalc.h"
#include "reports/ProductLedgerPrn.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>
#include <optional>

namespace tarex {

namespace {

const QString kFromLaterShow = QStringLiteral("From Date is always less then to date..");
const QString kFromLaterBatch = QStringLiteral("From Date is always less then to date...");

// Headings and widths (twips; 0 hides the column) of the two grids, and the figure columns' one
// format: quantities with three decimals, the rate with two, at the right (the other columns' texts
// at the left). The bin card's date column is as wide as the ledger's, so that its dates show whole
// in the grid's font, not cut short.
struct GridColumn {
    const char* heading;
    int width;
    int decimals = -1; // a text
};
constexpr int kQty = 3, kRate = 2;
const QList<GridColumn> kLedgerGrid{
    {"Sr.", 500}, {"Date of Received\nRelease Date", 1200}, {"Ch.No.\nBill No.", 3000}, {"Ent No.", 0}, {"", 0},
    {"Type", 0}, {"", 0}, {"Supplier's Name/\nManufacturer's Name", 4000}, {"Batch", 2000}, {"Mfg.", 0}, {"Exp.", 0},
    {"Rate", 0, kRate}, {"Qty. Purchase/ Return", 1200, kQty}, {"Qty. for Test", 1200, kQty}, {"Assay & \nWater/\nL.O.D.", 1000},
    {"SRN No.", 0}, {"A.R. No.", 1050}, {"Quantity used in\nIssued Date", 950}, {"Quantity used in", 0},
    {"Quantity used in\nProduct", 2500}, {"Quantity used in\nBatch No.", 1200}, {"Quantity used in\nBatch Size", 0, kQty},
    {"Quantity used in\nOpening Qty", 0, kQty}, {"Quantity used in\nIn Qty", 0, kQty},
    {"Quantity used in\nQty Kg./Nos./Lts.", 1200, kQty}, {"Total Balance Kg./Nos./Lts.", 1200, kQty}, {"Retest Date", 950}};
const QList<GridColumn> kBinCardGrid{
    {"Sr.", 500}, {"", 0}, {"Ent No.", 0}, {"", 0}, {"Type", 0}, {"", 0}, {"Supplier's Name/\nManufacturer's Name", 3000},
    {"Batch", 1500}, {"Mfg.", 0}, {"Exp.", 0}, {"Rate", 0, kRate}, {"Qty. Purchase", 1000, kQty}, {"Qty. for Test", 1000, kQty},
    {"Assay & \nWater/\nL.O.D.", 900}, {"SRN Details", 1500}, {"A.R.No.", 1000}, {"Date", 950}, {"", 0},
    {"Product", 2000}, {"Batch No.", 1000}, {"Batch Size", 900, kQty}, {"Opening Qty", 1000, kQty}, {"In Qty", 1000, kQty},
    {"Out Qty", 1000, kQty}, {"Closing Qty", 1000, kQty}};
const QList<QColor> kBinCardColours{QColor(255, 228, 196), QColor(176, 224, 230), QColor(238, 232, 170), QColor(253, 245, 230)};

// The ledger's lines as its grid reads them.
class LedgerRows : public ReportRows {
public:
    explicit LedgerRows(QList<LedgerLine> lines) : m_lines(std::move(lines)) {}
    int count() const override { return int(m_lines.size()); }
    QString cell(int row, int column) const override { return m_lines.at(row).cells.value(column); }
    bool isHeading(int) const override { return false; }

private:
    QList<LedgerLine> m_lines;
};

} // namespace

LookupGrid* stockMaterialLookup(QWidget* screen, QLineEdit* code, QLineEdit* name)
{
    auto* grid = new LookupGrid(QStringLiteral("IGrid"), screen);
    grid->setColumns({{QStringLiteral("Code"), QStringLiteral("itmcd"), 90}, {QStringLiteral("Name"), QStringLiteral("itmnm"), 260},
                      {QStringLiteral("Pack"), QStringLiteral("opack"), 70}, {QStringLiteral("Div"), QStringLiteral("divcd"), 0}});
    grid->setSource(
        [](bool byName) {
            return session().catalogConn().rows(
                QStringLiteral("SELECT ItmCD, ItmNM, OPack, DivCD FROM MstItem WHERE COALESCE(DAct, 0) = 0 ORDER BY ")
                + (byName ? QStringLiteral("ItmNM") : QStringLiteral("ItmCD")));
        },
        [screen](const DbError& e) { Msg::error(e.message(), screen); });
    grid->setKeyFields(QStringLiteral("itmcd"), QStringLiteral("itmnm"));
    grid->attach(code, name);
    return grid;
}

std::optional<Material> takeReportMaterial(QWidget* screen, const QString& typed, bool quickCode, QLineEdit* code,
                                           QLineEdit* name, LookupGrid* lookup)
{
    if (typed.trimmed().isEmpty())
        return std::nullopt;
    std::optional<Material> m;
    try {
        Db& db = session().catalogConn();
        m = quickCode ? MaterialStore::findActive(db, typed, MaterialStore::kStockModes)
                      : MaterialStore::load(db, typed.trimmed());
    } catch (const DbError& e) {
        Msg::error(e.message(), screen);
        return std::nullopt;
    }
    if (!m)
        return std::nullopt;
    code->setText(m->code);
    name->setText(m->name);
    lookup->hide();
    return m;
}

LedgerScreen::LedgerScreen(bool binCard, QWidget* parent) : QWidget(parent), m_binCard(binCard)
{
    setObjectName(binCard ? QStringLiteral("BinCard") : QStringLiteral("PlntItemLedger"));
    setWindowTitle(binCard ? QStringLiteral("Bin Card") : QStringLiteral("Product Ledger"));
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    Label3 = named(new QLabel(windowTitle()), "Label3");
    TxtICode = named(new QLineEdit, "TxtICode");
    TxtIName = named(new QLineEdit, "TxtIName");
    TxtISR = named(new QLineEdit, "TxtISR");
    // The code box as wide as a code, the name box as wide as a long material's name ("LACTOSE MONOHYDRATE").
    TxtICode->setMaximumWidth(twipsToPixels(1100, this));
    TxtIName->setMinimumWidth(twipsToPixels(4500, this));
    CmbBat = named(new QComboBox, "CmbBat");
    CmbBat->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    CmbBat->setMinimumContentsLength(40);
    CmbBat->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    dtpfrom = named(new QDateEdit, "dtpfrom");
    dtpto = named(new QDateEdit, "dtpto");
    setupPeriodBoxes(dtpfrom, dtpto);
    LblOpStk = named(new QLabel, "LblOpStk");
    LblIn = named(new QLabel, "LblIn");
    LblOut = named(new QLabel, "LblOut");
    LblClStk = named(new QLabel, "LblClStk");
    CmdShow = named(new QPushButton(QStringLiteral("&Show")), "CmdShow");
    CmdBatchWise = named(new QPushButton(QStringLiteral("BatchWise")), "CmdBatchWise");
    CmdPrint = named(new QPushButton(QStringLiteral("&Print")), "CmdPrint");
    CmdExport = named(new QPushButton(QStringLiteral("&Export")), "CmdExport");
    CmdClose = named(new QPushButton(QStringLiteral("&Close")), "CmdClose");
    PGrid = new ReportGrid(QStringLiteral("PGrid"), this, false);
    // The line's number and date stay in view (the bin card's date stands further right).
    if (binCard)
        PGrid->setFrozenColumns(1, {16});
    else
        PGrid->setFrozenColumns(2);
    opensAsLargeAsMainArea(this);

    auto* g = new QGridLayout(this);
    g->addWidget(Label3, 0, 0, 1, 8);
    g->addWidget(new QLabel(QStringLiteral("Product :")), 1, 0);
    g->addWidget(TxtICode, 1, 1);
    g->addWidget(TxtIName, 1, 2, 1, 3);
    g->addWidget(TxtISR, 1, 5);
    g->addWidget(new QLabel(QStringLiteral("Batch :")), 2, 0);
    g->addWidget(CmbBat, 2, 1, 1, 5);
    g->addWidget(new QLabel(QStringLiteral("From :")), 3, 0);
    g->addWidget(dtpfrom, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("To :")), 3, 2);
    g->addWidget(dtpto, 3, 3);
    int col = 0;
    for (auto [caption, label] : {std::pair{"Open", LblOpStk}, {"In", LblIn}, {"Out", LblOut}, {"Close", LblClStk}}) {
        g->addWidget(new QLabel(QString::fromLatin1(caption)), 4, col++);
        g->addWidget(label, 4, col++);
    }
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {CmdShow, CmdBatchWise, CmdPrint, CmdExport, CmdClose})
        buttons->addWidget(b);
    g->addLayout(buttons, 5, 0, 1, 8);
    g->addWidget(PGrid, 6, 0, 1, 8);
    g->setRowStretch(6, 1);
    resize(1100, 640);

    connect(CmdShow, &QPushButton::clicked, this, &LedgerScreen::showLedger);
    connect(CmdBatchWise, &QPushButton::clicked, this, &LedgerScreen::showBatchWise);
    connect(CmdPrint, &QPushButton::clicked, this, &LedgerScreen::print);
    connect(CmdExport, &QPushButton::clicked, this, &LedgerScreen::exportGrid);
    connect(CmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(TxtICode, &QLineEdit::returnPressed, this, [this] {
        if (takeMaterial(TxtICode->text()))
            CmdShow->setFocus();
    });
    connect(TxtISR, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!t.trimmed().isEmpty() && takeMaterial(t, true))
            showLedger();
    });
    // The material lookup list; the material ledger's manufacturer list.
    IGrid = stockMaterialLookup(this, TxtICode, TxtIName);
    IGrid->onChosen = [this](const QVariantMap& row) {
        if (takeMaterial(row.value(QStringLiteral("itmcd")).toString())) {
            layoutGrid();
            CmdShow->setFocus();
        }
    };
    // Each Show reads the opening beside the connection (one reader): on a server that reader opens
    // its connection now, on its own thread, while the user picks the material, and runs the
    // statements it is to read once for nothing (a new server session's first statements take
    // several times as long to parse and plan as its later ones).
    const LedgerRequest ahead{.itemCode = {}, .from = dtpfrom->date(), .to = dtpto->date(),
                              .yearCode = session().yearCode.toInt(), .lot = {}};
    if (session().catalogDb)
        session().catalogDb->readyKeptReaders(1, ledgerReaderWarmUp(binCard, ahead));
    CmbMfg = nullptr;
    if (!binCard) {
        CmbMfg = named(new QComboBox(this), "CmbMfg");
        CmbMfg->hide();
        try {
            for (const QVariantMap& m :
                 session().catalogConn().rows(QStringLiteral("SELECT MfgCD, MfgNM FROM MstOrgMfg ORDER BY MfgNM"))) {
                const RowReader r(m);
                CmbMfg->addItem(r.text("mfgnm"), r.whole("mfgcd"));
            }
        } catch (const DbError& e) {
            Msg::error(e.message(), this);
        }
    }
    connect(PGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { openSourceDocument(i.row()); });
    PGrid->installEventFilter(this);
    layoutGrid();
    // The Show's own statement is sent for nothing on this connection too, last, once the screen's
    // statements above have run: the server plans it while the screen paints and the user picks the
    // material (its answer is read before the connection's next statement), so that the Show finds
    // it prepared and its tables' planning data read.
    if (session().catalogDb)
        planLedgerShowAhead(*session().catalogDb, binCard, ahead);
}

bool LedgerScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openSourceDocument(PGrid->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LedgerScreen::layoutGrid()
{
    const QList<GridColumn>& cols = m_binCard ? kBinCardGrid : kLedgerGrid;
    QList<ReportGridColumn> columns;
    for (int c = 0; c < cols.size(); ++c) {
        const int decimals = cols[c].decimals;
        ReportGridColumn column{QString::fromUtf8(cols[c].heading), {}, cols[c].width, decimals < 0, {}, Qt::AlignRight, decimals};
        // The bin card's quantity columns in their colours.
        if (m_binCard && c >= 21)
            column.background = kBinCardColours.at(c - 21);
        columns << column;
    }
    PGrid->layoutColumns(columns);
    m_result = {};
}

bool LedgerScreen::takeMaterial(const QString& typed, bool quickCode)
{
    if (!takeReportMaterial(this, typed, quickCode, TxtICode, TxtIName, IGrid))
        return false;
    CmbBat->clear();
    m_lots = FillLotList(session().catalogConn(), TxtICode->text());
    for (const LedgerLot& l : m_lots)
        CmbBat->addItem(l.entry);
    CmbBat->setCurrentIndex(-1);
    return true;
}

bool LedgerScreen::showLedger() { return build(false); }
bool LedgerScreen::showBatchWise() { return build(true); }

bool LedgerScreen::build(bool batchWise)
{
    if (dtpfrom->date() > dtpto->date()) {
        dtpfrom->setFocus();
        Msg::error(batchWise ? kFromLaterBatch : kFromLaterShow, this);
        return false;
    }
    if (!reportPeriodTaken(dtpfrom, dtpto))
        return false;
    const int lot = CmbBat->currentIndex();
    if (batchWise && (lot < 0 || lot >= m_lots.size())) {
        CmbBat->setFocus();
        Msg::info(kSelectBatchMessage, this);
        return false;
    }
    // The progress box comes up once the build has run for a while (a ledger of a few hundred lines
    // is built sooner) and stays in front until the grid is filled. The grid keeps its
    // rows until the new ones replace them, so that the screen is painted once, with its filled grid,
    // and the grid and its scroll bars are not laid out empty and then full again; where no ledger
    // comes, the grid and the figures are emptied.
    const bool noMaterial = TxtICode->text().trimmed().isEmpty();
    std::optional<Waiting> waiting;
    if (!noMaterial)
        waiting.emplace(this, Waiting::kLongWorkMs);
    if (!batchWise && CmbBat->currentIndex() != -1)
        CmbBat->setCurrentIndex(-1); // (the combo repaints even when it stays as it was)
    const auto noLedger = [this] {
        layoutGrid();
        for (QLabel* l : {LblOpStk, LblIn, LblOut, LblClStk})
            l->clear();
    };
    if (noMaterial) {
        noLedger();
        TxtIName->setFocus();
        Msg::info(kSelectProductMessage, this);
        return false;
    }
    LedgerRequest q{.itemCode = TxtICode->text(), .from = dtpfrom->date(), .to = dtpto->date(),
                    .yearCode = session().yearCode.toInt(), .lot = {}};
    if (batchWise)
        q.lot = m_lots.at(lot);
    try {
        const auto eachLine = [&waiting] { waiting->refresh(); };
        m_result = m_binCard ? BuildBinCard(session().catalogConn(), q, eachLine)
                             : BuildProductLedger(session().catalogConn(), q, eachLine);
    } catch (const DbError& e) {
        noLedger();
        Msg::error(e.message(), this);
        return false;
    }
    // Every column grows to its widest text: the A.R. numbers stand on one line ("RM/260002/R01").
    PGrid->showRows(std::make_shared<LedgerRows>(m_result.lines));
    // A line of one text line keeps the grid's row height; a line holding a line break grows to its
    // texts (measuring every row would cost more than building the ledger).
    for (int r = 0; r < m_result.lines.size(); ++r) {
        const QStringList& cells = m_result.lines.at(r).cells;
        if (std::any_of(cells.begin(), cells.end(), [](const QString& c) { return c.contains(QLatin1Char('\n')); }))
            PGrid->resizeRowToContents(r);
    }
    LblOpStk->setText(fixed(m_result.opening, 3));
    LblIn->setText(fixed(m_result.in, 3));
    LblOut->setText(fixed(m_result.out, 3));
    LblClStk->setText(fixed(m_result.closing, 3));
    PGrid->setFocus();
    return true;
}

bool LedgerScreen::openSourceDocument(int row)
{
    if (row < 0 || row >= m_result.lines.size())
        return false;
    return openLedgerDocument(m_result.lines.at(row).link, this);
}

QPrintPreviewDialog* LedgerScreen::print()
{
    const Firm& firm = session().firm;
    LedgerPrint p{firm.firmName, firm.add1, firm.city, firm.pin,
                  ledgerPrintTitle(TxtIName->text().trimmed(), dtpfrom->date(), dtpto->date()),
                  ledgerPrintRows(m_result.lines, m_binCard)};
    return showPreview(ProductLedgerPrn(p), this, QStringLiteral("ProductLedgerPrn"),
                       [this](const QString& e) { Msg::error(e, this); });
}

QString LedgerScreen::exportGrid()
{
    GridExportRequest r;
    r.kind = m_binCard ? GridExportKind::BinCard : GridExportKind::ProductLedger;
    r.subtitle1 = QStringLiteral("Product Name : ") + TxtICode->text().trimmed() + QStringLiteral(" - ") + TxtIName->text().trimmed()
                  + QStringLiteral(" Run On Dt. : ") + formatClock(session().serverNow());
    r.subtitle2 = QStringLiteral("From Dt. : ") + formatDate(dtpfrom->date()) + QStringLiteral(" To Dt. : ") + formatDate(dtpto->date());
    return ExportGridToExcel(PGrid, r, this);
}

PlntItemLedger::PlntItemLedger(QWidget* parent) : LedgerScreen(false, parent)
{
    CmdUpdate = new QPushButton(QStringLiteral("Update"));
    CmdUpdate->setObjectName(QStringLiteral("CmdUpdate"));
    static_cast<QHBoxLayout*>(static_cast<QGridLayout*>(layout())->itemAtPosition(5, 0)->layout())->insertWidget(4, CmdUpdate);
    connect(CmdUpdate, &QPushButton::clicked, this, &PlntItemLedger::update);
}

bool PlntItemLedger::event(QEvent* event)
{
    // Update is offered to a user who holds "Material Status Check" as the window shows or comes to
    // the front; pressed anyway, it asks again (updateLotStock).
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
        CmdUpdate->setEnabled(lotStockUpdateRefusalNow().isEmpty());
    return LedgerScreen::event(event);
}

bool PlntItemLedger::update()
{
    if (!updateLotStock(this, TxtICode, TxtIName))
        return false;
    takeMaterial(TxtICode->text());
    return true;
}

QString noRightToUpdateLotStock()
{
    return QStringLiteral("You have no rights to update the stock: it needs \"%1\".\nPlease contact software administrator")
        .arg(screenCaption(kLotStockUpdateScreen));
}

QString lotStockUpdateRefusalNow()
{
    const MenuItemDef* item = firstItemOpening(kLotStockUpdateScreen);
    return item ? itemRefusalNow(*item, noRightToUpdateLotStock()) : noRightToUpdateLotStock();
}

bool updateLotStock(QWidget* screen, QLineEdit* code, QLineEdit* name)
{
    // The rebuild writes the lots: it asks the right of the screen whose work that is, also where the
    // button sits on a report that a user may hold alone (the material ledger).
    if (const QString refusal = lotStockUpdateRefusalNow(); !refusal.isEmpty()) {
        Msg::info(refusal, screen);
        return false;
    }
    try {
        // The material's journal is rebuilt from its documents first: a damaged journal is mended
        // with the closing stock.
        RebuildAndRecalcLotStock(session().catalogConn(), session().firm.siteCode, code->text());
    } catch (const DbError& e) {
        if (code->text().trimmed().isEmpty())
            name->setFocus();
        Msg::info(e.message(), screen);
        return false;
    }
    Msg::info(kStockUpdatedMessage, screen);
    return true;
}

BinCard::BinCard(QWidget* parent) : LedgerScreen(true, parent) {}

bool openLedgerDocument(const DocumentLink& link, QWidget* parent)
{
    // A user who holds none of the items that open the document's screen sees the document only; one
    // who does gets the screen opened as that item (the item it was opened as before, if still his).
    if (link.trnType == 22) {
        const QString form = QStringLiteral("TestRequest");
        const MenuItemDef* item = itemHeldNow(form, openedAs(Screens::openInstance(form)));
        TestRequest* shown = showThreeStepRequest({link.division, link.site, link.year, link.billType, link.number}, parent, !item);
        if (shown && item)
            setOpenedAs(shown, item);
        return shown != nullptr;
    }
    QString form;
    if (link.trnType == 10)
        form = QStringLiteral("PlntPurchaseBillGST");
    else if (link.trnType == 20)
        form = QStringLiteral("PlntSaleBill");
    else if (link.trnType == 11)
        form = QStringLiteral("PlntRetest");
    else
        return false;
    const bool wasOpen = Screens::isOpen(form);
    auto* doc = qobject_cast<DocumentForm*>(Screens::instance(form));
    if (!doc)
        return false;
    const MenuItemDef* item = itemHeldNow(form, openedAs(doc));
    doc->setViewOnly(!item);
    if (item)
        setOpenedAs(doc, item);
    if (!doc->openDocument(link.division, link.billType, link.number)) {
        if (!wasOpen && !doc->isVisible())
            delete doc;
        return false;
    }
    bringToFront(doc);
    return true;
}

} // namespace tarex
