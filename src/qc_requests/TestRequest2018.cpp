/*
 * Runs the entry form that turns a pending receipt line into a test request (mode T) and shows
 * requests already decided (mode A). The list rows live in m_rows; picking or finding one passes
 * through showLine, which keeps it in m_shown and fills the fields. Saving goes through
 * checkDocument, which builds the request from m_shown and the typed fields and leaves it in
 * m_request, and then writeDocument, which stores it. Clearing empties m_shown and lets the change
 * to the New state refill the list. Printing reads m_shown and not the fields.
 */
#include "qc_requests/TestRequest2018.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"
#include "qc_requests/TestRequestPrint.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarex {

namespace {

// A static inside the function is built at first use, so it can be set before a form exists. The
// one viewer serves all forms of this class.
TestRequest2018::Viewer& viewer()
{
    static TestRequest2018::Viewer v;
    return v;
}

// List widths are given in twips; a pixel is 15 twips.
int px(int twips) { return twips / 15; }

} // namespace

// Setting an empty viewer brings back the built-in print view, because viewDocument tests it
// before calling.
void TestRequest2018::setViewer(Viewer v) { viewer() = std::move(v); }

// Places the fields on the base form and adds the third lamp, the list switch and the Enter
// handling. The lists are filled and the form emptied last, once the widgets and connections
// exist.
TestRequest2018::TestRequest2018(QWidget* parent)
    : RequestForm(QStringLiteral("TestRequest2018"), QStringLiteral("Test Request Generation"), parent)
{
    setWindowTitle(QStringLiteral("Test Request"));
    Stp3 = new QLabel(QStringLiteral("A.R."), PicHead);
    Stp3->setObjectName(QStringLiteral("Stp3"));
    Stp3->setAlignment(Qt::AlignCenter);
    Stp3->setFixedSize(60, 22);
    Stp3->setAutoFillBackground(true);
    topRow()->insertWidget(topRow()->indexOf(Stp2) + 1, Stp3);
    // Makes a box that displays a value from the stored line; the user cannot type in it.
    auto shown = [this](const char* name) {
        QLineEdit* b = lineBox(QString::fromLatin1(name), PicHead);
        b->setReadOnly(true);
        return b;
    };
    TxtAssay = shown("TxtAssay");
    TxtLodWat = shown("TxtLodWat");
    TxtExtra = shown("TxtExtra");
    TxtQcQaToStr = shown("TxtQcQaToStr");
    // The store keeper types what the lot is to be tested for and who sends it.
    TxtStrToQcQa->setReadOnly(false);
    TxtSendBy->setReadOnly(false);

    // Four pairs of caption and field a row.
    int row = 1;
    // The row is captured by reference, so raising it between calls moves the pairs that follow.
    // The shared row helpers take the number as an argument instead: the request row is 1, the
    // sample pairs go to 2, the report row is 3 and the lot rows start at 4.
    auto put = [&](int pair, const QString& caption, QWidget* a) { putPair(row, pair, caption, a); };
    putRequestRow(row++);
    put(0, QStringLiteral("Sample No. :"), LblSMPNo);
    put(1, QStringLiteral("Dt. of Sampling :"), DtpSMPDt);
    put(2, QStringLiteral("Sampled by :"), TxtSmpBy);
    put(3, QStringLiteral("Remark :"), TxtCPPrnDes);
    putReportRow(++row);
    // The lot rows return the row where the next pairs belong, so it must be assigned back or
    // those pairs would land on the lot fields.
    row = putLotRows(++row);
    put(0, QStringLiteral("Conversion Ratio :"), TxtConvRatio);
    put(1, QStringLiteral("Sample Qty :"), TxtSQty);
    put(2, QStringLiteral("QC Test Type :"), CmbTestType);
    put(3, QStringLiteral("Material Status :"), CmbMatSta);
    ++row;
    put(0, QStringLiteral("Assay Value :"), TxtAssay);
    put(1, QStringLiteral("LOD/Water :"), TxtLodWat);
    put(2, QStringLiteral("Extra :"), TxtExtra);
    put(3, QStringLiteral("No of Lable Require :"), TxtLblReq);
    putStoreRemarkRow(++row);
    ++row;
    put(0, QStringLiteral("Test Request sent by :"), TxtSendBy);
    put(1, QStringLiteral("Test done by :"), TxtTestBy);
    // A pair takes two grid columns, so columns 4 to 7 are the room of the third and fourth pairs,
    // beside the two pairs just placed in this row.
    fieldGrid()->addWidget(new QLabel(QStringLiteral("Remark from Q.C./Q.A. Dept. To R.M./P.M. Store :"), PicHead), row, 4, 1, 2);
    fieldGrid()->addWidget(TxtQcQaToStr, row, 6, 1, 2);

    CmdList->setText(QStringLiteral("&List On"));
    connect(CmdList, &QPushButton::clicked, this, [this] { toggleList(); });
    // The activated line number is used directly as an index into m_rows, so grid lines and m_rows
    // must keep the same order.
    connect(OGrid, &LineGrid::lineActivated, this, [this](int r) { loadRow(r); });

    FieldKeys* keys = FieldKeys::install(this);
    keys->onEnter(CmbTestType, [this] {
        TxtStrToQcQa->setFocus(Qt::OtherFocusReason);
        return false;
    });
    // A sample number other than 0 means the line on show is already past entry, so Enter returns
    // to the list. A pending line shows 0 and goes on to Save.
    keys->onEnter(TxtSendBy, [this] {
        const QString smp = LblSMPNo->text().trimmed();
        if (!smp.isEmpty() && smp != QStringLiteral("0"))
            OGrid->setFocus(Qt::OtherFocusReason);
        else
            CmdSave->setFocus(Qt::OtherFocusReason);
        return false;
    });

    fillRequestLists();
    // Must run from this constructor: during the base constructor, virtual calls would not yet
    // reach the overrides of this class.
    newDocument();
}

TestRequestStore TestRequest2018::store() { return TestRequestStore::forSession(); }

// The mode has to be set before newDocument, since the list, its columns and the save check depend
// on it. A mode letter other than "A" is taken as "T".
void TestRequest2018::divisionChosen()
{
    m_mode = modeLetter() == QStringLiteral("A") ? QStringLiteral("A") : QStringLiteral("T");
    showChosenDivision();
    setWindowTitle(QStringLiteral("Test Request - ") + divisionName());
    LblHead->setText(m_mode == QStringLiteral("A") ? QStringLiteral("Approved Material Stock Transfer")
                                                   : QStringLiteral("Test Request Generation"));
    // An A.R. number may hold more than digits.
    setKeyValidator(TxtNo, nullptr);
    // The validator is removed first and set again only for mode T; otherwise the digit rule would
    // remain after a change from T to A.
    if (m_mode == QStringLiteral("T"))
        digitKeysOnly(TxtNo);
    newDocument();
}

// Besides emptying the fields this turns the list switch off, so mode T returns to its pending
// lines. The lamps are painted last because they are read from the labels.
void TestRequest2018::clearDocument()
{
    // Tells stateChanged that the coming New state follows a clearing, so that the list is read
    // again once.
    m_clearing = true;
    m_shown.reset();
    m_listOn = false;
    CmdList->setText(QStringLiteral("&List On"));
    clearRequest(serverDate());
    LblReArNo->setProperty("tag", QString());
    DtpReArDt->setProperty("tag", QStringLiteral("0"));
    TxtQcQaToStr->clear();
    for (QLineEdit* b : {TxtAssay, TxtLodWat, TxtExtra})
        b->setText(QStringLiteral("0.00"));
    updateLamps();
}

// The list is reloaded only for a New state that follows clearDocument. loadRow also sets New when
// a pending line is picked after a viewed request, and there the rows must stay as they are.
void TestRequest2018::stateChanged(State state)
{
    // The list stays usable whatever the state: it is how a line or request is chosen.
    PicDet->setEnabled(true);
    if (state == State::New && m_clearing) {
        m_clearing = false;
        refreshList();
    }
}

QWidget* TestRequest2018::firstField() { return OGrid; }

void TestRequest2018::toggleList()
{
    m_listOn = !m_listOn;
    CmdList->setText(m_listOn ? QStringLiteral("&List Off") : QStringLiteral("&List On"));
    refreshList();
}

// The condition for the pending layout must match the one in refreshList, which adds cells in the
// same order. Both layouts have 19 columns: the pending one has the reference pair before the
// request pair, the other the A.R. pair after it. The quantity thus stays at index 13, counted
// from 0, in both.
void TestRequest2018::layOutList()
{
    QStringList head{QStringLiteral("Sr."), QString(), QStringLiteral("SRN.No."), QStringLiteral("SRN.Dt.")};
    QList<int> widths{300, 400, 600, 800};
    const bool pendingList = m_mode == QStringLiteral("T") && !m_listOn;
    if (pendingList) {
        head << QStringLiteral("Ref.No.") << QStringLiteral("Ref.Dt.");
        widths << 1000 << 800;
    }
    head << QStringLiteral("T.R.No.") << QStringLiteral("T.R.Dt.");
    widths << 600 << 800;
    if (!pendingList) {
        head << QStringLiteral("AR.No.") << QStringLiteral("AR.Dt.");
        widths << 600 << 800;
    }
    head << QStringLiteral("Name of Material") << QStringLiteral("Manufactured by") << QStringLiteral("Batch")
         << QStringLiteral("Mfg.") << QStringLiteral("Exp.") << QStringLiteral("Pur.Qty") << QStringLiteral("Remark")
         << QStringLiteral("Third Party Name") << QString()
         << (pendingList ? QStringLiteral("Last_AR.No.") : QString()) << (pendingList ? QStringLiteral("AR.Dt.") : QString());
    widths << 4000 << 1500 << 1500 << 650 << 650 << 1000 << 1500 << 1500 << 800 << 600 << 800;
    QList<int> pixels;
    // Whole-number division drops the rest: 650 twips become 43 pixels.
    for (int w : widths)
        pixels << px(w);
    OGrid->setColumns(head, pixels, {kListQty});
    // A rejected lot stands out white on red and cannot be taken.
    OGrid->setMarkedLines([this](int r) { return r < m_rows.size() && m_rows[r].rejected(); }, Qt::red, Qt::white);
}

// Lays out the columns, reads the rows for the mode and switch, and adds one line for each.
// Without a division the list stays empty. A database error is reported and leaves m_rows cleared,
// so the loop adds no line.
void TestRequest2018::refreshList()
{
    layOutList();
    m_rows.clear();
    const QString div = division();
    if (div.isEmpty())
        return;
    const bool pendingList = m_mode == QStringLiteral("T") && !m_listOn;
    try {
        TestRequestStore s = store();
        if (m_mode == QStringLiteral("A")) {
            LblDisplay->setText(QStringLiteral("Approved / Rejected materials for further process"));
            m_rows = s.decided(div);
        } else if (m_listOn) {
            LblDisplay->setText(QStringLiteral("Under Test materials"));
            m_rows = s.generated(div);
        } else {
            LblDisplay->setText(QStringLiteral("List of material pending for test request"));
            m_rows = s.pending(div);
        }
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    // The store's remark, the sender and the request date belong to the making of a request, so
    // mode A locks them.
    const bool typed = m_mode == QStringLiteral("T");
    TxtStrToQcQa->setReadOnly(!typed);
    TxtSendBy->setReadOnly(!typed);
    DtpReqDt->setEnabled(typed);

    int sr = 0;
    for (const RequestLine& l : m_rows) {
        QStringList cells{QString::number(++sr), l.billType, QString::number(l.srnNo), shownDate(l.srnDate)};
        if (pendingList)
            cells << l.refNo << shownDate(l.refDate);
        // The request date is left blank until the line has a request, and the A.R. cells likewise
        // until it has an A.R. number.
        cells << numberText(l.requestNo) << (l.isRequest() ? shownDate(l.requestDate) : QString());
        if (!pendingList)
            cells << (l.hasArNo() ? l.arNo : QString()) << (l.hasArNo() ? shownDate(l.arDate) : QString());
        cells << l.itemName << l.mfgName << l.batch << l.mfg << l.exp << fixed(l.qty, 3) << l.remark << l.partyName
              << l.testType << l.prevArNo << shownDate(l.prevArDate);
        OGrid->addLine(cells);
    }
    OGrid->widenToTexts(); // dates and quantities whole
}

// Returns false for an index outside the list or a rejected lot, and the fields then stay
// unchanged. A pending line leaves the form in New, ready to be completed and saved.
bool TestRequest2018::loadRow(int index)
{
    const bool ok = index >= 0 && index < m_rows.size() && !m_rows[index].rejected();
    if (ok) {
        // A copy, not a reference, so the line stays valid even if m_rows is refilled while the
        // state changes.
        const RequestLine l = m_rows[index];
        // A pending line after a request was on view: the screen takes a new request again.
        if (m_mode == QStringLiteral("T") && !m_listOn && state() != State::New)
            setState(State::New);
        showLine(l);
        // The test type is chosen only where the line leaves it open; else the cursor goes on, as
        // Enter from it would, to the store's remark.
        if (m_mode == QStringLiteral("T"))
            (CmbTestType->isEnabled() ? static_cast<QWidget*>(CmbTestType) : TxtStrToQcQa)->setFocus(Qt::OtherFocusReason);
        else
            CmdSave->setFocus(Qt::OtherFocusReason);
    }
    if (m_listOn || m_mode == QStringLiteral("A")) {
        // A generated or decided request is only shown.
        setState(State::Viewing);
    }
    return ok;
}

// Common end of picking and finding. The labels must be filled before updateLamps, which reads
// them.
void TestRequest2018::showLine(const RequestLine& l)
{
    // Kept whole because checkDocument and printRecord need values of the line that the fields do
    // not return.
    m_shown = l;
    const QDate today = serverDate();
    showRequest(l, today);
    // A pending line shows its sample number 0, which keeps the listed test type.
    LblSMPNo->setText(QString::number(l.sampleNo));
    // QDateEdit ignores an invalid date, so without today as substitute the date of the line shown
    // before would remain.
    DtpSMPDt->setDate(l.sampleDate.isValid() ? l.sampleDate : today);
    CmbTestType->setEnabled(false);
    TxtAssay->setText(fixed(l.assay, 2));
    TxtLodWat->setText(fixed(l.lodWat, 2));
    TxtExtra->setText(fixed(l.extra, 2));
    TxtQcQaToStr->setText(l.qcRemark);
    LblReArNo->setText(l.prevArNo);
    DtpReArDt->setDate(l.prevArDate.isValid() ? l.prevArDate : today);
    // The revision details have no field of their own and travel as tags of the earlier A.R.
    // number and date; clearDocument resets them to an empty text and "0".
    LblReArNo->setProperty("tag", l.revArNo);
    DtpReArDt->setProperty("tag", QString::number(l.revision));
    updateLamps();
    refreshLastNumber();
}

// Judges by the label texts, not by m_shown, so an emptied form turns the lamps off. A sample
// number "0" counts as none.
bool TestRequest2018::lampOn(int step) const
{
    switch (step) {
    case 1:
        return !LblReqNo->text().trimmed().isEmpty();
    case 2: {
        const QString s = LblSMPNo->text().trimmed();
        return !s.isEmpty() && s != QStringLiteral("0");
    }
    case 3:
        return !LblARNo->text().trimmed().isEmpty();
    default:
        return false;
    }
}

void TestRequest2018::updateLamps()
{
    const QList<QLabel*> lamps{Stp1, Stp2, Stp3};
    // Lamps count from 0 and steps from 1, so the first lamp shows step 1.
    for (int i = 0; i < 3; ++i)
        paintLamp(lamps[i], lampOn(i + 1));
    LblD->setText(vertical(division()));
}

// Mode A searches by the text typed in TxtNo and ignores the number, since an A.R. number need not
// be numeric. When nothing is found the fields are untouched.
bool TestRequest2018::loadDocument(int number)
{
    TestRequestStore s = store();
    const std::optional<RequestLine> found =
        m_mode == QStringLiteral("A") ? s.findByArNo(division(), TxtNo->text()) : s.findBySample(division(), number);
    if (!found)
        return false;
    showLine(*found);
    return true;
}

// Accepts a save only in mode T with the pending list showing. If no pending line is picked, the
// request carries just the test type, remark and sender, and the store's check decides on it. An
// empty reason means accepted; a database error is treated as a reason too.
bool TestRequest2018::checkDocument()
{
    if (m_mode != QStringLiteral("T") || m_listOn)
        return false;
    GeneratedRequest r;
    if (m_shown && !m_shown->isRequest())
        r = requestFromLine(*m_shown, DtpReqDt->date());
    r.testType = CmbTestType->currentText().trimmed().isEmpty() ? kDefaultTestType : CmbTestType->currentText().trimmed();
    r.storeRemark = TxtStrToQcQa->text();
    r.sentBy = TxtSendBy->text();
    QString why;
    try {
        why = store().check(r);
    } catch (const DbError& e) {
        why = e.message();
    }
    if (!why.isEmpty()) {
        Msg::info(why, this);
        // The reason is matched by its text to choose the field to correct, so the store must
        // return these same constants.
        if (why == kNoSupplierMessage)
            TxtPCode->setFocus(Qt::OtherFocusReason);
        else if (why == kDateOutsideYearMessage)
            DtpReqDt->setFocus(Qt::OtherFocusReason);
        else
            OGrid->setFocus(Qt::OtherFocusReason);
        // The line has been taken since the list was read, so the rows on show are out of date.
        if (why == kLineTakenMessage)
            refreshList();
        return false;
    }
    m_request = r;
    return true;
}

// Relies on checkDocument having just filled m_request. The store works on a copy, and the number
// is read from that copy after the write.
int TestRequest2018::writeDocument(Db& db)
{
    GeneratedRequest r = m_request;
    store().write(db, r);
    return r.number;
}

// The last number is looked up for the type chosen in CmbType; without a division it is 0.
int TestRequest2018::lastNumber()
{
    if (division().isEmpty())
        return 0;
    return store().lastNumber(CmbType->currentText());
}

bool TestRequest2018::mayClose() { return Msg::ask(QStringLiteral("Are You Sure, Entry is Loaded...?"), this); }

// Gives nothing for a pending line, which has no request to print. Values come from the stored
// line, so a remark changed on screen but not saved does not appear in print.
std::optional<TestRequestPrint> TestRequest2018::printRecord() const
{
    if (!m_shown || !m_shown->isRequest())
        return std::nullopt;
    const RequestLine& l = *m_shown;
    const Session& s = session();
    TestRequestPrint p;
    p.siteCode = s.firm.siteCode;
    p.firmName = s.firm.firmName;
    p.materialName = l.itemName;
    p.batch = l.batch;
    p.sampleNo = QString::number(l.sampleNo);
    p.sampleDate = l.sampleDate;
    p.manufacturerName = l.mfgName;
    p.mfg = l.mfg;
    p.exp = l.exp;
    p.supplierName = l.supplierName;
    p.qty = l.qty;
    p.pack = l.pack;
    p.sampleQty = l.sampleQty;
    p.srnNo = QString::number(l.srnNo);
    p.srnDate = l.srnDate;
    p.refNo = l.refNo;
    p.refDate = l.refDate;
    p.toBeTestedFor = l.storeRemark;
    p.sentBy = l.sentBy;
    return p;
}

// A viewer that has been set receives the form before the record is checked, so it must itself
// expect printRecord to be empty.
void TestRequest2018::viewDocument()
{
    if (viewer()) {
        viewer()(*this);
        return;
    }
    const std::optional<TestRequestPrint> p = printRecord();
    if (!p) {
        Msg::info(QStringLiteral("Please find a saved test request first."), this);
        return;
    }
    viewTestRequest(this, *p);
}

} // namespace tarex
