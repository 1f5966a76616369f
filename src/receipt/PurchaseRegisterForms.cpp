/*
 * Runs the four purchase register screens from one form, whose kind decides the extra boxes, the
 * columns and the query behind the grid. The constructor builds the boxes, wires the keys and
 * fills the lists; a pointer such as CmbType stays null where the kind has no such box, so shared
 * code must test it or the kind first. ShowRegister turns the boxes into a RegisterSelection, has
 * fillRegister read the rows and hands them to AGrid wrapped in RegisterRows. Export takes the
 * grid as it is, with title lines built from the boxes as they stand at that moment.
 */
#include "receipt/PurchaseRegisterForms.h"
#include "frame/DateBox.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "frame/ReportGrid.h"
#include "catalog/Session.h"
#include "frame/Waiting.h"
#include "receipt/ReceiptLookups.h"

#include <QComboBox>
#include <QDateEdit>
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

// A register's rows as its grid reads them: a division's heading row white on brown, the lines
// taller for their two-line texts.
class RegisterRows : public ReportRows {
public:
    explicit RegisterRows(QList<RegisterRow> rows) : m_rows(std::move(rows)) {}
    int count() const override { return int(m_rows.size()); }
    QString cell(int row, int column) const override { return m_rows.at(row).cells.value(column); }
    bool isHeading(int row) const override { return m_rows.at(row).heading; }
    int heightTwips(int row) const override { return m_rows.at(row).heading ? 500 : kLineTwips; }
    int usualHeightTwips() const override { return kLineTwips; }

private:
    static constexpr int kLineTwips = 700;
    QList<RegisterRow> m_rows;
};

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Gives back the widget with its own type, so a box is made, named and stored in one expression.
template <typename T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// The layout is set before the body runs, because the caption and SetAGrid read it. The three
// calls at the end come last since they fill boxes and a grid that must exist by then.
PurchaseRegisterForm::PurchaseRegisterForm(RegisterKind kind, const QString& formName, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_layout(registerLayout(kind))
{
    setObjectName(formName);
    setWindowTitle(m_layout.caption);
    // Closing the window deletes the form with its child widgets, so a pointer kept elsewhere
    // dangles after Close.
    setAttribute(Qt::WA_DeleteOnClose);
    opensAsLargeAsMainArea(this);

    LblHead = named(new QLabel(m_layout.caption, this), "LblHead");
    QFont f = LblHead->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    LblHead->setFont(f);
    LblHead->setAlignment(Qt::AlignCenter);

    auto* sel = new QWidget(this);
    auto* g = new QGridLayout(sel);
    g->setContentsMargins(0, 0, 0, 0);
    dtpfrom = named(new QDateEdit(sel), "dtpfrom");
    dtpto = named(new QDateEdit(sel), "dtpto");
    setupPeriodBoxes(dtpfrom, dtpto);
    CmbFDiv = named(new QComboBox(sel), "CmbFDiv");
    CmbTDiv = named(new QComboBox(sel), "CmbTDiv");
    // col counts the cells used, so the optional boxes follow on without gaps: the common part
    // takes 0 to 7, a goods receipt's material type 8 and 9, and the stretch then goes to column
    // 10 and keeps the boxes at the left.
    int col = 0;
    g->addWidget(caption(QStringLiteral("From :"), sel), 0, col++);
    g->addWidget(dtpfrom, 0, col++);
    g->addWidget(caption(QStringLiteral("To :"), sel), 0, col++);
    g->addWidget(dtpto, 0, col++);
    g->addWidget(caption(QStringLiteral("Division :"), sel), 0, col++);
    g->addWidget(CmbFDiv, 0, col++);
    g->addWidget(caption(QStringLiteral("To :"), sel), 0, col++);
    g->addWidget(CmbTDiv, 0, col++);
    if (kind != RegisterKind::Partywise) {
        CmbType = named(new QComboBox(sel), "CmbType");
        g->addWidget(caption(QStringLiteral("Material Type :"), sel), 0, col++);
        g->addWidget(CmbType, 0, col++);
    }
    if (kind == RegisterKind::MaterialInward) {
        TxtFVou = named(new QLineEdit(sel), "TxtFVou");
        TxtTVou = named(new QLineEdit(sel), "TxtTVou");
        // Seven digits reach 9999999 at most, which the toInt in ShowRegister holds without
        // overflow.
        for (QLineEdit* b : {TxtFVou, TxtTVou}) {
            limitCharacters(b, 7);
            digitKeysOnly(b);
            b->setMaximumWidth(twipsToPixels(1100, this));
        }
        g->addWidget(caption(QStringLiteral("Vou. No. :"), sel), 0, col++);
        g->addWidget(TxtFVou, 0, col++);
        g->addWidget(caption(QStringLiteral("To :"), sel), 0, col++);
        g->addWidget(TxtTVou, 0, col++);
    }
    if (kind == RegisterKind::Partywise) {
        TxtPCode = named(new QLineEdit(sel), "TxtPCode");
        limitCharacters(TxtPCode, 7);
        TxtPCode->setMaximumWidth(twipsToPixels(1200, this));
        upperCaseKeys(TxtPCode);
        TxtName = named(new QLineEdit(sel), "TxtName");
        TxtName->setMinimumWidth(twipsToPixels(3500, this));
        upperCaseKeys(TxtName);
        g->addWidget(caption(QStringLiteral("A/c Code  :"), sel), 0, col++);
        g->addWidget(TxtPCode, 0, col++);
        g->addWidget(TxtName, 0, col++);
    }
    g->setColumnStretch(col, 1);

    CmdShow = named(new QPushButton(QStringLiteral("&Show"), this), "CmdShow");
    CmdExport = named(new QPushButton(QStringLiteral("&Export"), this), "CmdExport");
    CmdClose = named(new QPushButton(QStringLiteral("&Close"), this), "CmdClose");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CmdShow);
    buttons->addWidget(CmdExport);
    buttons->addWidget(CmdClose);

    AGrid = new ReportGrid(QStringLiteral("AGrid"), this, false);

    auto* v = new QVBoxLayout(this);
    v->addWidget(LblHead);
    v->addWidget(sel);
    v->addLayout(buttons);
    v->addWidget(AGrid, 1);

    connect(CmdShow, &QPushButton::clicked, this, &PurchaseRegisterForm::ShowRegister);
    connect(CmdExport, &QPushButton::clicked, this, [this] { exportGrid(); });
    connect(CmdClose, &QPushButton::clicked, this, &QWidget::close);

    FieldKeys* keys = FieldKeys::install(this);
    if (kind == RegisterKind::Partywise) {
        NGrid = partyLookup(this, twipsToPixels(1200, this), twipsToPixels(3500, this), twipsToPixels(2100, this));
        NGrid->setSource([this](bool byName) { return ReceiptLookups(session().catalogConn()).suppliers(byName); },
                         [this](const DbError& e) { Msg::error(e.message(), this); });
        NGrid->attach(TxtPCode, TxtName);
        NGrid->onChosen = [this](const QVariantMap& row) {
            NGrid->setTypeAheadEnabled(false); // the name written here does not reopen the list
            TxtPCode->setText(row.value(QStringLiteral("accode")).toString().trimmed());
            TxtName->setText(row.value(QStringLiteral("name")).toString().trimmed());
            NGrid->setTypeAheadEnabled(true);
            CmdShow->setFocus(Qt::OtherFocusReason);
        };
        NGrid->onEscape = [this] { CmdShow->setFocus(Qt::OtherFocusReason); };
        // Enter with a code stays; an empty code box moves on to the name.
        keys->onEnter(TxtPCode, [this] { return TxtPCode->text().trimmed().isEmpty(); });
        // The returned value decides whether Enter moves on: true with a name, false after the
        // message, which keeps the cursor in the box.
        keys->onEnter(TxtName, [this] {
            if (!TxtName->text().trimmed().isEmpty())
                return true;
            Msg::info(QStringLiteral("Name is not Blank...!"), this);
            return false;
        });
        TxtPCode->installEventFilter(this);
    }

    DefaultRegisterDates();
    SetAGrid();
    FillRegisterLists();
}

// Escape in the code box jumps to Show while no supplier list is open; with the list open the key
// is passed on. The event type is tested before the cast, which holds for key events only.
bool PurchaseRegisterForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TxtPCode && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && (!NGrid || !NGrid->isVisible())) {
        CmdShow->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PurchaseRegisterForm::DefaultRegisterDates()
{
    showReportPeriod(dtpfrom, dtpto);
}

// The blank first code lets a user empty a division box again. If the read fails, the boxes offer
// that blank alone and the screen still opens.
void PurchaseRegisterForm::FillRegisterLists()
{
    QStringList codes{QString()};
    try {
        for (const QVariantMap& r : session().catalogConn().rows(QStringLiteral("SELECT DivCD FROM MstDiv ORDER BY DivCD")))
            codes << r.value(QStringLiteral("divcd")).toString().trimmed();
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    codes.sort();
    for (QComboBox* b : {CmbFDiv, CmbTDiv}) {
        b->clear();
        b->addItems(codes);
        b->setCurrentIndex(-1);
    }
    if (CmbType) {
        CmbType->addItems({QStringLiteral("PM"), QStringLiteral("RM")});
        CmbType->setCurrentIndex(0);
    }
}

// Runs in the constructor, so the empty grid has its headings, and again before each fill. Columns
// of width 0 are passed on as well: dropping one would shift the cells, which are matched to
// columns by position.
void PurchaseRegisterForm::SetAGrid()
{
    // A text stands at the left in a column so made, else in the middle.
    QList<ReportGridColumn> columns;
    // A figure at the right, in its column's format.
    for (const RegisterColumn& c : m_layout.columns)
        columns.append({c.heading, {}, c.widthTwips, c.leftAligned, {}, c.decimals >= 0 ? Qt::AlignRight : Qt::AlignHCenter, c.decimals});
    AGrid->layoutColumns(columns);
    AGrid->setFrozenColumns(m_layout.frozenColumns, m_layout.frozenMore);
    AGrid->horizontalHeader()->setFixedHeight(twipsToPixels(500, this));
}

// Each refusal returns before the grid is touched, so the rows of the last fill stay on show.
void PurchaseRegisterForm::ShowRegister()
{
    if (!reportPeriodTaken(dtpfrom, dtpto))
        return;
    RegisterSelection s;
    if (m_kind == RegisterKind::MaterialInward) {
        // toInt gives 0 for an empty box, and 0 stands for no number given. With 12 in the first
        // box and nothing in the second, voucherRangeMessage refuses and the cursor goes to the
        // second, the one still to fill.
        s.fromVoucher = TxtFVou->text().trimmed().toInt();
        s.toVoucher = TxtTVou->text().trimmed().toInt();
        const QString refusal = voucherRangeMessage(s.fromVoucher, s.toVoucher);
        if (!refusal.isEmpty()) {
            Msg::info(refusal, this);
            (s.fromVoucher != 0 ? TxtTVou : TxtFVou)->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (m_kind == RegisterKind::Partywise) {
        // The code alone selects the supplier; a typed name does not count while the code box is
        // empty.
        s.supplier = TxtPCode->text().trimmed();
        if (s.supplier.isEmpty()) {
            Msg::info(QStringLiteral("Please select Purchaser Party"), this);
            TxtName->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // From 02 with an empty To becomes 02 to 02. When both are empty they stay so, and
    // registerDivisions reads the whole division table.
    QString from = CmbFDiv->currentText(), to = CmbTDiv->currentText();
    completeDivisionRange(from, to);
    // The code an empty box took stays in it.
    CmbFDiv->setCurrentIndex(CmbFDiv->findText(from));
    CmbTDiv->setCurrentIndex(CmbTDiv->findText(to));
    s.fromDivision = from;
    s.toDivision = to;
    s.from = dtpfrom->date();
    s.to = dtpto->date();
    if (CmbType)
        s.billType = CmbType->currentText();

    {
        // The inner block ends wait together with the fill, on the error return too. The callback
        // holds wait by reference, which works because fillRegister calls it only while it runs
        // itself.
        Waiting wait(this);
        SetAGrid();
        // The grid is hidden while rows are read and exchanged, so the error path and the normal
        // one must both show it again.
        AGrid->hide();
        try {
            AGrid->showRows(std::make_shared<RegisterRows>(
                fillRegister(session().catalogConn(), m_kind, s, [&wait] { wait.refresh(); })));
        } catch (const DbError& e) {
            AGrid->show();
            Msg::error(e.message(), this);
            return;
        }
        AGrid->show();
    }
}

GridExportRequest PurchaseRegisterForm::exportRequest() const
{
    GridExportRequest r;
    r.kind = m_layout.exportKind;
    QString stamp;
    try {
        // The run time is the server's; when it cannot be read the workstation's clock stands in,
        // so a database error does not stop the export here.
        stamp = formatClock(session().serverNow());
    } catch (const DbError&) {
        stamp = formatClock(QDateTime::currentDateTime());
    }
    const QString period = QStringLiteral("From Dt. : ") + formatDate(dtpfrom->date()) + QStringLiteral(" To Dt. : ") +
                           formatDate(dtpto->date());
    // CmbType needs no test here because both of these kinds have the box. Their titles name the
    // material type, those of the other two registers the division range.
    if (m_kind == RegisterKind::GoodsReceipt || m_kind == RegisterKind::GoodsReturn) {
        r.titleSuffix = CmbType->currentText();
        r.subtitle1 = QStringLiteral("Run On Dt. : ") + stamp;
    } else {
        r.subtitle1 = QStringLiteral("Division : ") + registerDivisionText(CmbFDiv->currentText(), CmbTDiv->currentText()) +
                      QStringLiteral(" Run On Dt. : ") + stamp;
    }
    r.subtitle2 = period;
    r.fitColumns = true;
    return r;
}

QString PurchaseRegisterForm::exportGrid()
{
    return ExportGridToExcel(AGrid, exportRequest(), this);
}

// The four classes add nothing but a kind and a form name. PlntPurchaseReg is the material inward
// register, which its name does not tell.
GoodsReceiptReg::GoodsReceiptReg(QWidget* parent)
    : PurchaseRegisterForm(RegisterKind::GoodsReceipt, QStringLiteral("GoodsReceiptReg"), parent) {}
GoodsReturnReg::GoodsReturnReg(QWidget* parent)
    : PurchaseRegisterForm(RegisterKind::GoodsReturn, QStringLiteral("GoodsReturnReg"), parent) {}
PlntPurchaseReg::PlntPurchaseReg(QWidget* parent)
    : PurchaseRegisterForm(RegisterKind::MaterialInward, QStringLiteral("PlntPurchaseReg"), parent) {}
PlntPartyPurchaseReg::PlntPartyPurchaseReg(QWidget* parent)
    : PurchaseRegisterForm(RegisterKind::Partywise, QStringLiteral("PlntPartyPurchaseReg"), parent) {}

} // namespace tarex
