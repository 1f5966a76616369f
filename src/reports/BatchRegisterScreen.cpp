/*
 * Lets the user pick a product, choose or type one of its batch numbers and see the register of
 * that batch in a grid. Taking a product only fills the batch box; the register itself is selected
 * by the text of that box and the grouping tick. The built register is kept beside the grid, so a
 * grid row number leads straight back to its record link. Laying out the columns also empties that
 * kept result, which is why each new display starts there. Database errors are caught in the
 * handlers and shown as messages.
 */
#include "reports/BatchRegisterScreen.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h" // twipsToPixels
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "frame/Waiting.h"
#include "reports/LedgerScreens.h" // openLedgerDocument

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarex {

namespace {

struct GridColumn {
    const char* heading;
    int width; // twips; 0 hides the column
};
// One entry per register cell, in the same order as lineRow fills them. Column 7, where a heading
// keeps its product code, has width 0 and stays out of sight.
const QList<GridColumn> kColumns{{"", 250},        {"", 0},        {"A/c Yr", 0},     {"", 0},
                                 {"", 1200},       {"Vr.No", 900}, {"Vou.Dt.", 1100}, {"", 0},
                                 {"Details", 4500}, {"Batch", 1500}, {"Exp.", 850},     {"Mfg", 850},
                                 {"Qty", 900},     {"Rate", 1200}, {"Amount", 1000},  {"A.R.No", 1500},
                                 {"A.R.Dt", 1100}, {"S.R.N.No", 1000}, {"S.R.N.Dt", 1100}, {"Supplier's  Name", 3500}};
const QColor kHeadingBack(255, 224, 192);
const QColor kTotalBack(128, 64, 0);

// The register's rows as its grid reads them: a batch's heading row on a light ground, the total
// white on brown, a batch's heading taller.
class RegisterRows : public ReportRows {
public:
    // Holds its own list of rows, so the grid does not depend on the screen's m_result, which
    // SetAGrid empties.
    explicit RegisterRows(QList<BatchRegisterRow> rows) : m_rows(std::move(rows)) {}
    int count() const override { return int(m_rows.size()); }
    // value() gives an empty text for a column past the end of the row, where at() would fail.
    QString cell(int row, int column) const override { return m_rows.at(row).cells.value(column); }
    bool isHeading(int row) const override { return m_rows.at(row).kind == BatchRowKind::Heading; }
    QColor background(int row) const override
    {
        const BatchRowKind kind = m_rows.at(row).kind;
        return kind == BatchRowKind::Heading ? kHeadingBack : kind == BatchRowKind::Total ? kTotalBack : QColor();
    }
    QColor foreground(int row) const override
    {
        return m_rows.at(row).kind == BatchRowKind::Total ? QColor(Qt::white) : QColor();
    }
    // A batch heading has three lines of text (name, batch with months, size), hence the extra
    // height.
    int heightTwips(int row) const override { return isHeading(row) ? 800 : kRowTwips; }

private:
    QList<BatchRegisterRow> m_rows;
};

// Hands the widget back, so it can be created, named and stored in one expression with its own
// type.
template <typename T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

PlntSaleReg::PlntSaleReg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlntSaleReg"));
    setWindowTitle(QStringLiteral("Batchwise Issue Register"));
    // Closing destroys the screen, so a pointer kept elsewhere is no longer valid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    Label3 = named(new QLabel(windowTitle(), this), "Label3");
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setAutoFillBackground(true);
    Label3->setStyleSheet(QStringLiteral("QLabel { color: white; background: blue; font-weight: bold; }"));
    TxtPCode = named(new QLineEdit(this), "TxtPCode");
    limitCharacters(TxtPCode, 7);
    TxtPCode->setMaximumWidth(twipsToPixels(1200, this));
    upperCaseKeys(TxtPCode);
    TxtName = named(new QLineEdit(this), "TxtName");
    TxtName->setMinimumWidth(twipsToPixels(4000, this));
    upperCaseKeys(TxtName);
    CmbBatchNo = named(new QComboBox(this), "CmbBatchNo");
    // A batch number can be typed without taking a product first. NoInsert stops Enter from adding
    // the typed text to the product's list.
    CmbBatchNo->setEditable(true);
    CmbBatchNo->setInsertPolicy(QComboBox::NoInsert);
    CmbBatchNo->setMinimumWidth(twipsToPixels(2000, this));
    CmbBatchNo->setStyleSheet(QStringLiteral("QComboBox { background: rgb(255, 224, 192); }"));
    ChkGroup = named(new QCheckBox(QStringLiteral("Grouping Material"), this), "ChkGroup");
    CmdShow = named(new QPushButton(QStringLiteral("&Show"), this), "CmdShow");
    CmdExport = named(new QPushButton(QStringLiteral("&Export"), this), "CmdExport");
    CmdClose = named(new QPushButton(QStringLiteral("&Close"), this), "CmdClose");
    AGrid = new ReportGrid(QStringLiteral("AGrid"), this, false);

    auto* sel = new QGridLayout;
    sel->addWidget(new QLabel(QStringLiteral("Finish Product Name :"), this), 0, 0);
    sel->addWidget(TxtPCode, 0, 1);
    sel->addWidget(TxtName, 0, 2);
    sel->addWidget(new QLabel(QStringLiteral("Batch No. :"), this), 1, 0);
    sel->addWidget(CmbBatchNo, 1, 1, 1, 2);
    sel->addWidget(ChkGroup, 1, 3);
    sel->setColumnStretch(4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {CmdShow, CmdExport, CmdClose})
        buttons->addWidget(b);
    auto* v = new QVBoxLayout(this);
    v->addWidget(Label3);
    v->addLayout(sel);
    v->addLayout(buttons);
    v->addWidget(AGrid, 1);
    resize(1100, 640);

    connect(CmdShow, &QPushButton::clicked, this, &PlntSaleReg::showRegister);
    connect(CmdExport, &QPushButton::clicked, this, [this] { exportGrid(); });
    connect(CmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(AGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { openBatchRecord(i.row()); });
    // Enter on the grid is caught in eventFilter and ends in openBatchRecord, like the double
    // click above.
    AGrid->installEventFilter(this);

    FieldKeys* keys = FieldKeys::install(this);
    NGrid = new LookupGrid(QStringLiteral("NGrid"), this);
    NGrid->setColumns({{QStringLiteral("Code"), QStringLiteral("itmcd"), twipsToPixels(1200, this)},
                       {QStringLiteral("Name"), QStringLiteral("itmnm"), twipsToPixels(4000, this)}});
    NGrid->setKeyFields(QStringLiteral("itmcd"), QStringLiteral("itmnm"));
    // The error is handled inside the callback, and the list then simply has no rows.
    NGrid->setSource([this](bool byName) {
        try {
            return finishedProducts(session().catalogConn(), byName);
        } catch (const DbError& e) {
            Msg::error(e.message(), this);
            return QList<QVariantMap>();
        }
    });
    NGrid->attach(TxtPCode, TxtName);
    // The focus moves on only when the product was taken; on an unknown code takeProduct has
    // already sent it back to the code box.
    NGrid->onChosen = [this](const QVariantMap& row) {
        if (takeProduct(row.value(QStringLiteral("itmcd")).toString()))
            CmbBatchNo->setFocus(Qt::OtherFocusReason);
    };
    // Enter with a code lists its batches and stays; an empty code box moves on to the name.
    keys->onEnter(TxtPCode, [this] {
        if (TxtPCode->text().trimmed().isEmpty())
            return true;
        takeProduct(TxtPCode->text());
        return false;
    });
    // The name is only tested for being blank and is not looked up. Each branch returns false
    // because the focus has been dealt with here.
    keys->onEnter(TxtName, [this] {
        if (TxtName->text().trimmed().isEmpty()) {
            Msg::info(QStringLiteral("Name is not Blank...!"), this);
            return false;
        }
        NGrid->hide();
        CmbBatchNo->setFocus(Qt::OtherFocusReason);
        return false;
    });
    keys->onEnter(CmbBatchNo, [this] {
        CmdShow->setFocus(Qt::OtherFocusReason);
        return false;
    });
    // Gives the grid its columns before the first "&Show".
    SetAGrid();
}

// Returning true ends the handling of the key, so the grid does not act on it as well. Both the
// main Enter key and the one on the keypad count.
bool PlntSaleReg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == AGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openBatchRecord(AGrid->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Empties the kept result along with the new layout, so until a register is built openBatchRecord
// finds no row to open.
void PlntSaleReg::SetAGrid()
{
    QList<ReportGridColumn> columns;
    // The quantity (three decimals), rate and amount (two) at the right, each in its one format.
    for (int c = 0; c < kColumns.size(); ++c)
        columns << ReportGridColumn{QString::fromUtf8(kColumns[c].heading), {}, kColumns[c].width, c < 12 || c > 14, {},
                                    Qt::AlignRight, c == 12 ? 3 : c == 13 || c == 14 ? 2 : -1};
    AGrid->layoutColumns(columns);
    AGrid->setFrozenColumns(10); // a line's voucher, date, details and batch stay in view
    m_result = {};
}

bool PlntSaleReg::takeProduct(const QString& typed)
{
    // Cleared before the lookup, so that a failed one does not leave the batches of the previous
    // product on offer.
    CmbBatchNo->clear();
    CmbBatchNo->setEditText(QString());
    std::optional<ProductBatches> p;
    try {
        p = FillBatchNumbers(session().catalogConn(), typed);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
        return false;
    }
    NGrid->setTypeAheadEnabled(false); // the name written here does not reopen the list
    // An empty code also ends here, since FillBatchNumbers returns nothing for it. Type-ahead has
    // to be switched on again on this way out as well as on the normal one.
    if (!p) {
        TxtName->clear();
        NGrid->setTypeAheadEnabled(true);
        Msg::info(kNoFinishedProductMessage, this);
        TxtPCode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    NGrid->hide();
    TxtPCode->setText(p->code);
    TxtName->setText(p->name);
    CmbBatchNo->addItems(p->batches);
    // Adding items to an empty combo box selects the first of them. Undoing that leaves the box
    // blank, so "&Show" without a choice covers every batch instead of quietly taking the first.
    CmbBatchNo->setCurrentIndex(-1);
    CmbBatchNo->setEditText(QString());
    NGrid->setTypeAheadEnabled(true);
    return true;
}

// The product code and name play no part in the selection. With a product taken but the batch box
// blank, the register covers the batches of all products.
bool PlntSaleReg::showRegister()
{
    const BatchRegisterRequest q{.batchNo = CmbBatchNo->currentText(), .grouped = ChkGroup->isChecked()};
    Waiting wait(this);
    SetAGrid();
    // The grid stays hidden while the rows are gathered, so both the error path and the normal one
    // must show it again.
    AGrid->hide();
    try {
        m_result = BuildBatchRegister(session().catalogConn(), q, [&wait] { wait.refresh(); });
    } catch (const DbError& e) {
        m_result = {};
        AGrid->show();
        Msg::error(e.message(), this);
        return false;
    }
    // Grouped lines leave these voucher cells blank. The flag is set on each run, so the columns
    // return when the tick is removed.
    for (int c : {4, 5, 6})
        AGrid->setColumnHidden(c, q.grouped);
    // The rows go to the grid in the order m_result keeps them; openBatchRecord relies on the two
    // having the same row numbers.
    AGrid->showRows(std::make_shared<RegisterRows>(m_result.rows));
    AGrid->show();
    return true;
}

// True only when the document opener reports success. Rows without a record are passed over
// silently, while an open bill screen or another year is explained in a message.
bool PlntSaleReg::openBatchRecord(int row)
{
    // Covers a negative row number and a grid for which no register has been built.
    if (row < 0 || row >= m_result.rows.size())
        return false;
    const std::optional<BatchRecordLink> link = batchRecordOf(m_result.rows.at(row));
    if (!link)
        return false;
    if (Screens::isOpen(QStringLiteral("PlntSaleBill"))) {
        Msg::error(kBatchRecordOpenMessage, this);
        return false;
    }
    // The record screen works on this catalog's year: a line of another year is not there.
    if (link->year != session().yearCode.toInt()) {
        Msg::info(QStringLiteral("No Record Exists"), this);
        return false;
    }
    // The link has no site of its own, so the site of the session's firm completes the key.
    return openLedgerDocument({20, session().firm.siteCode, link->division, link->billType, link->year, link->number}, this);
}

// The second subtitle is the name box as it stands now, which may have changed since the register
// was shown.
GridExportRequest PlntSaleReg::exportRequest() const
{
    GridExportRequest r;
    r.kind = GridExportKind::BatchRegister;
    QDateTime now;
    try {
        now = session().serverNow();
    } catch (const DbError&) {
        // The workstation's clock stands in when the server's time cannot be read, so the export
        // can still go ahead.
        now = QDateTime::currentDateTime();
    }
    r.subtitle1 = QStringLiteral(" Run On Dt. : ") + formatClock(now);
    r.subtitle2 = TxtName->text();
    return r;
}

QString PlntSaleReg::exportGrid()
{
    // The request is built at this moment, so the run time printed is that of the export and not
    // of "&Show".
    return ExportGridToExcel(AGrid, exportRequest(), this);
}

} // namespace tarex
