/*
 * Builds the setup window in one pass: first the three tabs with their boxes and empty button
 * columns, then the Tab order and key handling, then the job buttons, and last the starting
 * values. Each button made by addJob carries its own SetupJob, and a click sends it through runJob
 * to the job runner, which gets the window back as its progress line. The jobs that read the
 * earlier software's data share legacy and take database names from the boxes through lambdas. On
 * tab 1 the hidden frame and the job groups trade places: showing one hides the other.
 */
#include "setup/SoftwareSetup.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/Numbers.h"
#include "receipt/PurchaseRegisters.h"
#include "setup/CarryForward.h"
#include "setup/DepotRepairs.h"
#include "setup/FirmEditor.h"
#include "setup/FtpAccountBox.h"
#include "setup/LastYearTransfer.h"
#include "setup/LegacyTransfer.h"
#include "setup/NextYearCatalog.h"
#include "setup/PlantRepairs.h"
#include "setup/SchemaButtons.h"
#include "setup/UndoDayEnd.h"
#include "setup/YearClose.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <iterator>

namespace tarex {

namespace {
// Height of the strip at the top of tab 1 that the hidden frame leaves uncovered, because the
// progress line is laid out there. At 1440 twips an inch this is 40 pixels on a 96 dpi screen.
constexpr int kHiddenFrameTopTwips = 600;

// Hands back the label it was given, so that a label can be created, named and stored in one
// expression.
QLabel* named(QLabel* l, const char* name)
{
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLabel* heading(const QString& text, const char* name, QWidget* parent)
{
    auto* l = named(new QLabel(text, parent), name);
    l->setStyleSheet(QStringLiteral("font-weight: bold; color: #203864;"));
    return l;
}

QLabel* figureLabel(const char* name, QWidget* parent)
{
    auto* l = named(new QLabel(parent), name);
    l->setMinimumWidth(60);
    l->setFrameShape(QFrame::StyledPanel);
    return l;
}

// A group of job buttons under its heading.
QFrame* group(QWidget* parent, QLabel* title, QList<QBoxLayout*> columns)
{
    // The title and the buttons may be created under another parent: adding them to this frame's
    // layout makes them children of the frame.
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(f);
    v->addWidget(title);
    auto* h = new QHBoxLayout;
    for (QBoxLayout* c : columns) {
        c->setSpacing(4);
        // The equal stretch gives each column the same share of the width, whatever the length of
        // its captions.
        h->addLayout(c, 1);
        h->setAlignment(c, Qt::AlignTop); // each column's buttons from its top
    }
    // The constructor casts the layout of a group back to QVBoxLayout to add a row below the
    // columns, so the outer layout has to stay a vertical box.
    v->addLayout(h);
    return f;
}
} // namespace

// The order of the steps matters. The columns in m_areas must exist before group() and addJob use
// them, FieldKeys must be installed before addJob attaches a button to it, and load() fills
// widgets from all three tabs and so runs last.
SoftwareSetup::SoftwareSetup(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SoftwareSetup"));
    setWindowTitle(QStringLiteral("Application Setup "));

    LblAppHead = heading(QStringLiteral("Application Setup"), "LblAppHead", this);
    // A new style sheet replaces the one set by heading() as a whole, so the weight and colour are
    // given again beside the larger size.
    LblAppHead->setStyleSheet(QStringLiteral("font-size: 13pt; font-weight: bold; color: #203864;"));
    LblAppHead->setAlignment(Qt::AlignCenter);
    // Made before the tabs because Frame1 and Frame3 each take over one of its two pages.
    editor = new FirmEditor(this, FirmEditor::Phones::Office);
    SSTApp = new QTabWidget(this);
    SSTApp->setObjectName(QStringLiteral("SSTApp"));

    // Tab 0: the registration page.
    Frame1 = new QWidget(SSTApp);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    LblRegHead = heading(QStringLiteral("Registration Window"), "LblRegHead", Frame1);
    auto* f1 = new QVBoxLayout(Frame1);
    f1->setContentsMargins(4, 4, 4, 4);
    f1->addWidget(LblRegHead);
    editor->registrationPage()->setParent(Frame1);
    f1->addWidget(editor->registrationPage(), 1);

    // Tab 1: the jobs.
    Frame2 = new QWidget(SSTApp);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    LblCurrent = figureLabel("LblCurrent", Frame2);
    LblTotal = figureLabel("LblTotal", Frame2);
    LblPlace = named(new QLabel(Frame2), "LblPlace");
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("Current :"), Frame2));
    line->addWidget(LblCurrent);
    line->addSpacing(12);
    line->addWidget(new QLabel(QStringLiteral("Total :"), Frame2));
    line->addWidget(LblTotal);
    line->addSpacing(12);
    line->addWidget(LblPlace, 1);
    LblHO = heading(QStringLiteral("HO"), "LblHO", Frame2);
    // A QLabel has no click signal, so its double click is caught in eventFilter.
    LblHO->installEventFilter(this);
    LblPlant = heading(QStringLiteral("PLANT"), "LblPlant", Frame2);
    LblDistributor = heading(QStringLiteral("DISTRIBUTOR"), "LblDistributor", Frame2);
    // One layout for each JobArea, indexed by the enum's value: a new area needs a larger m_areas
    // as well. The cast gives both branches of the choice a common type.
    for (int i = 0; i < int(std::size(m_areas)); ++i)
        m_areas[i] = i == int(JobArea::DistributorRow) ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(group(Frame2, LblHO, {m_areas[int(JobArea::HeadOffice)]}));
    leftColumn->addWidget(group(Frame2, LblPlant, {m_areas[int(JobArea::Plant)]}));
    FraFtp = new FtpAccountBox(Frame2);
    leftColumn->addWidget(FraFtp);
    leftColumn->addStretch(1);
    QFrame* distributor =
        group(Frame2, LblDistributor, {m_areas[int(JobArea::DistributorMiddle)], m_areas[int(JobArea::DistributorRight)]});
    // The row goes below the two columns and spans the whole group; the stretch after it takes up
    // the spare height, so that the buttons stay together at the top.
    static_cast<QVBoxLayout*>(distributor->layout())->addLayout(m_areas[int(JobArea::DistributorRow)]);
    static_cast<QVBoxLayout*>(distributor->layout())->addStretch(1);
    auto* groups = new QHBoxLayout;
    groups->addLayout(leftColumn, 1);
    groups->addWidget(distributor, 2);
    // The distributor group's row of its own: the next year's catalog.
    LblCrtDB = named(new QLabel(QStringLiteral("Tarex ERP Database Name :"), Frame2), "LblCrtDB");
    TxtCrtDB = lineBox(QStringLiteral("TxtCrtDB"), Frame2);
    // Read-only stops typing, and without a focus policy neither Tab nor a click can bring the
    // cursor here. The text comes from the callback given to newCatalogJob.
    TxtCrtDB->setReadOnly(true);
    TxtCrtDB->setFocusPolicy(Qt::NoFocus);
    m_areas[int(JobArea::DistributorRow)]->addWidget(LblCrtDB);
    m_areas[int(JobArea::DistributorRow)]->addWidget(TxtCrtDB, 1);
    // The groups, hidden while the hidden frame lies over them: neither Tab nor an Alt+letter reaches
    // a button under it.
    m_jobs = new QWidget(Frame2);
    // Setting the layout moves the group frames and the FTP box from Frame2 to m_jobs, so hiding
    // that one widget hides all of them. Buttons added later land inside these groups and follow
    // along.
    m_jobs->setLayout(groups);
    groups->setContentsMargins(0, 0, 0, 0);
    auto* f2 = new QVBoxLayout(Frame2);
    f2->addLayout(line);
    f2->addWidget(m_jobs, 1);

    // The hidden frame of the transfer from the earlier accounting software, over the jobs.
    FrameHide = new QFrame(Frame2);
    // The frame belongs to no layout, since it has to lie over the others; placeHiddenFrame sets
    // its geometry by hand. The filled background keeps what lies below from showing through.
    FrameHide->setObjectName(QStringLiteral("FrameHide"));
    FrameHide->setFrameShape(QFrame::Box);
    FrameHide->setAutoFillBackground(true);
    LblHideHead = heading(QStringLiteral("Opening Data transfer from Acconova to Tarex Software"), "LblHideHead", FrameHide);
    CmdFraClose = new QPushButton(QStringLiteral("&X"), FrameHide);
    CmdFraClose->setObjectName(QStringLiteral("CmdFraClose"));
    CmdFraClose->setFixedWidth(32);
    TxtDBName = lineBox(QStringLiteral("TxtDBName"), FrameHide);
    TxtDBN = lineBox(QStringLiteral("TxtDBN"), FrameHide);
    TxtTraStSchBat = lineBox(QStringLiteral("TxtTraStSchBat"), FrameHide);
    TxtTraStSchBat->setText(QStringLiteral("MSTDRUG1314"));
    TxtFNo = lineBox(QStringLiteral("TxtFNo"), FrameHide);
    TxtTNo = lineBox(QStringLiteral("TxtTNo"), FrameHide);
    CmbServer = comboBox(QStringLiteral("CmbServer"), FrameHide);
    CmbServer->setEditable(true); // another server may be typed
    dtpfrom = dateBox(QStringLiteral("dtpfrom"), FrameHide);
    dtpto = dateBox(QStringLiteral("dtpto"), FrameHide);
    AcconovaGrid = new QTableWidget(FrameHide);
    AcconovaGrid->setObjectName(QStringLiteral("AcconovaGrid"));
    TRXGrid = new QTableWidget(FrameHide);
    TRXGrid->setObjectName(QStringLiteral("TRXGrid"));
    auto* top = new QHBoxLayout;
    top->addWidget(LblHideHead, 1);
    top->addWidget(CmdFraClose);
    // Left: the master route's buttons beside their boxes; right: the last-year transfers' database.
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Scheme ID From :"), FrameHide), 1, 0);
    fields->addWidget(TxtFNo, 1, 1);
    fields->addWidget(dtpfrom, 1, 2, Qt::AlignLeft);
    fields->addWidget(new QLabel(QStringLiteral("Scheme ID To :"), FrameHide), 2, 0);
    fields->addWidget(TxtTNo, 2, 1);
    fields->addWidget(dtpto, 2, 2, Qt::AlignLeft);
    // Column 0 stays free in rows 0 and 3 to 6, and column 1 in row 4: addTransferJobs puts its
    // buttons there.
    fields->addWidget(TxtDBN, 0, 1);
    fields->addWidget(TxtTraStSchBat, 3, 1);
    fields->addWidget(CmbServer, 3, 2);
    // The empty column 3 takes the spare width and so pushes the last-year database name to the
    // right edge.
    fields->setColumnStretch(3, 1);
    fields->addWidget(new QLabel(QStringLiteral("Enter Acconova Database Name"), FrameHide), 0, 4);
    fields->addWidget(TxtDBName, 0, 5);
    auto* grids = new QGridLayout;
    grids->addWidget(new QLabel(QStringLiteral("Acconova Master"), FrameHide), 0, 0);
    grids->addWidget(AcconovaGrid, 1, 0);
    grids->addWidget(new QLabel(QStringLiteral("Tarex ERP Master"), FrameHide), 0, 1);
    grids->addWidget(TRXGrid, 1, 1);
    // Kept because addTransferJobs later sets the refresh button in row 2, under both grids.
    m_grids = grids;
    auto* hideBody = new QHBoxLayout;
    hideBody->addLayout(grids, 3);
    hideBody->addLayout(m_areas[int(JobArea::HiddenFrame)], 1);
    // The stretch must be here before the first button, as addJob inserts just above the last
    // item. Without it the second button would be put above the first.
    m_areas[int(JobArea::HiddenFrame)]->addStretch(1);
    auto* fh = new QVBoxLayout(FrameHide);
    fh->addLayout(top);
    fh->addLayout(fields);
    fh->addLayout(hideBody, 1);
    FrameHide->hide();
    // Installed after FrameHide is created, because the filter asks it on each resize of Frame2
    // whether it is visible, and the pointer has no value before that.
    Frame2->installEventFilter(this);

    // Tab 2: the options page.
    Frame3 = new QWidget(SSTApp);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    auto* f3 = new QVBoxLayout(Frame3);
    editor->optionsPage()->setParent(Frame3);
    f3->addWidget(editor->optionsPage(), 1);

    // The positions are used as numbers elsewhere: load() hides or shows tab 1 and eventFilter
    // switches to tab 2, so a tab inserted between these means changing both.
    SSTApp->addTab(Frame1, QStringLiteral("Administrative &Options"));
    SSTApp->addTab(Frame2, QStringLiteral("&Remote Setup"));
    SSTApp->addTab(Frame3, QStringLiteral("Administrative Set&up Option"));

    CmdSave = new QPushButton(QStringLiteral("&Save"), this);
    CmdSave->setObjectName(QStringLiteral("CmdSave"));
    CmdClose = new QPushButton(QStringLiteral("&Close"), this);
    CmdClose->setObjectName(QStringLiteral("CmdClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CmdSave);
    buttons->addWidget(CmdClose);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(6, 4, 6, 4);
    box->addWidget(LblAppHead);
    box->addWidget(SSTApp, 1);
    box->addLayout(buttons);

    // The entry order begins at the invoice label; the locked code and state code come after Save.
    QList<QWidget*> order = editor->entryOrder();
    order << CmdSave << editor->TxtAccCode << editor->TxtStateCD << CmdClose;
    // Each call links one pair, so a list A, B, C needs the calls (A, B) and (B, C), in that
    // order.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    FieldKeys::install(this);
    editor->CmbPS->installEventFilter(this); // after the key filter, so that it sees the keys first

    // Within an area the buttons stand in the order of the addJob calls, so moving a call moves
    // its button on the screen. The jobs without a member variable can be found by their object
    // name alone.
    CmdNewDB = addJob(JobArea::DistributorRow, QStringLiteral("CmdNewDB"), QStringLiteral("Create New Data&base for TarexERP"),
                      newCatalogJob([this](const QString& name) {
                          // The callback shows the name while the job is still at work, hence the
                          // immediate repaint.
                          TxtCrtDB->setText(name);
                          TxtCrtDB->repaint();
                      }));
    CmdAcOpenUp = addJob(JobArea::DistributorMiddle, QStringLiteral("CmdAcOpenUp"), QStringLiteral("A/c Openin&g Update"), acOpeningJob());
    Chk1 = new QCheckBox(Frame2);
    Chk1->setObjectName(QStringLiteral("Chk1"));
    Chk1->setToolTip(QStringLiteral("Take the openings from the year before"));
    // Chk1 is read through the lambda when the job asks, so the state at that moment counts and
    // not the one at construction.
    CmdAcOpenUpdate = addJob(JobArea::DistributorMiddle, QStringLiteral("CmdAcOpenUpdate"),
                             QStringLiteral("Opening Update for Cred&it in (-)"), creditOpeningJob([this] { return Chk1->isChecked(); }));
    besideButton(CmdAcOpenUpdate, Chk1);
    CmdNewYearData = addJob(JobArea::DistributorMiddle, QStringLiteral("CmdNewYearData"), QStringLiteral("N&ew Year Data Transfer"),
                            newYearDataJob());
    CmdVoucherEnt = addJob(JobArea::DistributorRight, QStringLiteral("CmdVoucherEnt"),
                           QStringLiteral("Transfer &voucher from last year to current year"), voucherJob());
    CmdOpenUpdate = addJob(JobArea::DistributorRight, QStringLiteral("CmdOpenUpdate"), QStringLiteral("Account Openin&g Update"),
                           openingUpdateJob());
    CmdYearClose = addJob(JobArea::DistributorMiddle, QStringLiteral("CmdYearClose"),
                          QStringLiteral("Current &year closing + New year creation"), yearCloseJob());
    addJob(JobArea::DistributorRight, QStringLiteral("CmdUndoDayEnd"), QStringLiteral("Undo &Day End"), undoDayEndJob());
    // The plant's repairs.
    addJob(JobArea::HeadOffice, QStringLiteral("CmdCPUpMas"), QStringLiteral("Capsule Division CP Color&1 / Color2 / Size Update"),
           capsuleColourJob());
    addJob(JobArea::Plant, QStringLiteral("CmbPlntStockUpdate"), QStringLiteral("Plant Stock Update - &08.12.2014"), plantStockJob());
    addJob(JobArea::DistributorMiddle, QStringLiteral("CmdCPRtUpdate"), QStringLiteral("Rate Update for Capsule Distributor - 1&4.11.2014"),
           capsuleRateJob());
    addJob(JobArea::DistributorMiddle, QStringLiteral("CmdStockVarify"),
           QStringLiteral("Capsule Distributor Stock Varification - &30.01.2015"), capsuleStockJob());
    addJob(JobArea::DistributorRight, QStringLiteral("CmdInToTR"), QStringLiteral("Inward to TR C&heck"), inwardCheckJob());
    addJob(JobArea::DistributorRight, QStringLiteral("CmdRtUpdate"), QStringLiteral("Ra&te Update"), rateUpdateJob());
    // Has to run before the block below, which links its two buttons into the Tab order after
    // CmdRefreshAcconovaTRX.
    addTransferJobs(fields);
    {
        // The depot's repairs and the schema upgrade checks.
        using namespace DepotRepairs;
        using JA = JobArea;
        addJob(JA::DistributorMiddle, QStringLiteral("CmdReplUpdate"), QStringLiteral("R&NM/RMM/RMR"), replacementJob());
        addJob(JA::DistributorMiddle, QStringLiteral("CmdNewCNUpdate"), QStringLiteral("Ne&w CN Update"), creditNoteJob());
        addJob(JA::DistributorMiddle, QStringLiteral("Cmdhqmrupdate"), QStringLiteral("HQ - &MR Update in Sale"), salesHierarchyJob());
        addJob(JA::DistributorRight, QStringLiteral("CmdUpPurchase"), QStringLiteral("&Purhcase Update"), purchaseAccountsJob());
        addJob(JA::DistributorRight, QStringLiteral("CmdStockUp"), QStringLiteral("Stoc&k Update"), depotStockJob());
        addJob(JA::DistributorRight, QStringLiteral("CmdUStaTaxS"), QStringLiteral("Update Ta&x Structure"), stateTaxJob());
        addJob(JA::HeadOffice, QStringLiteral("CmdAddFMfgName"), QStringLiteral("Mfg. Name &Field Add"), SchemaButtons::mfgNameJob());
        addJob(JA::HeadOffice, QStringLiteral("CmdAddHQ"), QStringLiteral("Add Head &Quarter"), SchemaButtons::headQuarterJob());
        addJob(JA::HeadOffice, QStringLiteral("CmdDUpSale"), QStringLiteral("D-Update Sa&le"), SchemaButtons::taxBaseJob());
        addJob(JA::HeadOffice, QStringLiteral("CmdAFScheme"), QStringLiteral("Scheme &Field Add"), SchemaButtons::schemeFlagsJob());
        QPushButton* upAc = addJob(JA::HiddenFrame, QStringLiteral("CmdUpAc"), QStringLiteral("&5. Update A/c From Acconova to Tarex ERP"),
                                   accountsJob(legacy, [this] { return AccountSource{TxtTraStSchBat->text(), CmbServer->currentText()}; }));
        QPushButton* widths = addJob(JA::HiddenFrame, QStringLiteral("CmdUpMRFSize"), QStringLiteral("Update MR Field Si&ze"),
                                     SchemaButtons::hierarchyWidthJob());
        setTabOrder(CmdRefreshAcconovaTRX, upAc); // the frame's column, before its "X"
        setTabOrder(upAc, widths);
        setTabOrder(widths, CmdFraClose);
    }
    addLastYearJobs();

    connect(CmdSave, &QPushButton::clicked, editor, &FirmEditor::save);
    connect(CmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(CmdFraClose, &QPushButton::clicked, this, &SoftwareSetup::hideHiddenFrame);

    load();
}

// The child widgets need no deleting here: QWidget's destructor removes them, and it runs after
// the members, legacy among them, are gone.
SoftwareSetup::~SoftwareSetup() = default;

// Sets the starting state once, from the constructor. The user's level is read here for the tab
// alone, so a level that changes while the window is open does not show or hide the jobs.
void SoftwareSetup::load()
{
    Session& s = session();
    SSTApp->setCurrentIndex(0);
    // A tab made invisible keeps its index, so the options page stays number 2 for every level.
    SSTApp->setTabVisible(1, sessionLevelNow() == kLevelSoftAdmin);
    CmbServer->clear();
    const QStringList servers = legacyServers();
    for (int i = 0; i < servers.size(); ++i)
        CmbServer->addItem(servers[i], i);
    // Picks the second server when there is one, else the first, else nothing: three servers give
    // index 1, one server gives 0, and an empty list gives -1, which means no selection.
    CmbServer->setCurrentIndex(servers.size() > 1 ? 1 : servers.size() - 1);
    QDate today = QDate::currentDate();
    try {
        today = s.serverNow().date();
    } catch (const DbError&) {
        // the workstation's date stands in for an unreachable server's
    }
    dtpto->setDate(today);
    const QDate from = registerDefaultFrom(s.curYear);
    // When the year yields no valid date, both boxes show today and the range is a single day.
    dtpfrom->setDate(from.isValid() ? from : today);
    editor->load();
    FraFtp->load();
    editor->TxtInvLbl->setFocus();
}

// The job is moved into the click's lambda, so each button owns its job for as long as it exists
// and can run it again and again. The outcome is dropped on a click; code that needs it calls
// runJob directly.
QPushButton* SoftwareSetup::addJob(JobArea area, const QString& name, const QString& caption, SetupJob job)
{
    QWidget* parent = area == JobArea::HiddenFrame ? static_cast<QWidget*>(FrameHide) : Frame2;
    // This parent is provisional for the groups: inserting the button into its column makes it a
    // child of the group's frame, and so it is hidden together with m_jobs.
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    QBoxLayout* column = m_areas[int(area)];
    // The hidden frame's column ends in a stretch: buttons go above it.
    column->insertWidget(area == JobArea::HiddenFrame ? column->count() - 1 : column->count(), b);
    // The window's key handling was installed before this button existed, so the button is handed
    // to it here.
    FieldKeys::of(this)->attach(b);
    connect(b, &QPushButton::clicked, this, [this, job = std::move(job)] { runJob(job); });
    return b;
}

// Replaces the button in its column by a row holding the button and the control. The search sees
// just the widgets lying directly in a column: a button moved to a grid by addTransferJobs, or one
// that already has a control beside it, is not found and nothing changes.
void SoftwareSetup::besideButton(QPushButton* button, QWidget* beside)
{
    for (QBoxLayout* column : m_areas) {
        const int at = column->indexOf(button);
        if (at < 0)
            continue;
        column->removeWidget(button);
        auto* row = new QHBoxLayout;
        row->addWidget(button, 1);
        row->addWidget(beside);
        // The row takes the place the button had. CmdAcOpenUpdate is second in its column, so at
        // is 1 and the row goes in at 1, below CmdAcOpenUp.
        column->insertLayout(at, row);
        setTabOrder(button, beside);
        return;
    }
}

// The window is passed as the JobProgress too, so what a job reports arrives in setTotal,
// setPlace, setCurrent and clear below.
JobOutcome SoftwareSetup::runJob(const SetupJob& job) { return runSetupJob(job, *this, this); }

// The buttons go through addJob first to get their name, keys and click, and are then moved to the
// grid cells the constructor left free.
void SoftwareSetup::addTransferJobs(QGridLayout* left)
{
    using namespace LegacyTransfer;
    // A job's button placed in the frame's grid beside its boxes rather than in the frame's column.
    auto place = [&](QPushButton* b, QGridLayout* grid, int row, int column, int span = 1) {
        // A widget may lie in one layout at a time, so it leaves the column before it enters the
        // grid. Its parent stays FrameHide, which holds both layouts.
        m_areas[int(JobArea::HiddenFrame)]->removeWidget(b);
        grid->addWidget(b, row, column, 1, span);
        return b;
    };
    // Reads the boxes when called, so a name or server typed after the window opened is the one
    // used. Copying schemes is the exception: it takes its database from TxtDBN and its server
    // from schemeCopyServer().
    auto masters = [this] { return LegacySource{TxtTraStSchBat->text(), CmbServer->currentText()}; };
    CmdSchemeChg = place(addJob(JobArea::HiddenFrame, QStringLiteral("CmdSchemeChg"), QStringLiteral("Add &More Scheme"),
                                copySchemesJob(
                                    legacy, [this] { return LegacySource{TxtDBN->text(), schemeCopyServer()}; },
                                    [this] {
                                        // The scheme numbers are rounded to whole ones, halves
                                        // away from zero: 12.5 becomes 13.
                                        return SchemeCopy{int(std::round(leadingNumber(TxtFNo->text()))),
                                                          int(std::round(leadingNumber(TxtTNo->text()))), dtpfrom->date(),
                                                          dtpto->date()};
                                    })),
                         left, 0, 0);
    CmdTraStSchBat = place(addJob(JobArea::HiddenFrame, QStringLiteral("CmdTraStSchBat"),
                                  QStringLiteral("&1. Transfer State, Scheme, Batch, Mfg. Company "), stageJob(legacy, masters)),
                           left, 3, 0);
    CmdUDScheme = place(addJob(JobArea::HiddenFrame, QStringLiteral("CmdUDScheme"), QStringLiteral("&2. Update Scheme"),
                               updateSchemesJob()),
                        left, 4, 0);
    CmdUDMstst = place(addJob(JobArea::HiddenFrame, QStringLiteral("CmdUDMstst"), QStringLiteral("Update S&tate"),
                              updateStateTaxesJob()),
                       left, 4, 1);
    CmdUDBatch = place(addJob(JobArea::HiddenFrame, QStringLiteral("CmdUDBatch"), QStringLiteral("&3. Update Batch"),
                              updateBatchRatesJob()),
                       left, 5, 0);
    CmdMfg = place(addJob(JobArea::HiddenFrame, QStringLiteral("CmdMfg"), QStringLiteral("&4. Update Mfg. Company"),
                          updateManufacturersJob()),
                   left, 6, 0);
    // This job is put together by hand, as its work is a method of the window. It leaves the
    // progress argument unused and names its steps through jobStep.
    SetupJob refresh;
    refresh.name = QStringLiteral("Refresh Data");
    refresh.work = [this](JobProgress&) {
        refreshAccountGroups();
        return QString();
    };
    CmdRefreshAcconovaTRX = place(addJob(JobArea::HiddenFrame, QStringLiteral("CmdRefreshAcconovaTRX"), QStringLiteral("Re&fresh Data"),
                                         std::move(refresh)),
                                  m_grids, 2, 0, 2);
    // The frame's keys follow its rows: each button, then the boxes beside it.
    const QList<QWidget*> order = {CmdSchemeChg, TxtDBN,     TxtFNo,      dtpfrom,   TxtTNo,     dtpto,
                                   CmdTraStSchBat, TxtTraStSchBat, CmbServer, CmdUDScheme, CmdUDMstst, CmdUDBatch,
                                   CmdMfg,       TxtDBName,  AcconovaGrid, TRXGrid,  CmdRefreshAcconovaTRX, CmdFraClose};
    // This is the base chain, and other buttons are linked into it afterwards: addLastYearJobs
    // puts three between TxtDBName and AcconovaGrid, and the constructor two between
    // CmdRefreshAcconovaTRX and CmdFraClose.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Must run after addTransferJobs, whose chain links TxtDBName straight to AcconovaGrid and would
// pull the grid ahead of these buttons again. They stay in the frame's column instead of moving to
// a grid.
void SoftwareSetup::addLastYearJobs()
{
    using namespace LastYearTransfer;
    auto database = [this] { return TxtDBName->text(); };
    CmdLastYearCls = addJob(JobArea::HiddenFrame, QStringLiteral("CmdLastYearCls"),
                            QStringLiteral("2. Acconova Last year transfer to Tarex ERP-&Distributor"), depotJob(legacy, database));
    CmdLastYearCls2 = addJob(JobArea::HiddenFrame, QStringLiteral("CmdLastYearCls2"),
                             QStringLiteral("3. Acconova Last year transfer to Tarex ERP-&Plant"), plantJob(legacy, database));
    CmdImport = addJob(JobArea::HiddenFrame, QStringLiteral("CmdImport"), QStringLiteral("4. Update Cod&e"), recodeJob());
    // After the database's name, before the grids.
    setTabOrder(TxtDBName, CmdLastYearCls);
    setTabOrder(CmdLastYearCls, CmdLastYearCls2);
    setTabOrder(CmdLastYearCls2, CmdImport);
    setTabOrder(CmdImport, AcconovaGrid);
}

namespace {
// An account-group grid: "Code", "A/c Name" and "Last", one row a group and an empty row at the bottom.
void fillAccountGroups(QTableWidget* grid, const QList<LegacyTransfer::AccountGroup>& groups)
{
    // Clearing removes the cells and the headers but leaves the number of rows and columns, so all
    // of these are set again below.
    grid->clear();
    grid->setColumnCount(3);
    grid->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("A/c Name"), QStringLiteral("Last")});
    // In twips, like the hidden frame's top: 3900 come to 260 pixels at 96 dpi.
    const int widths[] = {500, 3900, 600};
    for (int c = 0; c < 3; ++c)
        grid->setColumnWidth(c, twipsToPixels(widths[c], grid));
    // Set before the cells, since an item needs an existing row. Three groups make four rows, with
    // row 3 left empty; no groups make one empty row under the headers.
    grid->setRowCount(int(groups.size()) + 1);
    for (int r = 0; r < groups.size(); ++r) {
        const QString cells[] = {groups[r].code, groups[r].name, groups[r].last};
        for (int c = 0; c < 3; ++c)
            grid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}
} // namespace

// Both grids are emptied before the first step, so a refresh that stops partway leaves no rows
// from an earlier one beside the new.
void SoftwareSetup::refreshAccountGroups()
{
    for (QTableWidget* g : {AcconovaGrid, TRXGrid})
        fillAccountGroups(g, {});
    // A pointer, because the database is opened inside one step and read in the next. It is not
    // deleted here.
    Db* source = nullptr;
    jobStep(QStringLiteral("Opening the Acconova database"),
            [&] { source = &legacy.reopen(TxtTraStSchBat->text(), CmbServer->currentText()); });
    jobStep(QStringLiteral("Reading the Acconova accounts"), [&] { fillAccountGroups(AcconovaGrid, LegacyTransfer::accountGroups(*source)); });
    jobStep(QStringLiteral("Reading the accounts"),
            [&] { fillAccountGroups(TRXGrid, LegacyTransfer::accountGroups(session().catalogConn())); });
}

// Spans the full width of Frame2 from below the progress line to the bottom edge. With a top of
// 40, a height of 500 leaves 460; a height of 30 would give -10, which is raised to 0.
void SoftwareSetup::placeHiddenFrame()
{
    const int top = twipsToPixels(kHiddenFrameTopTwips, Frame2);
    FrameHide->setGeometry(0, top, Frame2->width(), qMax(0, Frame2->height() - top));
}

// The frame is placed first because eventFilter skips resizes while it is hidden, so its old
// geometry may be out of date.
void SoftwareSetup::showHiddenFrame()
{
    placeHiddenFrame();
    // Asked before the groups are hidden, since hiding the widget with the focus moves the focus
    // away. With no focus widget at all the answer is false, and a cursor elsewhere, say on the
    // Save button, stays where it is.
    const bool cursorUnder = m_jobs->isAncestorOf(QApplication::focusWidget());
    m_jobs->hide();
    FrameHide->show();
    FrameHide->raise();
    if (cursorUnder)
        CmdSchemeChg->setFocus(Qt::OtherFocusReason);
}

// Mirrors showHiddenFrame: the cursor's place is noted before anything is hidden, and the groups
// are shown before CmdYearClose gets the focus, because a hidden button cannot take it.
void SoftwareSetup::hideHiddenFrame()
{
    const bool cursorIn = FrameHide->isAncestorOf(QApplication::focusWidget());
    FrameHide->hide();
    m_jobs->show();
    if (cursorIn)
        CmdYearClose->setFocus(Qt::OtherFocusReason);
}

void SoftwareSetup::setTotal(qint64 rows)
{
    // Setting the text merely schedules a repaint for the event loop, which a running job may hold
    // up; repaint() draws the label at once. The other progress setters do the same.
    LblTotal->setText(QString::number(rows));
    LblTotal->repaint();
}

void SoftwareSetup::setPlace(const QString& phase)
{
    LblPlace->setText(phase);
    LblPlace->repaint();
}

void SoftwareSetup::setCurrent(qint64 row)
{
    // Draws on each call, so a job pays for one repaint with every row it reports.
    LblCurrent->setText(QString::number(row));
    LblCurrent->repaint();
}

void SoftwareSetup::clear()
{
    for (QLabel* l : {LblCurrent, LblTotal, LblPlace}) {
        l->clear();
        l->repaint();
    }
}

// Serves three watched objects. Returning true ends an event here; the resize of Frame2 goes on to
// the base class, as Frame2 still has to handle it.
bool SoftwareSetup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LblHO && event->type() == QEvent::MouseButtonDblClick) {
        showHiddenFrame();
        return true;
    }
    // Frame2 already has its new size when this event arrives, so placeHiddenFrame can measure it.
    if (watched == Frame2 && event->type() == QEvent::Resize && FrameHide->isVisible())
        placeHiddenFrame();
    if (watched == editor->CmbPS && event->type() == QEvent::KeyPress) {
        // A key typed in the printing list (not the arrows that choose in it, nor Tab) goes on to the
        // options tab.
        auto* k = static_cast<QKeyEvent*>(event);
        // Arrow keys carry no text and stay with the list. Tab does carry a text, the tab
        // character, so it is excluded by its key code; Return carries one too and therefore moves
        // on like a letter.
        if (!k->text().isEmpty() && k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) {
            // The page is brought up before the focus is set, because a widget on a page not
            // showing cannot take it yet. The typed character itself is used up and reaches
            // neither the list nor the check box.
            SSTApp->setCurrentIndex(2);
            editor->ChkAdVat->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarex
