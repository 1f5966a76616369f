/*
 * Puts the stock reports on screen: a common form carries the division and product ranges, and the
 * forms built on it add a period, a party, rate choices or an expiry month. A Show copies the
 * boxes into a StockSelection, completing the division range on the way, lays out the columns,
 * runs a report builder on the session's catalog connection and hands the rows to a grid.
 * Statement screens have one grid; the others hold a detail grid and a summary grid in one place
 * and switch between them without building again. An export takes the rows the grid already holds
 * and writes its subtitles from the boxes as they stand at that moment. A count of open screens,
 * shared by all of them, decides when freed memory is given back.
 */
#include "reports/StockReportForms.h"
#include "frame/DateBox.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "frame/Waiting.h"
#include "platform/Heap.h"
#include "catalog/LotStore.h" // expiryKey
#include "receipt/PurchaseRegisters.h" // registerDefaultFrom
#include "reports/FraSNGrd.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QTimer>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <tuple>

namespace tarex {

namespace {

// Returns the widget under its own type, so that making it, naming it and storing it in a typed
// member fit in one expression.
template <typename T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

ReportGrid* reportGrid(const char* name, QWidget* parent) { return new ReportGrid(QString::fromLatin1(name), parent); }

// The columns as the screens show them: each column's figures in one format, rates and values
// (money) with two decimals and quantities with three (the reports write them as short as they go:
// "235.0", "12.5", "0").
QList<StockColumn> shown(QList<StockColumn> columns)
{
    // The list came in by value, so setting decimals here leaves the caller's columns as they
    // were.
    for (StockColumn& c : columns) {
        // A column under a shared heading is judged by its sub-heading, since that says what the
        // figure is. A sub-heading "Value" gives two decimals and one ending in "Qty" gives three;
        // a name that matches neither test keeps the decimals the column came with. The money
        // names must match in full, the quantity names only at their end.
        const QString& name = c.subHeading.isEmpty() ? c.heading : c.subHeading;
        if (name == QLatin1String("Rate") || name == QLatin1String("Value") || name == QLatin1String("MRP"))
            c.decimals = 2;
        else if (name.endsWith(QLatin1String("Qty")) || name.endsWith(QLatin1String("Free")))
            c.decimals = 3;
    }
    return columns;
}

} // namespace

namespace {
// The screens open now and the last time one was closed: the memory their rows held is kept for the
// next report by the program's memory rule (Heap.h), which runs once none has been open for its delay.
int g_openScreens = 0;
// A running number of closings, so that a timer can tell whether a later closing has overtaken its
// own. Widgets and the timer both run on the application's thread, so neither counter needs a
// lock.
int g_closings = 0;
} // namespace

// Starts the wait after which the memory may be given back. Nothing can be freed here yet, because
// the child widgets still hold their rows while this body runs.
StockReportForm::~StockReportForm()
{
    --g_openScreens;
    // The grids and their rows are deleted after this body, with the widget's children.
    const int closing = ++g_closings;
    // The application may already be gone when a form dies at shutdown, and then no timer is
    // started. The application is the timer's context rather than this form, which no longer
    // exists when the timer fires.
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(kGiveBackAfterMs, app, [closing] {
            // Only the last closing may act. If two screens close as numbers 1 and 2, the timer of
            // 1 finds g_closings at 2 and does nothing, and the timer of 2 gives the memory back.
            // If a screen is open by then, neither does, and that screen's own closing starts a
            // new wait.
            if (g_openScreens == 0 && closing == g_closings)
                giveBackFreeMemory();
        });
}

// Builds what the stock screens share and leaves the rest to the derived constructors: they place
// the buttons in a layout, make the grids and connect Show and Export. Close is the one button
// connected here.
StockReportForm::StockReportForm(const QString& formName, const QString& caption, ProductPickerKind picker, QWidget* parent)
    : QWidget(parent)
{
    // Paired with the decrement in the destructor; the memory rule relies on the two staying in
    // balance.
    ++g_openScreens;
    setObjectName(formName);
    // Closing the window deletes the form, which is what brings the destructor and its memory rule
    // into play. A pointer to the form must not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    opensAsLargeAsMainArea(this);
    Label1 = named(new QLabel(caption, this), "Label1");
    QFont f = Label1->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    Label1->setFont(f);
    Label1->setAlignment(Qt::AlignCenter);

    auto* box = new QWidget(this);
    // Stays reachable as a member because addFilter() goes on adding to this grid from the derived
    // constructors.
    filters = new QGridLayout(box);
    filters->setContentsMargins(0, 0, 0, 0);
    CmbFDiv = named(new QComboBox(box), "CmbFDiv");
    CmbTDiv = named(new QComboBox(box), "CmbTDiv");
    TxtFICode = named(new QLineEdit(box), "TxtFICode");
    TxtTICode = named(new QLineEdit(box), "TxtTICode");
    for (QLineEdit* b : {TxtFICode, TxtTICode})
        b->setMaximumWidth(twipsToPixels(1100, this));
    addFilter(QStringLiteral("Division :"), CmbFDiv);
    addFilter(QStringLiteral("To :"), CmbTDiv);
    addFilter(QStringLiteral("Product :"), TxtFICode);
    addFilter(QStringLiteral("To :"), TxtTICode);

    CmdShow = named(new QPushButton(QStringLiteral("&Show"), this), "CmdShow");
    CmdExport = named(new QPushButton(QStringLiteral("&Export"), this), "CmdExport");
    CmdPrint = named(new QPushButton(QStringLiteral("&Print"), this), "CmdPrint");
    CmdClose = named(new QPushButton(QStringLiteral("&Close"), this), "CmdClose");
    connect(CmdClose, &QPushButton::clicked, this, &QWidget::close);

    // The derived constructors fetch this layout with layout() and cast it to QVBoxLayout without
    // a check, so it must stay of that type. They append their own rows below the title and the
    // filters.
    auto* v = new QVBoxLayout(this);
    v->addWidget(Label1);
    v->addWidget(box);

    Picker = new FraSNGrd(picker, TxtFICode, TxtTICode, CmdShow, this);
    // The picker asks for the divisions at the time it needs them, and asking completes the range
    // in the boxes as a Show does, so picker and report go by the same divisions.
    Picker->divisionRange = [this] { return completedDivisions(); };
}

// Takes the next two columns of the filter row, the label and then its box, so the filters stand
// from left to right in the order of the calls. The box must already have the filter widget as its
// parent, since the label is given the same one.
void StockReportForm::addFilter(const QString& label, QWidget* box)
{
    auto* l = new QLabel(label, box->parentWidget());
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    filters->addWidget(l, 0, nextFilterColumn++);
    filters->addWidget(box, 0, nextFilterColumn++);
    filters->setColumnStretch(nextFilterColumn, 1);
    filters->setColumnStretch(nextFilterColumn - 1, 0);
}

// Completes the range and writes it back to the boxes, so that the user, and later the export's
// subtitles, see the range the report was run for. It therefore changes the screen and is no mere
// getter.
std::pair<QString, QString> StockReportForm::completedDivisions()
{
    QString from = CmbFDiv->currentText(), to = CmbTDiv->currentText();
    completeDivisionRange(from, to);
    // findText() gives -1 for a text that is not in the list, which leaves the box without a
    // choice; the pair returned still holds the completed texts.
    CmbFDiv->setCurrentIndex(CmbFDiv->findText(from));
    CmbTDiv->setCurrentIndex(CmbTDiv->findText(to));
    return {from, to};
}

// Fills the part of the selection common to the reports, completing the division boxes on the way.
// Dates, material type, party, rate kind and the zero stock choice are left at their defaults for
// the calling screen to set.
StockSelection StockReportForm::selection()
{
    StockSelection s;
    std::tie(s.fromDivision, s.toDivision) = completedDivisions();
    s.fromCode = TxtFICode->text().trimmed();
    s.toCode = TxtTICode->text().trimmed();
    s.site = session().firm.siteCode;
    // The session holds the year code as text; toInt() makes 0 of a text that is no number.
    s.yearCode = session().yearCode.toInt();
    s.yearStart = registerDefaultFrom(session().curYear);
    return s;
}

// Runs while a form is being constructed, so a database error is shown and not passed on: the form
// still opens, with whatever codes were read, which may be none.
QStringList StockReportForm::divisionCodes()
{
    QStringList codes;
    try {
        // The value is looked up as "divcd" although the query says DivCD: the row's keys are
        // matched by case. Trimming matters because the codes are later compared with findText(),
        // which wants the exact text.
        for (const QVariantMap& r : session().catalogConn().rows(QStringLiteral("SELECT DivCD FROM MstDiv ORDER BY DivCD")))
            codes << variantText(r.value(QStringLiteral("divcd"))).trimmed();
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    // Sorted again after trimming, so the order in the boxes follows QString's comparison and not
    // the database's collation.
    codes.sort();
    return codes;
}

// Fills both boxes with the same list and sets their start. With a fixed firm division the boxes
// start on it and have no empty choice, though the other divisions can still be picked; otherwise
// they start on the empty choice.
void StockReportForm::fillDivisions(bool firmDivisionFixed)
{
    QStringList codes = divisionCodes();
    const QString firmDivision = session().firm.divCd.trimmed();
    // A firm whose division is "AL" is treated like one without a fixed division. An empty list
    // cannot be fixed either, as there would be nothing to select.
    const bool fixed = firmDivisionFixed && firmDivision != QLatin1String("AL") && !codes.isEmpty();
    if (!codes.isEmpty() && !fixed)
        codes.prepend(QString()); // the empty choice: every division
    for (QComboBox* b : {CmbFDiv, CmbTDiv}) {
        b->clear();
        b->addItems(codes);
        // With codes A and B and no fixed division the list is empty, A, B and index 0 is the
        // empty choice. Without codes the index is -1. A fixed division missing from the list also
        // gives -1.
        b->setCurrentIndex(fixed ? b->findText(firmDivision) : (codes.isEmpty() ? -1 : 0));
    }
}

// Like fillDivisions(), but starting on a given code whatever the firm's division, with the empty
// choice at the end of the list instead of the start.
void StockReportForm::fillDivisionsChoosing(const QString& code)
{
    QStringList codes = divisionCodes();
    if (!codes.isEmpty())
        codes.append(QString()); // the empty choice: every division
    for (QComboBox* b : {CmbFDiv, CmbTDiv}) {
        b->clear();
        b->addItems(codes);
        // When the code is not in the list the index becomes -1, and the box's current text is
        // then empty, the same text as the empty choice gives.
        b->setCurrentIndex(b->findText(code));
    }
}

// Reads the boxes directly and completes nothing, which keeps it const; after a Show they already
// hold the completed range.
QString StockReportForm::divisionAndProductText() const
{
    return QStringLiteral("Division : ") + stockDivisionText(CmbFDiv->currentText(), CmbTDiv->currentText()) +
           QStringLiteral(" Product : ") +
           stockProductText(TxtFICode->text(), TxtTICode->text(), CmbFDiv->currentText(), CmbTDiv->currentText());
}

// The time for the export's subtitle, taken from the server. When the server cannot be asked, this
// machine's clock stands in, so that rows already on the screen can still be exported.
QString StockReportForm::runOn() const
{
    try {
        return formatClock(session().serverNow());
    } catch (const DbError&) {
        return formatClock(QDateTime::currentDateTime());
    }
}

// ---- StockStatement

StockStatement::StockStatement(QWidget* parent) : StockStatement(QStringLiteral("StockStatement"), parent) {}

// Takes the form name so that PlntStkStm can build on the whole screen under its own object name.
StockStatement::StockStatement(const QString& formName, QWidget* parent)
    : StockReportForm(formName, QStringLiteral("Stock Statement"), ProductPickerKind::Statement, parent)
{
    // The new boxes become children of the widget holding the division boxes, as addFilter() needs
    // for their labels.
    QWidget* box = CmbFDiv->parentWidget();
    dtpfrom = named(new QDateEdit(box), "dtpfrom");
    dtpto = named(new QDateEdit(box), "dtpto");
    setupPeriodBoxes(dtpfrom, dtpto);
    CmbType = named(new QComboBox(box), "CmbType");
    CmbParty = named(new QComboBox(box), "CmbParty");
    CmbParty->setMinimumWidth(twipsToPixels(3000, this));
    // The dates stand first, the type and party after the ranges.
    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("From :"), box));
    dates->addWidget(dtpfrom);
    dates->addWidget(new QLabel(QStringLiteral("To :"), box));
    dates->addWidget(dtpto);
    dates->addStretch(1);
    // Rows go into the layout in the order they are added: the dates, then the buttons, then the
    // grid. PlntStkStm relies on the grid following the buttons directly.
    static_cast<QVBoxLayout*>(layout())->addLayout(dates);
    addFilter(QStringLiteral("Material Type :"), CmbType);
    addFilter(QStringLiteral("Party Name :"), CmbParty);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {CmdShow, CmdExport, CmdPrint, CmdClose})
        buttons->addWidget(b);
    SGrid = reportGrid("SGrid", this);
    SGrid->setFrozenColumns(5); // the code, the HSN code, the name, the pack and the lot's batch stay in view
    auto* v = static_cast<QVBoxLayout*>(layout());
    v->addLayout(buttons);
    v->addWidget(SGrid, 1);

    // PlntStkStm makes no connections of its own, so its Show and Export clicks come through these
    // two.
    connect(CmdShow, &QPushButton::clicked, this, [this] { ShowStatement(); });
    connect(CmdExport, &QPushButton::clicked, this, [this] { exportGrid(); });
    FieldKeys::install(this);

    // Gives the empty grid its headings before the first Show.
    SGrid->layoutColumns(shown(stockStatementColumns()));
    fillDivisions(true);
    CmbType->addItems({QStringLiteral("PM"), QStringLiteral("RM")});
    CmbType->setCurrentIndex(0);
    // The party list and the readers share one try: if the list cannot be read the readers are not
    // prepared either, the message is shown, and the screen still opens.
    try {
        // The party's name is what the user sees and its code is the item's data, which
        // statementSelection() reads back.
        fillList(CmbParty, session().catalogConn(), QStringLiteral("partynm"), QStringLiteral("partycd"),
                 QStringLiteral("mstthirdparty"));
        // A division's sums are read on the readers kept beside, its four shares with its lots' keys
        // and rates at once: on a server they open their connections now, while the user chooses,
        // and plan what a Show asks of them (for the period and site a Show reads; the division range
        // is left as the user has it until Show completes it).
        Db& db = session().catalogConn();
        db.readyKeptReaders(Db::kKeptReaders, statementReaderWarmUp(db, dtpfrom->date(), dtpto->date(),
                                                                    session().yearCode.toInt(), session().firm.siteCode));
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
}

// Adds the period, the material type and the party to the common selection. As it goes through
// selection(), it also completes the division boxes.
StockSelection StockStatement::statementSelection()
{
    StockSelection s = selection();
    s.from = dtpfrom->date();
    s.to = dtpto->date();
    s.materialType = CmbType->currentText();
    // The party is a bound value of the build, read afresh at every Show.
    const QVariant party = selectedItemData(CmbParty);
    // Without a chosen party the data is null and the selection's party keeps its default;
    // converting the null would put party 0 in its place.
    if (!party.isNull())
        s.party = party.toInt();
    return s;
}

void StockStatement::ShowStatement()
{
    // A refused period ends the Show before the grid is touched, so an earlier report stays as it
    // was.
    if (!reportPeriodTaken(dtpfrom, dtpto))
        return;
    // Copied out of the boxes before the build starts, so the whole report runs on one set of
    // values.
    const StockSelection s = statementSelection();
    Waiting wait(this);
    WaitCursor cursor;
    SGrid->layoutColumns(shown(stockStatementColumns()));
    // Hidden while it is filled, so that it is not painted half done. Both ways out below must
    // show it again.
    SGrid->hide();
    try {
        // The builder calls the tick as it works, which refreshes the waiting notice during a long
        // read.
        SGrid->showRows(stockStatementReport(session().catalogConn(), s, [&wait] { wait.refresh(); }));
    } catch (const DbError& e) {
        // Shown before the message, so the screen behind the message box is whole again.
        SGrid->show();
        Msg::error(e.message(), this);
        return;
    }
    SGrid->show();
}

GridExportRequest StockStatement::exportRequest() const
{
    GridExportRequest r;
    r.kind = GridExportKind::StockStatement;
    r.subtitle1 = divisionAndProductText() + QStringLiteral(" Run On Dt. : ") + runOn();
    r.subtitle2 = QStringLiteral("From Dt. : ") + formatDate(dtpfrom->date()) + QStringLiteral(" To Dt. : ") +
                  formatDate(dtpto->date());
    r.fitColumns = true;
    return r;
}

// Exports the rows the grid holds without reading the database for them, and returns what the
// exporter returns.
QString StockStatement::exportGrid()
{
    WaitCursor cursor;
    return ExportGridToExcel(SGrid, exportRequest(), this);
}

// ---- PlntStkStm

PlntStkStm::PlntStkStm(QWidget* parent) : StockStatement(QStringLiteral("PlntStkStm"), parent)
{
    // Both buttons have this frame as their parent, which is what makes Qt treat them as one
    // exclusive pair.
    auto* frame = named(new QGroupBox(this), "FraOpt");
    OptItm = named(new QRadioButton(QStringLiteral("Itemwise"), frame), "OptItm");
    OptBatch = named(new QRadioButton(QStringLiteral("Batchwise"), frame), "OptBatch");
    auto* h = new QHBoxLayout(frame);
    h->addWidget(OptItm);
    h->addWidget(OptBatch);
    OptItm->setChecked(true);
    auto* v = static_cast<QVBoxLayout*>(layout());
    // In the base screen's layout the buttons stand just before the grid, so one less than the
    // grid's index puts the frame above them. With the buttons at 3 and the grid at 4, the frame
    // goes in at 3 and pushes them to 4 and 5.
    v->insertWidget(v->indexOf(SGrid) - 1, frame, 0, Qt::AlignLeft);
    // Replaces the columns and the frozen count the base constructor has just set. The argument
    // false must agree with Itemwise being checked above.
    SGrid->layoutColumns(shown(olderStatementColumns(false)));
    SGrid->setFrozenColumns(2); // the code and the name
}

void PlntStkStm::ShowStatement()
{
    if (!reportPeriodTaken(dtpfrom, dtpto))
        return;
    const StockSelection s = statementSelection();
    // Read once, so that the columns laid out and the report run below cannot differ.
    const bool batchwise = !OptItm->isChecked();
    const QList<StockColumn>& columns = olderStatementColumns(batchwise);
    Waiting wait(this);
    WaitCursor cursor;
    SGrid->layoutColumns(shown(columns));
    SGrid->hide();
    try {
        const auto tick = [&wait] { wait.refresh(); };
        SGrid->showRows(batchwise ? batchwiseStatementReport(session().catalogConn(), s, tick)
                                  : itemwiseStatementReport(session().catalogConn(), s, tick));
    } catch (const DbError& e) {
        SGrid->show();
        Msg::error(e.message(), this);
        return;
    }
    SGrid->show();
}

// ---- TwoGridStockForm

TwoGridStockForm::TwoGridStockForm(const QString& formName, const QString& caption, ProductPickerKind picker, QWidget* parent)
    : StockReportForm(formName, caption, picker, parent)
{
    // The caption names the view a click leads to, not the one on show, and it is the only record
    // of the toggle's state.
    CmdND = named(new QPushButton(QStringLiteral("Detail"), this), "CmdND");
    CGrid = reportGrid("CGrid", this);
    SGrid = reportGrid("SGrid", this);
    for (ReportGrid* g : {CGrid, SGrid})
        g->setFrozenColumns(2); // the code and the name stay in view
    connect(CmdND, &QPushButton::clicked, this, &TwoGridStockForm::ToggleDetailSummary);
}

// To be called once by the derived constructor, after it has made its own widgets: those in `lead`
// stand to the left of the buttons. The detail columns go to SGrid and the summary columns to
// CGrid, here and in showBuild().
void TwoGridStockForm::placeGrids(const QList<QWidget*>& lead, const QList<StockColumn>& detail,
                                  const QList<StockColumn>& summary)
{
    auto* buttons = new QHBoxLayout;
    for (QWidget* w : lead)
        buttons->addWidget(w);
    buttons->addStretch(1);
    for (QPushButton* b : {CmdShow, CmdExport, CmdND, CmdPrint, CmdClose})
        buttons->addWidget(b);
    auto* grids = new QGridLayout; // both grids in one place
    grids->addWidget(CGrid, 0, 0);
    grids->addWidget(SGrid, 0, 0);
    auto* v = static_cast<QVBoxLayout*>(layout());
    v->addLayout(buttons);
    v->addLayout(grids, 1);
    SGrid->layoutColumns(shown(detail));
    CGrid->layoutColumns(shown(summary));
}

// Runs a build and ends on the summary, whichever view was on show before. Both grids are hidden
// during the build and only CGrid is shown again; SGrid waits, filled, for the toggle.
void TwoGridStockForm::showBuild(const QList<StockColumn>& detail, const QList<StockColumn>& summary,
                                 const std::function<StockReportPair(const std::function<void()>& tick)>& build)
{
    // Reset together with the view, or the next click would find the caption of the other state
    // and ask for the summary already on show.
    CmdND->setText(QStringLiteral("Detail"));
    Waiting wait(this);
    WaitCursor cursor;
    SGrid->layoutColumns(shown(detail));
    SGrid->hide();
    CGrid->hide();
    CGrid->layoutColumns(shown(summary));
    try {
        // The pair is complete before either grid gets its rows, so an error in the build hands
        // rows to neither, and detail and summary always come from one build.
        const StockReportPair stock = build([&wait] { wait.refresh(); });
        SGrid->showRows(stock.detail);
        CGrid->showRows(stock.summary);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    // Reached after an error as well, so the screen is not left without a grid.
    CGrid->show();
}

// Only swaps which grid is hidden, as both were filled by the same build. The captions compared
// must be exactly those set here, in the constructor and in showBuild(); any other text makes the
// click do nothing.
void TwoGridStockForm::ToggleDetailSummary()
{
    if (CmdND->text() == QLatin1String("Detail")) {
        CGrid->hide();
        SGrid->show();
        CmdND->setText(QStringLiteral("Summary"));
    } else if (CmdND->text() == QLatin1String("Summary")) {
        CGrid->show();
        SGrid->hide();
        CmdND->setText(QStringLiteral("Detail"));
    }
}

ReportGrid* TwoGridStockForm::exportedGrid() const
{
    // isHidden() tells whether the grid itself was hidden, whereas isVisible() would also be false
    // when the window around it is not on show. SGrid is asked first, so it wins if neither is
    // hidden.
    if (!SGrid->isHidden())
        return SGrid;
    if (!CGrid->isHidden())
        return CGrid;
    // Both are hidden while showBuild() is running; exportShown() then returns an empty name and
    // exports nothing.
    return nullptr;
}

QString TwoGridStockForm::exportShown(const GridExportRequest& request)
{
    ReportGrid* grid = exportedGrid();
    if (!grid)
        return {};
    WaitCursor cursor;
    return ExportGridToExcel(grid, request, this);
}

// ---- PlntStockAsOnDt

PlntStockAsOnDt::PlntStockAsOnDt(QWidget* parent)
    : TwoGridStockForm(QStringLiteral("PlntStockAsOnDt"), QStringLiteral("Current Stock Report"), ProductPickerKind::AsOnDate,
                       parent)
{
    ChkW0 = named(new QCheckBox(QStringLiteral("Including Batch With Zero Stock"), this), "ChkW0");
    placeGrids({ChkW0}, currentStockDetailColumns(), currentStockSummaryColumns());
    connect(CmdShow, &QPushButton::clicked, this, &PlntStockAsOnDt::BuildCurrentStock);
    connect(CmdExport, &QPushButton::clicked, this, [this] { exportGrid(); });
    FieldKeys::install(this);
    fillDivisions(false); // every firm starts with all divisions
}

void PlntStockAsOnDt::BuildCurrentStock()
{
    StockSelection s = selection();
    s.withZeroStock = ChkW0->isChecked();
    // Capturing `s` by reference is sound because showBuild() calls the function before it returns
    // and does not keep it. The other builds below rely on the same.
    showBuild(currentStockDetailColumns(), currentStockSummaryColumns(),
              [&s](const std::function<void()>& tick) { return currentStockReport(session().catalogConn(), s, tick); });
}

GridExportRequest PlntStockAsOnDt::exportRequest() const
{
    GridExportRequest r;
    r.kind = GridExportKind::StockAsOnDate;
    r.subtitle1 = divisionAndProductText();
    r.subtitle2 = QStringLiteral("Run On Dt. : ") + runOn();
    r.fitColumns = true;
    return r;
}

QString PlntStockAsOnDt::exportGrid() { return exportShown(exportRequest()); }

// ---- The depot stock reports

DepotStockForm::DepotStockForm(const QString& formName, const QString& caption, QWidget* parent)
    : TwoGridStockForm(formName, caption, ProductPickerKind::OpeningOrExpiry, parent)
{
    QWidget* box = CmbFDiv->parentWidget();
    // A widget of their own makes the two rate buttons an exclusive pair and lets addFilter()
    // place them as one box.
    auto* rates = new QWidget(box);
    auto* h = new QHBoxLayout(rates);
    h->setContentsMargins(0, 0, 0, 0);
    OptPTD = named(new QRadioButton(QStringLiteral("PTD"), rates), "OptPTD");
    OptMRP = named(new QRadioButton(QStringLiteral("MRP"), rates), "OptMRP");
    h->addWidget(OptPTD);
    h->addWidget(OptMRP);
    OptPTD->setChecked(true);
    addFilter(QStringLiteral("Rate on :"), rates);
}

// "M" stands for the MRP choice and "D" for PTD, which is also the answer when neither is checked.
QString DepotStockForm::rateKind() const { return OptMRP->isChecked() ? QStringLiteral("M") : QStringLiteral("D"); }

OpeningStockRep::OpeningStockRep(QWidget* parent)
    : DepotStockForm(QStringLiteral("OpeningStockRep"), QStringLiteral("Opening Stock Report"), parent)
{
    placeGrids({}, openingStockDetailColumns(), depotStockSummaryColumns());
    connect(CmdShow, &QPushButton::clicked, this, &OpeningStockRep::BuildOpeningStockReport);
    connect(CmdExport, &QPushButton::clicked, this, [this] { exportGrid(); });
    FieldKeys::install(this);
    fillDivisionsChoosing(QStringLiteral("PH"));
}

void OpeningStockRep::BuildOpeningStockReport()
{
    StockSelection s = selection();
    s.rateKind = rateKind();
    showBuild(openingStockDetailColumns(), depotStockSummaryColumns(), [&s](const std::function<void()>& tick) {
        // The builder returns a form of its own, which asReportPair() turns into the detail and
        // summary showBuild() expects.
        return asReportPair(buildOpeningStockReport(session().catalogConn(), s, tick));
    });
}

GridExportRequest OpeningStockRep::exportRequest() const
{
    GridExportRequest r;
    r.kind = GridExportKind::OpeningStock;
    r.subtitle1 = divisionAndProductText();
    // The sheets have always carried a leading blank here when no division or product was given.
    const bool nothingGiven = CmbFDiv->currentText().isEmpty() && CmbTDiv->currentText().isEmpty() &&
                              TxtFICode->text().isEmpty() && TxtTICode->text().isEmpty();
    r.subtitle2 = (nothingGiven ? QStringLiteral(" Run On Dt. : ") : QStringLiteral("Run On Dt. : ")) + runOn();
    r.fitColumns = true;
    return r;
}

QString OpeningStockRep::exportGrid() { return exportShown(exportRequest()); }

NrExpiryStockReport::NrExpiryStockReport(QWidget* parent)
    : DepotStockForm(QStringLiteral("NrExpiryStockReport"), QStringLiteral("Near Expirty Stock Report"), parent)
{
    Label1->setText(QStringLiteral("Near Expiry Stock Report"));
    dtpfrom = named(new QDateEdit(CmbFDiv->parentWidget()), "dtpfrom");
    // Only month and year are shown, but the box still holds a full date; expiryKey() makes the
    // month's key from it at a Show.
    dtpfrom->setDisplayFormat(QStringLiteral("MM/yyyy"));
    dtpfrom->setCalendarPopup(true);
    addFilter(QStringLiteral("Expiry as on :"), dtpfrom);
    placeGrids({}, nearExpiryDetailColumns(), depotStockSummaryColumns());
    connect(CmdShow, &QPushButton::clicked, this, &NrExpiryStockReport::BuildNearExpiryReport);
    connect(CmdExport, &QPushButton::clicked, this, [this] { exportGrid(); });
    FieldKeys::install(this);
    fillDivisionsChoosing(QStringLiteral("PH"));
    dtpfrom->setDate(nearExpiryDefaultMonth(sessionToday()));
}

void NrExpiryStockReport::BuildNearExpiryReport()
{
    StockSelection s = selection();
    s.rateKind = rateKind();
    s.expiryMonth = expiryKey(dtpfrom->date());
    // Taken from the session's today and not from the box, so choosing another expiry month does
    // not change the month the rates go by.
    s.rateMonth = expiryKey(sessionToday());
    showBuild(nearExpiryDetailColumns(), depotStockSummaryColumns(), [&s](const std::function<void()>& tick) {
        return asReportPair(buildNearExpiryReport(session().catalogConn(), s, tick));
    });
}

GridExportRequest NrExpiryStockReport::exportRequest() const
{
    GridExportRequest r;
    r.kind = GridExportKind::NearExpiryStock;
    r.subtitle1 = divisionAndProductText();
    // For a date in March 2025 this begins "Expiry as on : 03/2025", followed by the time of the
    // run.
    r.subtitle2 = QStringLiteral("Expiry as on : ") + dtpfrom->date().toString(QStringLiteral("MM/yyyy")) +
                  QStringLiteral(" Run On Dt. : ") + runOn();
    r.fitColumns = true;
    return r;
}

QString NrExpiryStockReport::exportGrid() { return exportShown(exportRequest()); }

} // namespace tarex
