/*
 * Gathers opening stock line by line: a row of entry boxes makes one line, addLine moves it into
 * m_lines and the lines grid, and save hands the whole list to the store in one call. A material
 * is taken first, because the lots offered below belong to it. Picking one of its lots is
 * optional; it fills the boxes and leaves the lot's key in m_picked and its movements in
 * m_pickedMovements, from which the closing stock is worked out for whatever opening is typed.
 * ClearLine resets these two with the boxes, while Clear_Text also drops the lines.
 */
#include "masters/OPStockEntryD.h"
#include "frame/DocumentForm.h" // LineGrid
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "frame/MonthYearBox.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tarex {

namespace {

// The lines grid's columns; the entry boxes above them take the same widths. Width 0: hidden.
struct GridColumn {
    const char* heading;
    int width;
};
// The index is shared: place() in build takes heading and width by it, and shownTexts returns its
// texts in the same order, so a column added or moved here has to change in both. The hidden
// columns 4, 6, 13 and 14 carry the party code, the manufacturer code, opening minus closing, and
// closing.
constexpr GridColumn kColumns[20] = {
    {"Sr", 35},      {"Code", 70},     {"Product Name", 175}, {"Packing", 60},  {"", 0},
    {"Thired Party Name", 125}, {"", 0}, {"Mfg.", 110},       {"Batch", 90},    {"Mfg.Dt.", 62},
    {"Exp.Dt.", 62}, {"Rate", 70},     {"Op.Stc", 80},        {"", 0},          {"", 0},
    {"A.R.No.", 80}, {"A.R.Dt.", 100},  {"Assay", 52},         {"LOD/W", 52},    {"Extra", 52}};

// A month box at rest: black on yellow.
const QColor kMonthBack(255, 255, 160);

// A month box that holds this text counts as untouched, and leaving it raises no message.
const QString kBlankMonth = QStringLiteral("__/____");

// Used for rates as well as quantities, so both have three decimals on the screen: 12.5 shows as
// 12.500.
QString qtyText(double v) { return fixed(roundQty(v), 3); }
QString valueText(double v) { return fixed(roundAmount(v), 2); }
double numberIn(const QLineEdit* box) { return leadingNumber(box->text()); }


// The fault of an expiry month on its own and against the manufacture month.
MonthYearFault expiryFault(const QString& mfg, const QString& exp)
{
    // The expiry month is tested on its own first, so the comparison never gets an invalid one.
    // The manufacture month is not tested here; checkMonthBox does that for its own box.
    if (!isValidMonthYear(exp))
        return MonthYearFault::Expiry;
    if (expiryBeforeManufacturing(mfg, exp))
        return MonthYearFault::ExpiryBeforeManufacturing;
    return MonthYearFault::None;
}

void showFault(MonthYearFault fault, QWidget* parent)
{
    // Two months in the wrong order bring a warning, a month that is invalid by itself only an
    // information box; addLine keeps the same distinction.
    if (fault == MonthYearFault::ExpiryBeforeManufacturing)
        Msg::warn(monthYearMessage(fault), parent);
    else
        Msg::info(monthYearMessage(fault), parent);
}

} // namespace

// Takes the catalog and the site from the running session; the other constructor does the work for
// whatever catalog it is given.
OPStockEntryD::OPStockEntryD(QWidget* parent)
    : OPStockEntryD(session().catalogConn(), session().firm.siteCode, parent)
{
}

OPStockEntryD::OPStockEntryD(Db& db, const QString& site, QWidget* parent) : QWidget(parent), m_store(db, site)
{
    setObjectName(QStringLiteral("OPStockEntryD"));
    setWindowTitle(QStringLiteral("Opening Stock Entry"));
    // The widgets have to exist before Clear_Text, which writes to the boxes and lays out the
    // grids.
    build();
    Clear_Text();
}

void OPStockEntryD::build()
{
    auto* outer = new QVBoxLayout(this);

    // The entry boxes in entry order (the order of creation is the order of the cursor), each under
    // its heading in the shared entry row.
    QList<QPair<QString, QWidget*>> columns;
    QList<int> widths;
    // Both lists grow together, so that a box and its width keep the same position. The calls
    // below pass over the hidden columns, which have no entry box.
    auto place = [&](QWidget* box, int column) {
        columns.append({QString::fromLatin1(kColumns[column].heading), box});
        widths.append(kColumns[column].width);
    };
    TxtOSrNo = lineBox(QStringLiteral("TxtOSrNo"), this);
    // The box only keeps the place of the serial above its column; nothing is typed in it.
    TxtOSrNo->setEnabled(false);
    place(TxtOSrNo, 0);
    TxtICode = lineBox(QStringLiteral("TxtICode"), this);
    upperCaseKeys(TxtICode);
    place(TxtICode, 1);
    TxtIName = lineBox(QStringLiteral("TxtIName"), this);
    upperCaseKeys(TxtIName);
    place(TxtIName, 2);
    TxtPack = displayBox(QStringLiteral("TxtPack"), this);
    place(TxtPack, 3);
    CmbParty = new QComboBox(this);
    CmbParty->setObjectName(QStringLiteral("CmbParty"));
    place(CmbParty, 5);
    CmbMfg = new QComboBox(this);
    CmbMfg->setObjectName(QStringLiteral("CmbMfg"));
    CmbMfg->setMaxVisibleItems(12);
    place(CmbMfg, 7);
    TxtBatch = lineBox(QStringLiteral("TxtBatch"), this);
    place(TxtBatch, 8);
    MskMfg = lineBox(QStringLiteral("MskMfg"), this);
    setupMonthYearBox(MskMfg);
    place(MskMfg, 9);
    MskExp = lineBox(QStringLiteral("MskExp"), this);
    setupMonthYearBox(MskExp);
    place(MskExp, 10);
    TxtRate = lineBox(QStringLiteral("TxtRate"), this);
    decimalKeysOnly(TxtRate, 3);
    place(TxtRate, 11);
    TxtOPStc = lineBox(QStringLiteral("TxtOPStc"), this);
    decimalKeysOnly(TxtOPStc, 3);
    place(TxtOPStc, 12);
    TxtARNo = lineBox(QStringLiteral("TxtARNo"), this);
    place(TxtARNo, 15);
    DtpARDt = new QDateEdit(this);
    DtpARDt->setObjectName(QStringLiteral("DtpARDt"));
    DtpARDt->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    place(DtpARDt, 16);
    TxtAssay = lineBox(QStringLiteral("TxtAssay"), this);
    place(TxtAssay, 17);
    TxtLodWat = lineBox(QStringLiteral("TxtLodWat"), this);
    place(TxtLodWat, 18);
    TxtExtra = lineBox(QStringLiteral("TxtExtra"), this);
    place(TxtExtra, 19);
    CmdOK = new QPushButton(QStringLiteral("^"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setAutoDefault(false);
    CmdOK->setFixedWidth(28);
    // The button has no grid column behind it, so its empty heading and its width are added by
    // hand to keep the two lists equally long.
    columns.append({QString(), CmdOK});
    widths.append(28);
    auto* entry = new QWidget(this);
    entry->setObjectName(QStringLiteral("PicEntry"));
    layEntryRow(entry, columns, widths, true, 2);
    outer->addWidget(entry);

    OGrid = new LineGrid(QStringLiteral("OGrid"), this);
    OGrid->horizontalHeader()->hide();
    OGrid->verticalHeader()->hide();
    outer->addWidget(OGrid, 1);

    // What the picked lot and the typed opening make of the lot.
    auto* figures = new QHBoxLayout;
    TxtDiff = displayBox(QStringLiteral("TxtDiff"), this);
    TxtClStc = displayBox(QStringLiteral("TxtClStc"), this);
    TxtCLDiff = displayBox(QStringLiteral("TxtCLDiff"), this);
    for (auto [caption, box] : {std::pair{"Cl.Stc", TxtClStc}, std::pair{"Op.Stc - Cl.Stc", TxtDiff},
                                std::pair{"Movement since opening", TxtCLDiff}}) {
        figures->addWidget(new QLabel(QString::fromLatin1(caption), this));
        box->setFixedWidth(90);
        figures->addWidget(box);
    }
    figures->addStretch(1);
    CmdSave = new QPushButton(QStringLiteral("&Save"), this);
    CmdSave->setObjectName(QStringLiteral("CmdSave"));
    CmdSave->setAutoDefault(false);
    CmdClose = new QPushButton(QStringLiteral("&Close"), this);
    CmdClose->setObjectName(QStringLiteral("CmdClose"));
    CmdClose->setAutoDefault(false);
    figures->addWidget(CmdSave);
    figures->addWidget(CmdClose);
    outer->addLayout(figures);

    // Belongs to no layout: showLots lays it over the lines grid when there are lots to offer.
    FGrid = new QTableWidget(this);
    setupRowGrid(FGrid, QStringLiteral("FGrid"));
    FGrid->verticalHeader()->hide();
    FGrid->hide();

    IGrid = new LookupGrid(QStringLiteral("IGrid"), this);
    IGrid->horizontalHeader()->hide();
    IGrid->setKeyFields(QStringLiteral("itmcd"), QStringLiteral("itmnm"));
    // The keys of these maps are the ones named in setKeyFields, in SetIGrid and in onChosen, so
    // they have to change together.
    IGrid->setSource([this](bool byName) {
        QList<QVariantMap> rows;
        for (const OpeningMaterial& m : m_store.materials(byName))
            rows.append({{QStringLiteral("itmcd"), m.code}, {QStringLiteral("itmnm"), m.name}, {QStringLiteral("ipack"), m.pack}});
        return rows;
    });
    IGrid->attach(TxtICode, TxtIName);
    // The chosen row supplies only the code and name; takeMaterial then reads the material by that
    // code and fills the rest, exactly as for a typed code.
    IGrid->onChosen = [this](const QVariantMap& row) {
        TxtICode->setText(variantText(row.value(QStringLiteral("itmcd"))));
        TxtIName->setText(variantText(row.value(QStringLiteral("itmnm"))));
        takeMaterial();
    };

    // Keys.
    FieldKeys* keys = FieldKeys::install(this);
    // An Enter handler that returns false has already put the cursor somewhere itself, as
    // takeMaterial does both when it succeeds and when it fails. One that returns true has left
    // the cursor alone.
    keys->onEnter(TxtICode, [this] {
        if (TxtICode->text().trimmed().isEmpty())
            TxtIName->setFocus(Qt::OtherFocusReason);
        else
            takeMaterial();
        return false;
    });
    keys->onEnter(CmbMfg, [this] {
        if (CmbMfg->currentIndex() < 0)
            selectByItemData(CmbMfg, kNoneCode);
        return true;
    });
    // The result of the search is not looked at: a batch without a lot is a new one, and its
    // months are typed next.
    keys->onEnter(TxtBatch, [this] {
        pickLotByBatch();
        MskMfg->setFocus(Qt::OtherFocusReason);
        return false;
    });
    keys->onEnter(MskMfg, [this] { return checkMonthBox(MskMfg); });
    keys->onEnter(MskExp, [this] { return checkMonthBox(MskExp); });
    // Leaving a typed month checks it once the cursor has landed on another field of the screen (not
    // on the way out, and not while a message box has the focus).
    for (QLineEdit* box : {MskMfg, MskExp})
        keys->onLeave(box, [this, box](QWidget* now) {
            // An untouched month may be left with the mouse without a message, but Enter on it
            // still runs checkMonthBox.
            if (now != CmdClose && monthYearText(box) != kBlankMonth)
                checkMonthBox(box);
        });
    keys->onEnter(TxtOPStc, [this] {
        openingChanged();
        return true;
    });
    keys->onEnter(TxtExtra, [this] {
        addLine();
        return false;
    });
    // The colours of the month boxes are set by this screen, in ClearLine and in eventFilter, so
    // the shared key handling is told to leave them alone.
    keys->keepColours(MskMfg);
    keys->keepColours(MskExp);
    // eventFilter sees only the widgets in this list; a new branch there needs its widget added
    // here.
    for (QWidget* w : {static_cast<QWidget*>(TxtICode), static_cast<QWidget*>(TxtIName),
                       static_cast<QWidget*>(TxtBatch), static_cast<QWidget*>(MskMfg), static_cast<QWidget*>(MskExp),
                       static_cast<QWidget*>(TxtRate), static_cast<QWidget*>(TxtOPStc), static_cast<QWidget*>(TxtAssay),
                       static_cast<QWidget*>(TxtLodWat), static_cast<QWidget*>(TxtExtra), static_cast<QWidget*>(FGrid)})
        w->installEventFilter(this);

    auto* clearLine = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Z), this);
    // The key works only while the focus is inside this screen, so other open screens are not
    // cleared. It empties the entry row and keeps the lines already added.
    clearLine->setContext(Qt::WidgetWithChildrenShortcut);
    connect(clearLine, &QShortcut::activated, this, [this] {
        ClearLine();
        TxtICode->setFocus(Qt::OtherFocusReason);
    });

    connect(TxtBatch, &QLineEdit::textEdited, this, [this] { narrowLotsToBatch(); });
    // textChanged also fires when the program writes the box, so the closing stock follows after a
    // picked lot, a cleared line or the tidying on focus out. textEdited, used for the batch and
    // in the next connection, fires for typing only.
    connect(TxtOPStc, &QLineEdit::textChanged, this, [this] { openingChanged(); });
    connect(TxtOPStc, &QLineEdit::textEdited, this, [this] {
        // An opening belongs to a material and a batch: without them the box starts again.
        QLineEdit* missing = TxtICode->text().trimmed().isEmpty()    ? TxtICode
                             : TxtBatch->text().trimmed().isEmpty() ? TxtBatch
                                                                     : nullptr;
        if (!missing)
            return;
        // This write fires textChanged in turn, so the closing figures return to match an opening
        // of zero.
        TxtOPStc->setText(qtyText(0));
        TxtARNo->setText(QStringLiteral("0"));
        missing->setFocus(Qt::OtherFocusReason);
    });
    connect(CmdOK, &QPushButton::clicked, this, [this] { addLine(); });
    connect(CmdSave, &QPushButton::clicked, this, [this] { save(); });
    connect(CmdClose, &QPushButton::clicked, this, [this] {
        // As a child window of the main window the frame around the screen closes (and asks the screen).
        auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
        frame ? frame->close() : close();
    });
    connect(OGrid, &LineGrid::deleteRequested, this, [this](int row) { deleteLine(row); });
    connect(FGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { pickLotFromGrid(row); });
}

// What the lines grid shows of a line, column by column (the serial is the grid's own).
static QStringList shownTexts(const OpeningLine& l)
{
    // One closing figure serves both hidden columns, the difference and the closing itself.
    const double closing = expectedClosing(l);
    return {QString(),
            l.itemCode,
            l.itemName,
            l.pack,
            QString::number(l.partyCode),
            l.partyName,
            QString::number(l.mfgCode),
            l.mfgName,
            l.batch,
            l.mfg,
            l.exp,
            qtyText(l.rate),
            qtyText(l.opening),
            qtyText(l.opening - closing),
            qtyText(closing),
            l.arNo,
            formatDate(l.arDate),
            valueText(l.assay),
            valueText(l.lodWat),
            valueText(l.extra)};
}

// ---- lay-out and clearing

void OPStockEntryD::SetOGrid()
{
    // Each column keeps its own index and picks its text out of shownTexts. The grid is tied to
    // m_lines here; addLine and deleteLine then change the list and only ask for a refresh.
    QList<LineColumn<OpeningLine>> columns;
    for (int c = 0; c < int(std::size(kColumns)); ++c) {
        const QString heading = QString::fromLatin1(kColumns[c].heading);
        if (c == 0)
            columns << serialColumn<OpeningLine>(heading, kColumns[c].width);
        else
            columns << LineColumn<OpeningLine>{heading, kColumns[c].width,
                                               [c](const OpeningLine& l) { return shownTexts(l).value(c); },
                                               kColumns[c].width == 0};
    }
    OGrid->showLines(m_lines, columns);
}

void OPStockEntryD::SetIGrid()
{
    IGrid->setColumns({{QStringLiteral("Code"), QStringLiteral("itmcd"), 80},
                       {QStringLiteral("Name"), QStringLiteral("itmnm"), 560},
                       {QStringLiteral("Packing"), QStringLiteral("ipack"), 80}});
    IGrid->hide();
}

void OPStockEntryD::SetFGrid()
{
    // Headings, widths and the cells built in showLots follow one order of thirteen columns. Width
    // 0 hides the manufacturer code and the closing stock.
    const QStringList headings{QString(), QStringLiteral("Mfg."), QStringLiteral("Batch"), QStringLiteral("Mfg.Dt."),
                               QStringLiteral("Exp.Dt."), QStringLiteral("Rate"), QStringLiteral("Op.Stc"),
                               QStringLiteral("Cl.Stc"), QStringLiteral("A.R.No."), QStringLiteral("A.R.Dt."),
                               QStringLiteral("Assay"), QStringLiteral("LOD/W"), QStringLiteral("Extra")};
    const QList<int> widths{0, 160, 100, 70, 70, 80, 90, 0, 90, 90, 60, 60, 60};
    // clear() also removes the header texts, and labels are only taken for columns that exist, so
    // the column count comes next and the labels after it.
    FGrid->clear();
    FGrid->setColumnCount(int(headings.size()));
    FGrid->setHorizontalHeaderLabels(headings);
    for (int c = 0; c < widths.size(); ++c) {
        FGrid->setColumnWidth(c, widths[c]);
        FGrid->setColumnHidden(c, widths[c] == 0);
    }
    FGrid->setRowCount(1);
    // Emptied together with the rows, so that no row of the grid can point to a lot of an earlier
    // list.
    m_lots.clear();
    FGrid->hide();
}

void OPStockEntryD::fillParties()
{
    try {
        fillList(CmbParty, m_store.db(), QStringLiteral("partynm"), QStringLiteral("partycd"), QStringLiteral("mstthirdparty"));
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    // ClearLine leaves this choice alone, so the party picked for one line stays for the next,
    // until Clear_Text fills the list again.
    selectByItemData(CmbParty, 1);
}

void OPStockEntryD::fillManufacturers()
{
    // Runs for every cleared line, so a manufacturer added meanwhile is offered from the next line
    // on.
    try {
        fillList(CmbMfg, m_store.db(), QStringLiteral("MfgNM"), QStringLiteral("MfgCD"), QStringLiteral("MstOrgMfg"));
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
}

QDate OPStockEntryD::today()
{
    // The server's clock gives all workstations the same day. When it cannot be read, the
    // workstation's own date stands in without a message.
    try {
        return m_store.db().serverNow().date();
    } catch (const DbError&) {
        return QDate::currentDate();
    }
}

void OPStockEntryD::setBatchText(const QString& text)
{
    // While the flag is set, narrowLotsToBatch does nothing: a batch written by the program is not
    // a search.
    m_writingBatch = true;
    TxtBatch->setText(text);
    m_writingBatch = false;
}

void OPStockEntryD::ClearLine()
{
    // The picked lot and its movements go first, because rewriting the opening below runs
    // openingChanged, which adds the movements.
    m_picked.reset();
    m_pickedMovements = 0;
    TxtICode->clear();
    // The name is written by the program here, not typed, so the lookup's type-ahead is switched
    // off around it.
    IGrid->setTypeAheadEnabled(false);
    TxtIName->clear();
    IGrid->setTypeAheadEnabled(true);
    TxtPack->clear();
    setBatchText(QString());
    MskMfg->clear();
    MskExp->clear();
    setBoxColours(MskMfg, kMonthBack, kRestText);
    setBoxColours(MskExp, kMonthBack, kRestText);
    TxtCLDiff->setText(qtyText(0));
    TxtRate->setText(qtyText(0));
    TxtOPStc->setText(qtyText(0));
    TxtDiff->setText(qtyText(0));
    TxtClStc->setText(qtyText(0));
    TxtARNo->setText(QStringLiteral("0"));
    DtpARDt->setDate(today());
    for (QLineEdit* b : {TxtAssay, TxtLodWat, TxtExtra})
        b->setText(valueText(0));
    fillManufacturers();
    IGrid->hide();
    hideLots();
}

void OPStockEntryD::Clear_Text()
{
    CmdSave->setEnabled(true);
    // Drops the lines without asking. Besides the constructor only save calls this, once the store
    // has taken the lines or when there were none.
    m_lines.clear();
    SetOGrid();
    SetIGrid();
    SetFGrid();
    fillParties();
    ClearLine();
}

void OPStockEntryD::FillIGrid(const QString& mode)
{
    try {
        // "IChg" narrows the lookup to the name typed so far; any other word opens the full list,
        // with "INF1" alone passing true.
        if (mode == QStringLiteral("IChg"))
            IGrid->narrowTo(TxtIName->text());
        else
            IGrid->openAll(mode == QStringLiteral("INF1"));
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
}

// ---- the material and its lots

bool OPStockEntryD::takeMaterial()
{
    // Takes the material whose code is in the box and returns whether it was found. On failure the
    // other boxes keep their contents and the cursor returns to the code. The result is true even
    // if the lots cannot be read afterwards.
    const QString code = TxtICode->text().trimmed();
    std::optional<OpeningMaterial> item;
    try {
        item = m_store.material(code);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
        TxtICode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!item) {
        Msg::info(QStringLiteral("Invalid Product Code"), this);
        TxtICode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Taking the same material again keeps the picked lot.
    if (m_picked && m_picked->itemCode != item->code) {
        // Another material: the lot picked before is not this line's.
        m_picked.reset();
        m_pickedMovements = 0;
        TxtCLDiff->setText(qtyText(0));
        // Called by hand because the text of the opening does not change. With an opening of 100
        // and movements of -30 the closing showed 70; with the movements gone it becomes 100.
        openingChanged();
    }
    // The code is written back as the store spells it, whatever was typed.
    TxtICode->setText(item->code);
    IGrid->setTypeAheadEnabled(false);
    TxtIName->setText(item->name);
    IGrid->setTypeAheadEnabled(true);
    TxtPack->setText(item->pack);
    IGrid->hide();
    CmbParty->setFocus(Qt::OtherFocusReason);
    // The lots are shown without the focus, so the cursor stays on the party while they lie over
    // the lines grid.
    showLotsOfMaterial(false);
    return true;
}

void OPStockEntryD::showLots(const QList<StockLot>& lots, bool intoGrid)
{
    // Row r of the grid is m_lots[r]; pickLotFromGrid depends on this, so list and rows are always
    // replaced together.
    m_lots = lots;
    FGrid->clearContents();
    // One row more than there are lots: three lots give four rows, and the last stays empty and
    // picks nothing.
    FGrid->setRowCount(int(lots.size()) + 1);
    for (int r = 0; r < lots.size(); ++r) {
        const StockLot& l = lots[r];
        // These texts are for display only. Picking goes back to the lot itself, so a rate shown
        // here with two decimals is not cut to them in the entry box.
        const QStringList cells{QString::number(l.key.mfgCode), l.mfgName, l.key.batch.trimmed(), l.key.mfg, l.key.exp,
                                fixed(roundAmount(l.rate), 2), qtyText(l.opening), qtyText(l.closing), l.key.arNo,
                                formatDate(l.key.arDate), valueText(l.assay), valueText(l.lodWat), valueText(l.extra)};
        for (int c = 0; c < cells.size(); ++c)
            FGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    if (lots.isEmpty()) {
        FGrid->hide();
        return;
    }
    // Taken anew each time, since the lines grid changes its size with the window.
    FGrid->setGeometry(OGrid->geometry());
    FGrid->show();
    FGrid->raise();
    // Column 0 is hidden, so the current cell is put in the first visible column.
    FGrid->setCurrentCell(0, 1);
    FGrid->selectRow(0);
    if (intoGrid)
        FGrid->setFocus(Qt::OtherFocusReason);
}

void OPStockEntryD::hideLots() { FGrid->hide(); }

void OPStockEntryD::showLotsOfMaterial(bool intoGrid)
{
    try {
        showLots(m_store.lots(TxtICode->text()), intoGrid);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
}

void OPStockEntryD::narrowLotsToBatch()
{
    // Emptying the batch box leaves the lots on view as they were.
    if (m_writingBatch || TxtBatch->text().trimmed().isEmpty())
        return;
    try {
        // The grid does not take the focus, so that typing can go on in the batch box.
        showLots(m_store.lotsWithBatchPrefix(TxtICode->text(), TxtBatch->text(), today()), false);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
}

bool OPStockEntryD::pickLotByBatch()
{
    QList<StockLot> found;
    try {
        found = m_store.lotsWithBatch(TxtICode->text(), TxtBatch->text(), today());
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
        return false;
    }
    // A batch without a lot, like a failed read, leaves the boxes and any lot picked earlier as
    // they are.
    if (found.isEmpty())
        return false;
    // If several lots share the batch, the first one the store returns is taken; another has to be
    // picked from the grid.
    pickLot(found.first(), true);
    hideLots();
    return true;
}

bool OPStockEntryD::pickLotFromGrid(int row)
{
    if (row < 0 || row >= m_lots.size())
        return false; // the empty last row
    const StockLot lot = m_lots[row];
    // Unlike a pick by typed batch, this leaves the three analysis boxes as they are.
    pickLot(lot, false);
    hideLots();
    TxtOPStc->setFocus(Qt::OtherFocusReason);
    return true;
}

void OPStockEntryD::pickLot(const StockLot& lot, bool withAnalysis)
{
    // Key and movements are stored before any box is filled, because writing the opening further
    // down runs openingChanged.
    m_picked = lot.key;
    m_pickedMovements = lot.movements();
    setBatchText(lot.key.batch.trimmed());
    if (!selectByItemData(CmbMfg, lot.key.mfgCode))
        CmbMfg->setCurrentIndex(-1); // a manufacturer no longer listed: the lot's code is kept
    const OpeningLine values = openingLineFrom(lot);
    MskMfg->setText(values.mfg);
    MskExp->setText(values.exp);
    TxtRate->setText(qtyText(values.rate));
    TxtARNo->setText(values.arNo);
    // A lot without a valid date leaves the date box as it stands, since QDateEdit cannot show an
    // empty date.
    if (values.arDate.isValid())
        DtpARDt->setDate(values.arDate);
    TxtCLDiff->setText(qtyText(m_pickedMovements));
    TxtOPStc->setText(qtyText(lot.opening));
    // Writing the opening has just computed both figures through openingChanged; these two lines
    // then put the lot's own stored closing in their place.
    TxtDiff->setText(qtyText(lot.opening - lot.closing));
    TxtClStc->setText(qtyText(lot.closing));
    if (withAnalysis) {
        TxtAssay->setText(valueText(lot.assay));
        TxtLodWat->setText(valueText(lot.lodWat));
        TxtExtra->setText(valueText(lot.extra));
    }
}

void OPStockEntryD::openingChanged()
{
    const double opening = numberIn(TxtOPStc);
    // The movements since the opening are fixed, so a new opening shifts the closing by the same
    // amount: 100 with movements of -30 closes at 70, a difference of 30. Without a picked lot the
    // movements are 0 and the closing equals the opening.
    const double closing = roundQty(opening + m_pickedMovements);
    TxtClStc->setText(qtyText(closing));
    TxtDiff->setText(qtyText(opening - closing));
}

bool OPStockEntryD::checkMonthBox(QLineEdit* box)
{
    // The manufacture month is checked alone; the order of the two months is looked at from the
    // expiry box only.
    const MonthYearFault fault = box == MskMfg
        ? (isValidMonthYear(monthYearText(MskMfg)) ? MonthYearFault::None : MonthYearFault::Manufacturing)
        : expiryFault(monthYearText(MskMfg), monthYearText(MskExp));
    if (fault == MonthYearFault::None)
        return true;
    // The message comes first because its box takes the focus; only then can the cursor be put
    // back.
    showFault(fault, this);
    box->setFocus(Qt::OtherFocusReason);
    return false;
}

// ---- lines

OpeningLine OPStockEntryD::entryLine() const
{
    // Only reads the boxes and judges nothing; addLine passes the result to checkOpeningLine.
    OpeningLine l;
    l.itemCode = TxtICode->text().trimmed();
    const QVariant party = selectedItemData(CmbParty);
    l.partyCode = party.isNull() ? kNoneCode : party.toInt();
    const QVariant mfg = selectedItemData(CmbMfg);
    // The choice in the list comes first, then the picked lot's manufacturer, then kNoneCode. A
    // lot of manufacturer 42 that is no longer listed leaves the list without a choice, yet the
    // line keeps code 42, with an empty name.
    l.mfgCode = !mfg.isNull() ? mfg.toInt() : (m_picked ? m_picked->mfgCode : kNoneCode);
    l.batch = TxtBatch->text().trimmed();
    l.mfg = monthYearText(MskMfg);
    l.exp = monthYearText(MskExp);
    // Rounded here as well as on focus out, because Enter in TxtExtra adds the line while the
    // cursor is still in that box.
    l.rate = roundQty(numberIn(TxtRate));
    l.opening = roundQty(numberIn(TxtOPStc));
    l.arNo = TxtARNo->text().trimmed();
    l.arDate = DtpARDt->date();
    l.assay = roundAmount(numberIn(TxtAssay));
    l.lodWat = roundAmount(numberIn(TxtLodWat));
    l.extra = roundAmount(numberIn(TxtExtra));
    l.itemName = TxtIName->text();
    l.pack = TxtPack->text();
    l.partyName = CmbParty->currentIndex() < 0 ? QString() : CmbParty->currentText();
    l.mfgName = CmbMfg->currentIndex() < 0 ? QString() : CmbMfg->currentText();
    // The key stays that of the lot as picked, even if the batch, months or manufacturer were
    // changed in the boxes afterwards, so the line carries both.
    l.picked = m_picked;
    l.pickedMovements = m_picked ? m_pickedMovements : 0;
    return l;
}

bool OPStockEntryD::addLine()
{
    // Read once, so that the line checked is the very one appended.
    const OpeningLine line = entryLine();
    const OpeningLineCheck check = checkOpeningLine(line);
    if (!check.ok()) {
        using F = OpeningLineCheck::Field;
        if (check.field == F::Exp && expiryFault(line.mfg, line.exp) == MonthYearFault::ExpiryBeforeManufacturing)
            Msg::warn(check.message, this);
        else
            Msg::info(check.message, this);
        // Sends the cursor to the field at fault; a field not named here means the A.R. date. The
        // boxes keep their contents for correction.
        QWidget* field = check.field == F::Code ? static_cast<QWidget*>(TxtICode)
                         : check.field == F::Batch ? static_cast<QWidget*>(TxtBatch)
                         : check.field == F::Mfg   ? static_cast<QWidget*>(MskMfg)
                         : check.field == F::Exp   ? static_cast<QWidget*>(MskExp)
                         : check.field == F::Rate  ? static_cast<QWidget*>(TxtRate)
                         : check.field == F::Opening ? static_cast<QWidget*>(TxtOPStc)
                         : check.field == F::Analysis ? static_cast<QWidget*>(TxtAssay)
                                                   : static_cast<QWidget*>(DtpARDt);
        field->setFocus(Qt::OtherFocusReason);
        return false;
    }
    m_lines.append(line);
    OGrid->refresh();
    // Comes after the line is stored, since it wipes the boxes and the picked lot; the stored line
    // has its own copies.
    ClearLine();
    TxtICode->setFocus(Qt::OtherFocusReason);
    return true;
}

void OPStockEntryD::deleteLine(int row)
{
    // A row outside the list, such as -1 when none is current, is ignored.
    if (row < 0 || row >= m_lines.size())
        return;
    m_lines.removeAt(row);
    OGrid->refresh();
    TxtICode->setFocus(Qt::OtherFocusReason);
}

bool OPStockEntryD::save()
{
    // With no lines the store is not called; the screen is just cleared and the result is still
    // true.
    if (!m_lines.isEmpty()) {
        if (!mayWriteNow(this))
            return false;
        try {
            // The whole list goes in one call. The clearing below is reached only when it
            // succeeds, so a refusal or an error leaves every line on the screen for another try.
            m_store.save(m_lines);
        } catch (const DbError& e) {
            Msg::error(QStringLiteral("The opening stock was not saved; the lines are still on the screen.\n") + e.message(),
                       this);
            return false;
        }
    }
    Clear_Text();
    TxtICode->setFocus(Qt::OtherFocusReason);
    return true;
}

// ---- keys and focus

bool OPStockEntryD::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true swallows the event; false lets the widget handle it as usual.
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys with Shift, Ctrl or Alt are left alone. The keypad flag is let through because
        // Enter and the arrows on the numeric keypad carry it.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        // While the lookup is open, Escape is not taken here, so that it can serve the lookup;
        // only with the lookup closed does it jump to Save.
        if (watched == TxtICode && key->key() == Qt::Key_Escape && !IGrid->isVisible()) {
            CmdSave->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (watched == TxtBatch && key->key() == Qt::Key_F1) {
            showLotsOfMaterial(true);
            return true;
        }
        // Moves into the lots already on view without reading them again, so a list narrowed by
        // typing stays narrowed; F1 reads all lots of the material.
        if (watched == TxtBatch && key->key() == Qt::Key_Down && FGrid->isVisible()) {
            FGrid->setFocus(Qt::OtherFocusReason);
            FGrid->setCurrentCell(0, 1);
            FGrid->selectRow(0);
            return true;
        }
        if (watched == FGrid && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            pickLotFromGrid(FGrid->currentRow());
            return true;
        }
        if (watched == FGrid && key->key() == Qt::Key_Escape) {
            // Hiding a widget that has the focus makes Qt pass the focus on, so the cursor is
            // placed after it.
            hideLots();
            CmbMfg->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    }

    if (type == QEvent::FocusIn) {
        // Going to the name means looking for a material, so the lots of the previous one are
        // taken away.
        if (watched == TxtIName)
            hideLots();
        if (watched == MskMfg || watched == MskExp) {
            // The masked box places its cursor first; then the whole entry is selected and coloured.
            watched->event(event);
            // The direct call above does not pass through this filter again, and returning true
            // keeps Qt from delivering the same event a second time.
            focusOn(static_cast<QWidget*>(watched));
            return true;
        }
        return false;
    }

    if (type == QEvent::FocusOut) {
        // The lots stay when focus goes to another window or a popup and close when it goes
        // elsewhere. The number boxes are tidied on the way out: 12.5 becomes 12.500 in the rate
        // and opening boxes and 12.50 in the analysis boxes.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (watched == FGrid && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            hideLots();
        else if (watched == TxtRate || watched == TxtOPStc)
            static_cast<QLineEdit*>(watched)->setText(qtyText(numberIn(static_cast<QLineEdit*>(watched))));
        else if (watched == TxtAssay || watched == TxtLodWat || watched == TxtExtra)
            static_cast<QLineEdit*>(watched)->setText(valueText(numberIn(static_cast<QLineEdit*>(watched))));
        else if (watched == MskMfg || watched == MskExp) {
            auto* box = static_cast<QLineEdit*>(watched);
            setBoxColours(box, kMonthBack, kRestText);
        }
        // The box still needs the event itself, for instance to stop its blinking cursor.
        return false;
    }
    return false;
}

void OPStockEntryD::closeEvent(QCloseEvent* event)
{
    // Only lines already added count; a half-filled entry row is dropped without a question.
    if (!m_lines.isEmpty() && !Msg::ask(QStringLiteral("Are You Sure, Entry is Loaded..."), this)) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace tarex
