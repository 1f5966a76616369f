/*
 * Runs the sample collection screen by carrying one request from the pending list to the store.
 * refreshList fills m_rows and the grid line for line; loadRow (from the list) or loadDocument
 * (from Find) hands a request to showSample, which keeps it in m_shown. entry() joins that kept
 * request with the date, quantity and sampler typed in the boxes, and both checkDocument and
 * writeDocument work on its result. Clearing the form sets m_clearing, which the next change to
 * State::New uses up to reload the list.
 */
#include "qc_requests/SmpCollect.h"
#include "frame/DateBox.h"
#include "catalog/LoginYear.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptStore.h" // financialYear

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tarex {

namespace {

// "1234/R01": a previous report and its revision; empty for a first test.
QString previousReport(const RequestLine& l)
{
    if (l.revision == 0)
        return {};
    // The width 2 is a minimum, not a limit: revision 7 gives "/R07" and revision 123 gives
    // "/R123".
    return l.revArNo + QStringLiteral("/R") + QStringLiteral("%1").arg(l.revision, 2, 10, QLatin1Char('0'));
}

} // namespace

SmpCollect::SmpCollect(QWidget* parent)
    : RequestForm(QStringLiteral("SmpCollect"), QStringLiteral("Sample Collection Centre"), parent)
{
    setWindowTitle(QStringLiteral("Sample Collection Centre"));
    digitKeysOnly(TxtNo);
    // Quality control types the sample: its date, quantity and who took it.
    DtpSMPDt->setEnabled(true);
    TxtSQty->setReadOnly(false);
    decimalKeysOnly(TxtSQty, 3);
    TxtSmpBy->setReadOnly(false);
    CmbTestType->setEnabled(false);

    int row = 1;
    // row is captured by reference, so a ++row between the calls moves the pairs that follow; a
    // captured copy would put them on row 1.
    auto put = [&](int pair, const QString& caption, QWidget* a) { putPair(row, pair, caption, a); };
    putRequestRow(row++);
    putReportRow(row++);
    row = putLotRows(row);
    put(0, QStringLiteral("Conversion Ratio :"), TxtConvRatio);
    put(1, QStringLiteral("QC Test Type :"), CmbTestType);
    put(2, QStringLiteral("Material Status :"), CmbMatSta);
    put(3, QStringLiteral("No of Lable Require :"), TxtLblReq);
    putStoreRemarkRow(++row);
    ++row;
    put(0, QStringLiteral("Test Request sent by :"), TxtSendBy);
    put(1, QStringLiteral("Test done by :"), TxtTestBy);
    put(2, QStringLiteral("Remark :"), TxtCPPrnDes);
    ++row;
    put(0, QStringLiteral("Sample No. :"), LblSMPNo);
    put(1, QStringLiteral("Dt. of Sampling :"), DtpSMPDt);
    put(2, QStringLiteral("Sample Qty :"), TxtSQty);
    put(3, QStringLiteral("Sample taken by :"), TxtSmpBy);
    LblDisplay->setText(QStringLiteral("List of pending material for sampling"));

    connect(CmdList, &QPushButton::clicked, this, [this] { refreshList(); });
    connect(OGrid, &LineGrid::lineActivated, this, [this](int r) { loadRow(r); });

    // The cursor runs through the sample's boxes to Save (or back to the list when the request on
    // show already has its report).
    setTabOrder(DtpSMPDt, TxtSQty);
    setTabOrder(TxtSQty, TxtSmpBy);
    FieldKeys* keys = FieldKeys::install(this);
    keys->onEnter(TxtSmpBy, [this] {
        const QString ar = LblARNo->text().trimmed();
        // An empty label and "0" both mean that there is no report yet. Testing for empty alone
        // would send a request labelled 0 back to the list instead of on to Save.
        if (!ar.isEmpty() && ar != QStringLiteral("0"))
            OGrid->setFocus(Qt::OtherFocusReason);
        else
            CmdSave->setFocus(Qt::OtherFocusReason);
        return false;
    });
    // A sampling date outside the financial year is refused where it is typed.
    keys->onLeave(DtpSMPDt, [this](QWidget*) {
        // toInt gives 0 for a year code that is not a number; the year > 0 test then refuses no
        // date on leaving the box.
        const int year = session().yearCode.toInt();
        const auto [first, last] = financialYear(year);
        if (year > 0 && (DtpSMPDt->date() < first || DtpSMPDt->date() > last)) {
            Msg::info(outsideYearMessage(first, last), this);
            restoreEarlierDate(DtpSMPDt);
            DtpSMPDt->setFocus(Qt::OtherFocusReason);
        }
    });

    // The lamps are worked out from label texts and combo boxes, whose changes are not connected
    // to updateLamps, so they are repainted every 300 ms. The timer is a child of the form and
    // goes with it.
    auto* lamps = new QTimer(this);
    connect(lamps, &QTimer::timeout, this, [this] { updateLamps(); });
    lamps->start(300);

    fillRequestLists();
    newDocument();
}

void SmpCollect::divisionChosen()
{
    showChosenDivision();
    setWindowTitle(QStringLiteral("Sample Collection - ") + divisionName());
    newDocument();
}

void SmpCollect::clearDocument()
{
    // The list is not read here but in stateChanged, once the form is in State::New.
    m_clearing = true;
    // Without this reset entry() would still hand the previous request to a save made from the
    // emptied form.
    m_shown.reset();
    clearRequest(serverDate());
    TxtSmpBy->setText(session().userName);
    updateLamps();
}

void SmpCollect::stateChanged(State state)
{
    // The list stays usable whatever the state: it is how a request is chosen.
    PicDet->setEnabled(true);
    // Only a request taken from the list is sampled; one found is looked at.
    const bool typing = state == State::New;
    for (QWidget* w : std::initializer_list<QWidget*>{DtpSMPDt, TxtSQty, TxtSmpBy})
        w->setEnabled(typing);
    // Tells the New that follows a clear from the New that loadRow sets itself. Reloading on the
    // second would rebuild m_rows and the grid while loadRow is showing one of their rows.
    if (state == State::New && m_clearing) {
        m_clearing = false;
        refreshList();
    }
}

void SmpCollect::refreshList()
{
    const QStringList head{QStringLiteral("Sr."),      QString(),           QStringLiteral("SRN.No."),
                           QStringLiteral("SRN.Dt."),  QStringLiteral("T.R.No."), QStringLiteral("T.R.Dt."),
                           QStringLiteral("AR.No."),   QStringLiteral("AR.Dt."),  QStringLiteral("Name of Material"),
                           QStringLiteral("Manufactured by"), QStringLiteral("Batch"), QStringLiteral("Mfg."),
                           QStringLiteral("Exp."),     QStringLiteral("Pur.Qty"), QStringLiteral("Remark"),
                           QStringLiteral("Third Party Name"), QStringLiteral("Test")};
    // Seventeen widths in twips, in the order of the seventeen headings. addLine below gives its
    // texts in that order too, so a new column has to go into all three places.
    QList<int> widths;
    for (int w : {300, 400, 600, 800, 600, 800, 600, 800, 4000, 1500, 1500, 650, 650, 1000, 1500, 1500, 800})
        widths << twipsToPixels(w, this);
    OGrid->setColumns(head, widths, {kListQty});
    // Emptied before the division test and the read, so that neither a missing division nor a
    // failed read leaves old rows that loadRow could still take.
    m_rows.clear();
    if (division().isEmpty())
        return;
    try {
        m_rows = SampleStore::forSession().pending(division());
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    int sr = 0;
    // The grid gets its lines in the order of m_rows, because loadRow uses the grid's line number
    // as the index into m_rows. Skipping or sorting lines here would open the wrong request.
    for (const RequestLine& l : m_rows) {
        OGrid->addLine({QString::number(++sr), l.billType, QString::number(l.srnNo), shownDate(l.srnDate),
                        numberText(l.requestNo), shownDate(l.requestDate), l.hasArNo() ? l.arNo : QStringLiteral("0"),
                        l.hasArNo() ? shownDate(l.arDate) : QString(), l.itemName, l.mfgName, l.batch, l.mfg, l.exp,
                        fixed(l.qty, 3), l.remark, l.partyName, l.testType});
    }
    OGrid->widenToTexts(); // dates and quantities whole
}

bool SmpCollect::loadRow(int index)
{
    if (index < 0 || index >= m_rows.size())
        return false;
    // A copy, not a reference: setState can lead to refreshList, which clears m_rows.
    const RequestLine l = m_rows[index];
    // A request after another was on view: the screen takes a new sample again.
    if (state() != State::New)
        setState(State::New);
    // Comes after the state change, in which stateChanged enables the sample boxes; a disabled
    // TxtSQty would not take the focus given next.
    showSample(l, true);
    TxtSQty->setFocus(Qt::OtherFocusReason);
    return true;
}

// A request with sample number 57 shows 57 and its own sampling date. One with 0 shows today's
// date, and from the list also an empty number and the logged-in user as sampler.
void SmpCollect::showSample(const RequestLine& l, bool fromList)
{
    m_shown = l;
    const QDate today = serverDate();
    showRequest(l, today);
    LblReqNo->setProperty("tag", l.yearCode);
    if (l.sampleNo > 0) {
        LblSMPNo->setText(QString::number(l.sampleNo));
        DtpSMPDt->setDate(l.sampleDate.isValid() ? l.sampleDate : today);
    } else {
        // A request taken from the list is sampled now; one found without a sample shows 0.
        LblSMPNo->setText(fromList ? QString() : QStringLiteral("0"));
        DtpSMPDt->setDate(today);
        if (fromList)
            TxtSmpBy->setText(session().userName);
    }
    LblReArNo->setText(previousReport(l));
    DtpReArDt->setDate(l.revision != 0 && l.arDate.isValid() ? l.arDate : today);
    updateLamps();
}

// Goes by the labels, not by m_shown, so "0" and an empty sample label both leave lamp 2 off. A
// step other than 1 or 2 gives false.
bool SmpCollect::lampOn(int step) const
{
    if (step == 1)
        return !LblReqNo->text().trimmed().isEmpty();
    const QString s = LblSMPNo->text().trimmed();
    return step == 2 && !s.isEmpty() && s != QStringLiteral("0");
}

void SmpCollect::updateLamps()
{
    paintLamp(Stp1, lampOn(1));
    paintLamp(Stp2, lampOn(2));
    LblD->setText(vertical(division()));
    LblR->setText(vertical(CmbType->currentText()));
}

// Returns false when no request has the number and leaves the form as it was. A DbError from the
// search is not caught here and reaches the caller.
bool SmpCollect::loadDocument(int number)
{
    const std::optional<RequestLine> found = SampleStore::forSession().find(division(), number);
    if (!found)
        return false;
    showSample(*found, false);
    return true;
}

// With no request on show the request part keeps its default values, so check() has to see the
// entry before it is written.
SampleEntry SmpCollect::entry() const
{
    SampleEntry s;
    if (m_shown)
        s.request = *m_shown;
    s.date = DtpSMPDt->date();
    s.qty = leadingNumber(TxtSQty->text());
    s.takenBy = TxtSmpBy->text();
    return s;
}

bool SmpCollect::checkDocument()
{
    const QString why = SampleStore::forSession().check(entry());
    if (why.isEmpty())
        return true;
    Msg::info(why, this);
    // The message text itself picks the box to return to, so these comparisons depend on check()
    // returning the constants unchanged. Other messages, such as the one for a missing request,
    // lead to the list.
    if (why == kNoSupplierMessage)
        TxtPCode->setFocus(Qt::OtherFocusReason);
    else if (why == kDateOutsideYearMessage)
        DtpSMPDt->setFocus(Qt::OtherFocusReason);
    else if (why == kNegativeSampleMessage)
        TxtSQty->setFocus(Qt::OtherFocusReason);
    else
        OGrid->setFocus(Qt::OtherFocusReason);
    return false;
}

// Writes through the connection it is given, so the sample belongs to the caller's transaction,
// and an exception passes through to the caller. The entry is read once, so the number returned is
// that of the request written.
int SmpCollect::writeDocument(Db& db)
{
    const SampleEntry s = entry();
    SampleStore::forSession().write(db, s);
    return s.request.requestNo;
}

bool SmpCollect::mayClose() { return Msg::ask(QStringLiteral("Are You Sure, Entry is Loaded..."), this); }

} // namespace tarex
