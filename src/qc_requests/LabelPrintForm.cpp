/*
 * Builds and runs the screen on which a pending label request is picked from a list, checked and
 * printed, with family differences left to derived classes through sheet() and requestShown().
 * showPendingList() reads the division's requests into m_rows and mirrors them in the grid.
 * Activating a line goes through loadRow() to showRequest(), which copies the record into m_chosen
 * and fills the fields. print() works from m_chosen, the typed count, the print date and the
 * reprint reason: it validates them, has a printer chosen, records the run and then shows the
 * sheet. clearText() drops the choice, and newEntry() adds a fresh list to that. finishSetUp()
 * must run once the derived constructor has added its fields, because only then are keys,
 * divisions and starting values put in place.
 */
#include "qc_requests/LabelPrintForm.h"
#include "frame/DateBox.h"
#include "catalog/LoginYear.h"
#include "frame/DocumentForm.h" // LineGrid
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptStore.h" // financialYear

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarex {

namespace {

// One viewer shared by all forms, created on first use. The reference lets setSheetViewer()
// replace the same object that print() tests; while it is empty, print() opens the preview.
LabelPrintForm::SheetViewer& sheetViewer()
{
    static LabelPrintForm::SheetViewer v;
    return v;
}

// The parent owns the widget, so nothing here deletes it. The object name lets the widget be found
// by name, for instance with findChild().
template <class W>
W* named(const char* name, QWidget* parent)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QLineEdit* shownBox(const char* name, QWidget* parent)
{
    auto* b = named<QLineEdit>(name, parent);
    b->setReadOnly(true);
    b->setFocusPolicy(Qt::ClickFocus); // shown, not typed: Enter and Tab pass it by
    return b;
}

// A QDateEdit always holds some date and cannot be blank, which is why clearText() and
// showRequest() fall back to today. A shown-only box loses its popup, arrows and place in the Tab
// order, but its text can still be clicked and copied.
QDateEdit* dateBox(const char* name, QWidget* parent, bool shownOnly)
{
    auto* d = named<QDateEdit>(name, parent);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(!shownOnly);
    if (shownOnly) {
        d->setReadOnly(true);
        d->setButtonSymbols(QAbstractSpinBox::NoButtons);
        d->setFocusPolicy(Qt::ClickFocus);
    }
    return d;
}

// An invalid date becomes an empty cell.
QString shownDate(const QDate& d) { return d.isValid() ? formatDate(d) : QString(); }
// The division code or bill type written down a narrow label: "P", a line break, "H".
QString vertical(const QString& two) { return two.left(1) + QLatin1Char('\n') + two.right(1); }
// List widths are given in twips; a pixel is 15 twips.
int px(int twips) { return twips / 15; }

} // namespace

// Applies to every form of the program, open ones included. Passing an empty function brings the
// preview back.
void LabelPrintForm::setSheetViewer(SheetViewer viewer) { sheetViewer() = std::move(viewer); }

// Only creates, places and connects the widgets; no database is read here. That waits for
// finishSetUp(), so a derived constructor can still add its own fields in between.
LabelPrintForm::LabelPrintForm(LabelFamily family, const Texts& texts, QWidget* parent)
    : QWidget(parent), m_family(family), m_texts(texts)
{
    setWindowTitle(texts.heading);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);

    LblHead = named<QLabel>("LblHead", this);
    LblHead->setText(texts.heading);
    QFont big = LblHead->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    LblHead->setFont(big);
    LblDivCD = named<QLabel>("LblDivCD", this);
    CmbDivCD = named<QComboBox>("CmbDivCD", this);
    CmbType = named<QComboBox>("CmbType", this);
    // The user cannot change these two, but they carry state: division() reads CmbDivCD and
    // showLetters() reads both. Only code moves them.
    for (QComboBox* c : {CmbDivCD, CmbType}) {
        c->setEnabled(false);
        c->setFocusPolicy(Qt::NoFocus);
    }
    auto* top = new QHBoxLayout;
    top->addWidget(LblHead, 1);
    top->addWidget(LblDivCD);
    top->addWidget(CmbDivCD);
    top->addWidget(CmbType);
    outer->addLayout(top);

    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    // The narrow letters at the left edge: division and bill type, one letter above the other.
    LblD = named<QLabel>("LblD", this);
    LblR = named<QLabel>("LblR", this);
    auto* letters = new QVBoxLayout;
    for (QLabel* l : {LblD, LblR}) {
        l->setFont(big);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedWidth(24);
        letters->addWidget(l);
    }
    letters->addStretch(1);
    body->addLayout(letters);
    // The quarantine form hides the two letters; they still exist, so showLetters() can set them
    // without asking for the family.
    const bool letterLabels = family != LabelFamily::Quarantine;
    LblD->setVisible(letterLabels);
    LblR->setVisible(letterLabels);

    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("PicFields"));
    left->setFixedWidth(440);
    m_fields = new QGridLayout(left);
    m_fields->setContentsMargins(0, 0, 0, 0);
    m_fields->setVerticalSpacing(3);
    body->addWidget(left);

    DtpPrnDt = dateBox("DtpPrnDt", left, false);
    LblReqNo = named<QLabel>("LblReqNo", left);
    DtpReqDt = dateBox("DtpReqDt", left, true);
    LblSRNNo = named<QLabel>("LblSRNNo", left);
    DtpSRNDt = dateBox("DtpSRNDt", left, true);
    LblRefNo = named<QLabel>("LblRefNo", left);
    DtpRefDt = dateBox("DtpRefDt", left, true);
    TxtPCode = shownBox("TxtPCode", left);
    TxtName = shownBox("TxtName", left);
    TxtICode = shownBox("TxtICode", left);
    TxtIName = shownBox("TxtIName", left);
    TxtBatch = shownBox("TxtBatch", left);
    CmbMfg = named<QComboBox>("CmbMfg", left);
    CmbParty = named<QComboBox>("CmbParty", left);
    for (QComboBox* c : {CmbMfg, CmbParty}) {
        c->setEnabled(false);
        c->setFocusPolicy(Qt::NoFocus);
    }
    LblMfg = named<QLabel>("LblMfg", left);
    LblExp = named<QLabel>("LblExp", left);
    TxtQty = shownBox("TxtQty", left);
    TxtPack = shownBox("TxtPack", left);
    TxtCPPrnDes = shownBox("TxtCPPrnDes", left);
    TxtLblReq = shownBox("TxtLblReq", left);
    TxtLblPrinted = shownBox("TxtLblPrinted", left);
    // Together with CmdSave and TxtRePrint this is what the user works with after choosing a
    // request. Digits only, but it can be left empty, which print() turns into a count of 0.
    TxtLblPrn = named<QLineEdit>("TxtLblPrn", left);
    limitCharacters(TxtLblPrn, kLabelCountLength);
    digitKeysOnly(TxtLblPrn);
    TxtRemark = named<QPlainTextEdit>("TxtRemark", left);
    TxtRemark->setReadOnly(true);
    TxtRemark->setFocusPolicy(Qt::ClickFocus);
    TxtRemark->setFixedHeight(96);
    TxtRePrint = named<QLineEdit>("TxtRePrint", left);
    limitCharacters(TxtRePrint, kReprintReasonLength);

    int row = 0;
    // Captures row by reference, so a caption lands on the current row; the row++ in the statement
    // that places the field beside it then moves on. The caption therefore has to come first.
    const auto caption = [&](const QString& text, int column = 0) {
        m_fields->addWidget(new QLabel(text, left), row, column);
    };
    // Returns a layout that has no parent yet. Callers may append a third widget, and adding it to
    // m_fields hands over ownership.
    const auto pair = [&](QWidget* a, QWidget* b, int stretchA = 1, int stretchB = 1) {
        auto* h = new QHBoxLayout;
        h->addWidget(a, stretchA);
        h->addWidget(b, stretchB);
        return h;
    };
    caption(QStringLiteral("Dt. of Printing :"));
    m_fields->addWidget(DtpPrnDt, row++, 1);
    caption(QStringLiteral("T.R. No. :"));
    auto* reqRow = pair(LblReqNo, new QLabel(QStringLiteral("Dt. of T.R. :"), left));
    reqRow->addWidget(DtpReqDt, 1);
    m_fields->addLayout(reqRow, row++, 1);
    caption(QStringLiteral("Invoice No. :"));
    auto* srnRow = pair(LblSRNNo, new QLabel(QStringLiteral("Date :"), left));
    srnRow->addWidget(DtpSRNDt, 1);
    m_fields->addLayout(srnRow, row++, 1);
    caption(QStringLiteral("Reference Bill No. :"));
    auto* refRow = pair(LblRefNo, new QLabel(QStringLiteral("Date :"), left));
    refRow->addWidget(DtpRefDt, 1);
    m_fields->addLayout(refRow, row++, 1);
    caption(QStringLiteral("Supplied by :"));
    m_fields->addLayout(pair(TxtPCode, TxtName, 1, 3), row++, 1);
    caption(QStringLiteral("Name of Materail :"));
    m_fields->addLayout(pair(TxtICode, TxtIName, 1, 3), row++, 1);
    caption(QStringLiteral("Batch No./Lot No. :"));
    m_fields->addWidget(TxtBatch, row++, 1);
    caption(QStringLiteral("Mfg. by :"));
    m_fields->addWidget(CmbMfg, row++, 1);
    caption(QStringLiteral("Third Party Name :"));
    m_fields->addWidget(CmbParty, row++, 1);
    caption(QStringLiteral("Mfg. Date :"));
    auto* months = pair(LblMfg, new QLabel(QStringLiteral("Exp. Date :"), left));
    months->addWidget(LblExp, 1);
    m_fields->addLayout(months, row++, 1);
    caption(QStringLiteral("Qty. Purchased :"));
    auto* qty = pair(TxtQty, TxtPack);
    qty->addWidget(TxtCPPrnDes, 2);
    m_fields->addLayout(qty, row++, 1);
    caption(QStringLiteral("No of Lables Require :"));
    m_fields->addWidget(TxtLblReq, row++, 1);
    caption(QStringLiteral("Already Printed :"));
    m_fields->addWidget(TxtLblPrinted, row++, 1);
    caption(QStringLiteral("To be Print :"));
    m_fields->addWidget(TxtLblPrn, row++, 1);
    caption(QStringLiteral("Remark :"));
    m_fields->addWidget(TxtRemark, row++, 1);
    caption(QStringLiteral("Reason for Reprint :"));
    m_fields->addWidget(TxtRePrint, row++, 1);
    // row is 16 here, so the stretch sits on row 26 and rows 16 to 25 stay free for a derived
    // form. The stretched row takes the spare height and keeps the fields together at the top.
    m_fields->setRowStretch(row + 10, 1); // a family's own fields go between

    auto* right = new QVBoxLayout;
    body->addLayout(right, 1);
    LblDisplay = named<QLabel>("LblDisplay", this);
    LblDisplay->setFont(big);
    right->addWidget(LblDisplay);
    OGrid = new LineGrid(QStringLiteral("OGrid"), this);
    // The lines of these two families are 500 / 15 = 33 pixels high; quarantine keeps the grid's
    // default.
    if (family != LabelFamily::Quarantine)
        OGrid->verticalHeader()->setDefaultSectionSize(px(500));
    right->addWidget(OGrid, 1);
    // The request's pack conversion, outer pack and rates, shown under the list; no print reads them.
    TxtIUnit = shownBox("TxtIUnit", this);
    TxtOPack = shownBox("TxtOPack", this);
    TxtOUnit = shownBox("TxtOUnit", this);
    TxtGRRate = shownBox("TxtGRRate", this);
    TxtRate = shownBox("TxtRate", this);
    auto* under = new QHBoxLayout;
    under->addWidget(new QLabel(QStringLiteral("Conversion :"), this));
    under->addWidget(TxtIUnit);
    under->addWidget(new QLabel(QStringLiteral("Outer pack :"), this));
    under->addWidget(TxtOPack);
    under->addWidget(TxtOUnit);
    under->addWidget(new QLabel(QStringLiteral("Rate :"), this));
    under->addWidget(TxtGRRate);
    under->addWidget(new QLabel(QStringLiteral("Landed rate :"), this));
    under->addWidget(TxtRate);
    right->addLayout(under);

    auto* buttons = new QHBoxLayout;
    // Without auto-default, Enter in another field does not press one of these buttons when the
    // form stands in a dialog. The stretches before and after the row centre it.
    const auto button = [&](const char* name, const QString& text) {
        auto* b = named<QPushButton>(name, this);
        b->setText(text);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    buttons->addStretch(1);
    CmdNew = button("CmdNew", QStringLiteral("&New"));
    CmdModify = button("CmdModify", QStringLiteral("&Modify"));
    CmdSave = button("CmdSave", QStringLiteral("&Print"));
    CmdList = button("CmdList", QStringLiteral("&Refresh List"));
    CmdClose = button("CmdClose", QStringLiteral("&Close"));
    buttons->addStretch(1);
    outer->addLayout(buttons);

    connect(CmdNew, &QPushButton::clicked, this, [this] { newEntry(); });
    connect(CmdModify, &QPushButton::clicked, this, [this] { modify(); });
    connect(CmdSave, &QPushButton::clicked, this, [this] { print(); });
    connect(CmdList, &QPushButton::clicked, this, [this] { showPendingList(); });
    connect(CmdClose, &QPushButton::clicked, this, [this] { close(); });
    // The grid row serves directly as index into m_rows, so lines must be added in the order of
    // the records and must not be sorted in the grid alone.
    connect(OGrid, &LineGrid::lineActivated, this, [this](int r) { loadRow(r); });
    // editingFinished comes on Enter and when the box loses focus, so a date reached by mouse or
    // Tab is checked too.
    connect(DtpPrnDt, &QDateEdit::editingFinished, this, [this] { checkPrintDate(); });
    // Covers the changes made by clearText() and showRequest(). CmbDivCD has no such connection,
    // so setDivision() calls showLetters() itself.
    connect(CmbType, &QComboBox::currentTextChanged, this, [this] { showLetters(); });

    setTabOrder(OGrid, DtpPrnDt);
    setTabOrder(DtpPrnDt, TxtLblPrn);
    setTabOrder(TxtLblPrn, TxtRePrint);
    setTabOrder(TxtRePrint, CmdSave);
    resize(1260, 720);
}

void LabelPrintForm::finishSetUp()
{
    FieldKeys* keys = FieldKeys::install(this);
    // Enter moves on only from a date inside the financial year; otherwise checkPrintDate() has
    // already put the focus back on the date.
    keys->onEnter(DtpPrnDt, [this] {
        if (checkPrintDate())
            TxtLblPrn->setFocus(Qt::OtherFocusReason);
        return false;
    });
    // The reason box is a stop only while it is open, that is after modify() or after print() was
    // refused for want of a reason.
    keys->onEnter(TxtLblPrn, [this] {
        if (!TxtRePrint->isReadOnly())
            TxtRePrint->setFocus(Qt::OtherFocusReason);
        else
            CmdSave->setFocus(Qt::OtherFocusReason);
        return false;
    });
    keys->onEnter(TxtRePrint, [this] {
        CmdSave->setFocus(Qt::OtherFocusReason);
        return false;
    });
    try {
        CmbDivCD->clear();
        const auto divisions = session().catalogConn().rows(QStringLiteral("SELECT DivCD FROM MstDiv ORDER BY DivCD"));
        // Codes are trimmed because they are compared exactly with the first two characters of the
        // chooser's line; trailing blanks from the database would make findText() miss them.
        for (int i = 0; i < divisions.size(); ++i)
            CmbDivCD->addItem(variantText(divisions[i].value(QStringLiteral("divcd"))).trimmed(), i);
        if (CmbDivCD->count() > 0)
            CmbDivCD->setCurrentIndex(0);
    } catch (const DbError& e) {
        // The form stays usable after a failed read, since setDivision() adds a code that the list
        // lacks.
        Msg::error(e.message(), this);
    }
    clearText();
    layOutList();
}

// Builds a store for the current session on each call; the form keeps none between calls.
LabelLogStore LabelPrintForm::store() const { return LabelLogStore::forSession(m_family); }

QDate LabelPrintForm::serverDate() const { return session().serverNow().date(); }

QString LabelPrintForm::division() const { return CmbDivCD->currentText(); }

// Returns true without a question when the division stays the same or no request is chosen.
// Answering No keeps the entry and refuses the change; answering Yes empties the form here, before
// setDivision() is called.
bool LabelPrintForm::acceptsDivision(const QString& line, const QString&)
{
    if (line.left(2) == division() || !m_chosen)
        return true;
    if (!Msg::ask(leaveEntryQuestion(line), this))
        return false;
    clearText();
    return true;
}

// For "PH-PHARMA" the code is the first two characters, "PH", and the window title takes what
// follows the dash, "PHARMA".
void LabelPrintForm::setDivision(const QString& line, const QString&)
{
    const QString code = line.left(2);
    // Clears while division() still gives the old code; after the combo has moved, the comparison
    // could no longer see a change. It has nothing to do if acceptsDivision() already emptied the
    // form.
    if (m_chosen && code != division())
        clearText();
    LblDivCD->setText(line);
    // A code missing from the combo is appended, because division() reads the combo's text and the
    // list query depends on it.
    int at = CmbDivCD->findText(code);
    if (at < 0) {
        CmbDivCD->addItem(code, CmbDivCD->count());
        at = CmbDivCD->count() - 1;
    }
    CmbDivCD->setCurrentIndex(at);
    setWindowTitle(m_texts.caption + line.mid(3));
    showLetters();
    showPendingList();
}

// Must run after either combo changes, as both letters are derived from their current text.
void LabelPrintForm::showLetters()
{
    LblD->setText(vertical(division()));
    LblR->setText(vertical(CmbType->currentText()));
}

// Resets the fields and the headings but leaves m_rows alone; newEntry() and setDivision() follow
// with showPendingList() to bring records and grid back in step.
void LabelPrintForm::clearText()
{
    m_chosen.reset();
    const QDate today = serverDate();
    for (QLineEdit* b : {TxtPCode, TxtName, TxtICode, TxtIName, TxtPack, TxtBatch, TxtCPPrnDes, TxtRePrint, TxtIUnit,
                         TxtOPack, TxtOUnit, TxtGRRate, TxtRate})
        b->clear();
    TxtRemark->clear();
    for (QLabel* l : {LblReqNo, LblSRNNo, LblRefNo, LblMfg, LblExp})
        l->clear();
    // The tag holds the request's year code, set in showRequest(); an invalid QVariant removes it,
    // so it never outlives the number shown beside it.
    LblReqNo->setProperty("tag", QVariant());
    for (QDateEdit* d : {DtpPrnDt, DtpSRNDt, DtpRefDt, DtpReqDt})
        d->setDate(today);
    TxtQty->setText(QStringLiteral("0.000"));
    // modify() compares the printed count with exactly "0" to tell a first print from a reprint,
    // so this text matters beyond its looks.
    for (QLineEdit* b : {TxtLblReq, TxtLblPrn, TxtLblPrinted})
        b->setText(QStringLiteral("0"));
    TxtRePrint->setReadOnly(true);
    CmdModify->setEnabled(false);
    CmdSave->setEnabled(true);
    layOutList();
    // Refilling puts the type back on RM after a request that was PM, and the signal redraws the
    // letters.
    CmbType->clear();
    CmbType->addItem(QStringLiteral("RM"), 0);
    CmbType->addItem(QStringLiteral("PM"), 1);
    CmbType->setCurrentIndex(0);
    // Both lists are read again on every reset, so names added meanwhile appear. A failure is
    // reported and the remaining reset still completes.
    try {
        Db& db = session().catalogConn();
        fillList(CmbMfg, db, QStringLiteral("mfgnm"), QStringLiteral("mfgcd"), QStringLiteral("mstorgmfg"));
        fillList(CmbParty, db, QStringLiteral("partynm"), QStringLiteral("partycd"), QStringLiteral("mstthirdparty"));
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    showLetters();
}

QDateEdit* LabelPrintForm::shownDateBox(const char* name, QWidget* parent) { return dateBox(name, parent, true); }

// Headings and widths must match, in number and order, the cells that showPendingList() builds: 13
// columns for approved/rejected, 19 for the other two. A column added here needs its cell there
// under the same family condition.
void LabelPrintForm::layOutList()
{
    const bool ar = m_family == LabelFamily::ApprovedRejected;
    const bool ut = m_family == LabelFamily::UnderTest;
    const QString count = ar ? QStringLiteral("AR_Lbl") : ut ? QStringLiteral("UT_Lbl") : QStringLiteral("Qua_Lbl");
    QStringList heads{QStringLiteral("Sr.")};
    QList<int> widths{300};
    if (ar) {
        // The column without a heading shows the bill type; in the other families the bill type
        // comes right after the serial number.
        heads << QStringLiteral("A.R.No.") << QStringLiteral("A.R.Dt.") << QStringLiteral("Re-Test Dt.") << QString();
        widths << 1000 << 800 << 800 << 400;
    } else {
        heads << (ut ? QStringLiteral("Type") : QString()) << (ut ? QStringLiteral("Req.No.") : QStringLiteral("T.R.No."))
              << (ut ? QStringLiteral("Req.Dt.") : QStringLiteral("T.R.Dt.")) << QStringLiteral("SRN.No.")
              << QStringLiteral("SRN.Dt.") << QStringLiteral("Ref.No.") << QStringLiteral("Ref.Dt.");
        widths << 400 << 600 << 800 << 600 << 800 << 1000 << 800;
    }
    heads << QStringLiteral("Name of Material");
    widths << 4000;
    if (!ar) {
        heads << QStringLiteral("Manufactured by");
        widths << 1500;
    }
    heads << QStringLiteral("Batch") << QStringLiteral("Mfg.") << QStringLiteral("Exp.") << QStringLiteral("Rec.Qty");
    widths << 1500 << 650 << 650 << 1000;
    if (!ar) {
        heads << QString();
        widths << 1500; // the remark (the packing)
    }
    heads << count << QStringLiteral("Print_Lbl") << QStringLiteral("Print_Dt");
    widths << 800 << 800 << 1050;
    if (!ar) {
        heads << QStringLiteral("Third Party Name");
        widths << 1500;
    }
    // Rounding happens per column, so 4000 twips become 266 pixels. showPendingList() treats these
    // widths as minimums.
    QList<int> pixels;
    for (int w : widths)
        pixels << px(w);
    OGrid->setColumns(heads, pixels);
}

// Reloads records and grid together. A chosen request stays chosen, because m_chosen is a copy and
// not a reference into m_rows.
void LabelPrintForm::showPendingList()
{
    layOutList();
    // Emptied before the early return, so without a division loadRow() finds no record to show.
    m_rows.clear();
    LblDisplay->setText(m_texts.listTitle);
    const QString div = division();
    if (div.isEmpty())
        return;
    QDate today; // what a request never printed shows
    // If the query fails, m_rows stays empty and only the headings remain. If reading the date
    // fails after it, the rows are still listed and a request never printed shows an empty print
    // date.
    try {
        m_rows = store().pending(div);
        today = serverDate();
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    const bool ar = m_family == LabelFamily::ApprovedRejected;
    int sr = 0;
    for (const LabelRequest& r : m_rows) {
        const RequestLine& q = r.request;
        // The cells follow the column order of layOutList(); the serial number starts at 1 while
        // the index into m_rows starts at 0.
        QStringList cells{QString::number(++sr)};
        if (ar)
            cells << (q.hasArNo() ? q.arNo : QString()) << shownDate(q.arDate) << shownDate(r.retestDate) << q.billType;
        else
            cells << q.billType << QString::number(q.requestNo) << shownDate(q.requestDate) << QString::number(q.srnNo)
                  << shownDate(q.srnDate) << q.refNo << shownDate(q.refDate);
        cells << q.itemName;
        if (!ar)
            cells << q.mfgName;
        cells << q.batch << q.mfg << q.exp << fixedTrimmed(q.qty, 1, 3);
        if (!ar)
            cells << q.remark;
        // A request never printed in the family shows the server's date.
        cells << QString::number(q.labels) << QString::number(r.printed)
              << shownDate(r.printDate.isValid() ? r.printDate : today);
        if (!ar)
            cells << q.partyName;
        OGrid->addLine(cells);
    }
    // A column narrower than what it shows (dates, numbers in the user's font) widens to fit it.
    for (int c = 0; c < OGrid->columnCount(); ++c)
        if (!OGrid->isColumnHidden(c)) {
            // resizeColumnToContents() may also narrow a column, so the laid-out width is kept as
            // the floor: with 43 pixels laid out, contents of 60 give 60 and contents of 30 give
            // 43.
            const int least = OGrid->columnWidth(c);
            OGrid->resizeColumnToContents(c);
            OGrid->setColumnWidth(c, qMax(least, OGrid->columnWidth(c)));
        }
}

// Refuses an index outside the list and leaves the current entry untouched.
bool LabelPrintForm::loadRow(int index)
{
    if (index < 0 || index >= m_rows.size())
        return false;
    showRequest(m_rows[index]);
    return true;
}

// Fills the screen from one record. The enabled buttons depend on whether it was printed before: a
// first print can start at once, a reprint has to pass through modify().
void LabelPrintForm::showRequest(const LabelRequest& r)
{
    // A copy, so a later refresh of the list cannot change or invalidate what print() works with.
    m_chosen = r;
    const RequestLine& q = r.request;
    const QDate today = serverDate();
    if (r.printedBefore()) {
        // A reprint starts from the date of the recorded print, not from today.
        if (r.printDate.isValid())
            DtpPrnDt->setDate(r.printDate);
        CmdModify->setEnabled(true);
        CmdSave->setEnabled(false);
    } else {
        CmdModify->setEnabled(false);
        CmdSave->setEnabled(true);
    }
    // The remark box shows the request's print log; the request's own remark goes to TxtCPPrnDes
    // below.
    TxtRemark->setPlainText(r.log);
    LblReqNo->setText(QString::number(q.requestNo));
    LblReqNo->setProperty("tag", q.yearCode);
    // setDate() ignores an invalid date, which would leave the previous request's date standing;
    // today is put in instead. The same holds for the two dates below.
    DtpReqDt->setDate(q.requestDate.isValid() ? q.requestDate : today);
    LblSRNNo->setText(QString::number(q.srnNo));
    DtpSRNDt->setDate(q.srnDate.isValid() ? q.srnDate : today);
    LblRefNo->setText(q.refNo.trimmed());
    DtpRefDt->setDate(q.refDate.isValid() ? q.refDate : today);
    TxtPCode->setText(q.supplier);
    TxtName->setText(q.supplierName);
    TxtICode->setText(q.itemCode);
    TxtIName->setText(q.itemName);
    TxtBatch->setText(q.batch);
    selectByItemData(CmbMfg, q.mfgCode);
    selectByItemData(CmbParty, q.partyCode);
    LblMfg->setText(q.mfg);
    LblExp->setText(q.exp);
    TxtQty->setText(fixedTrimmed(q.qty, 1, 3));
    TxtPack->setText(q.pack);
    TxtCPPrnDes->setText(q.remark);
    TxtLblReq->setText(QString::number(q.labels));
    TxtLblPrinted->setText(QString::number(r.printed));
    // Proposes the full number required, not the rest: with 10 required and 4 printed it still
    // shows 10.
    TxtLblPrn->setText(QString::number(q.labels));
    TxtIUnit->setText(fixedTrimmed(r.innerUnit, 1, 3));
    TxtOPack->setText(r.outerPack);
    TxtOUnit->setText(fixedTrimmed(r.outerUnit, 1, 3));
    TxtGRRate->setText(fixedTrimmed(q.invoiceRate, 1, 3));
    TxtRate->setText(fixedTrimmed(q.landedRate, 1, 3));
    // findText() gives -1 for a type that is neither RM nor PM, and the combo then keeps its
    // entry.
    const int bill = CmbType->findText(q.billType);
    if (bill >= 0)
        CmbType->setCurrentIndex(bill);
    TxtRePrint->clear();
    TxtRePrint->setReadOnly(true);
    // Called after the common fields are set, so a derived form can rely on them or overwrite
    // them.
    requestShown(r);
    TxtLblPrn->setFocus(Qt::OtherFocusReason);
}

// Unlocks a reprint: Print becomes available again, and the reason box opens if labels were
// printed. It records nothing itself.
void LabelPrintForm::modify()
{
    if (TxtLblPrinted->text().trimmed() != QStringLiteral("0"))
        TxtRePrint->setReadOnly(false);
    CmdModify->setEnabled(false);
    CmdSave->setEnabled(true);
    TxtLblPrn->setFocus(Qt::OtherFocusReason);
}

// The first and last day of the session's financial year both count as inside. On a date outside,
// the user is told, the box gets an earlier date back and takes the focus. Called when editing
// ends, on Enter and again by print(), since the button is a separate way in.
bool LabelPrintForm::checkPrintDate()
{
    const auto [first, last] = financialYear(session().yearCode.toInt());
    const QDate d = DtpPrnDt->date();
    if (d >= first && d <= last)
        return true;
    Msg::info(outsideYearMessage(first, last), this);
    restoreEarlierDate(DtpPrnDt);
    DtpPrnDt->setFocus(Qt::OtherFocusReason);
    return false;
}

// Runs its steps in a fixed order: request chosen, date, count and reason, printer, recording,
// showing. Each early return before the recording leaves the entry on screen to be corrected.
bool LabelPrintForm::print()
{
    if (!m_chosen || TxtPCode->text().trimmed().isEmpty()) {
        Msg::info(kNoRequestChosenMessage, this);
        TxtPCode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!checkPrintDate())
        return false;
    // Both the number and the text go into the run, because toInt() gives 0 for an empty box as
    // well as for a typed 0; the text keeps the two apart.
    const QString typed = TxtLblPrn->text().trimmed();
    const LabelRun run{typed.toInt(), typed, TxtRePrint->text()};
    LabelLogStore s = store();
    // An empty answer means the run is accepted; otherwise the text is the message to show.
    if (const QString why = s.check(*m_chosen, run); !why.isEmpty()) {
        Msg::info(why, this);
        // The refusal is recognised by its message text, so the store must return this very
        // constant. Only then is the reason box opened; other refusals lead to the count.
        if (why == kReprintReasonMessage) {
            TxtRePrint->setReadOnly(false);
            TxtRePrint->setFocus(Qt::OtherFocusReason);
        } else {
            TxtLblPrn->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    // The printer is chosen in the print dialog and every refusal of the print on it (no printer, a
    // PDF file that cannot be written, fields the printer cannot reach) is decided before the run is
    // recorded: a refused print records nothing, and the screen keeps what was typed.
    const LabelSheet printed = sheet(*m_chosen, run.count, DtpPrnDt->date());
    // One layout serves both the choice of the printer and the preview, so what was decided on is
    // what gets printed.
    const ReportDocument layout = printed.layout();
    // The callbacks hold this pointer instead of the form itself; it turns null if the form is
    // destroyed while a dialog or the preview is still open.
    QPointer<QWidget> owner(this);
    const auto ask = [owner](const QString& question) { return Msg::ask(question, owner, Msg::Icon::Warning); };
    ChosenPrint chosen;
    try {
        chosen = choosePrint(layout, this, ask);
    } catch (const DbError& e) {
        Msg::error(e.message() + QLatin1Char('\n') + kLabelsNotRecordedMessage, this);
        return false;
    }
    // No printer means the print was given up or refused; the run has not been recorded yet, so
    // the entry simply stays.
    if (!chosen.printer) {
        Msg::info(QStringLiteral("Nothing was printed.\n") + kLabelsNotRecordedMessage, this);
        return false;
    }
    // From here on the run counts as printed in the log. A refusal by the store empties the form
    // and reloads the list, while a database error keeps the entry so that Print can be pressed
    // again.
    try {
        s.print(*m_chosen, run);
    } catch (const LabelRefused& e) {
        Msg::info(e.message(), this);
        newEntry();
        return false;
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
        return false;
    }
    // A set viewer replaces only the preview; the checks, the choice of printer and the recording
    // have already taken place.
    if (sheetViewer()) {
        sheetViewer()(*this, printed);
    } else {
        // The preview prints on the printer chosen, without asking again.
        showPreview(layout, this, m_texts.sheetName, chosen, [owner](const QString& failure) { Msg::error(failure, owner); },
                    ask);
    }
    // Also reloads the list, so the request's printed count and date reflect the run just
    // recorded.
    newEntry();
    return true;
}

// Clearing comes before the reload because clearText() lays the grid out anew, which would not
// leave the freshly loaded lines in place.
void LabelPrintForm::newEntry()
{
    clearText();
    OGrid->setFocus(Qt::OtherFocusReason);
    showPendingList();
}

// Asks on every close, whether or not a request is chosen. CmdClose and the window's own close
// button both arrive here, and ignoring the event keeps the form open.
void LabelPrintForm::closeEvent(QCloseEvent* event)
{
    if (Msg::ask(QStringLiteral("Are You Sure, Entry is Loaded..."), this))
        event->accept();
    else
        event->ignore();
}

} // namespace tarex
