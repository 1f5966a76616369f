#include "qc_requests/TestRequest2018.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "frame/Session.h"
#include "platform/Numbers.h"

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

TestRequest2018::Viewer& viewer()
{
    static TestRequest2018::Viewer v;
    return v;
}

QLabel* label(const QString& name, QWidget* parent, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QLineEdit* box(const QString& name, QWidget* parent, bool readOnly = true)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    b->setReadOnly(readOnly);
    return b;
}

QDateEdit* dateBox(const QString& name, QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
    return d;
}

QComboBox* combo(const QString& name, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    return c;
}

// A number label: its text when it names a number other than 0, else empty.
QString numberText(int n) { return n > 0 ? QString::number(n) : QString(); }
QString shownDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }
// The division code or bill type written down the label: "P", a line break, "H".
QString vertical(const QString& two) { return two.left(1) + QLatin1Char('\n') + two.mid(1, 1); }

// List widths are given in twips; a pixel is 15 twips.
int px(int twips) { return twips / 15; }

const QColor kLampOn(0, 128, 0);
const QColor kLampOff(Qt::red);

} // namespace

void TestRequest2018::setViewer(Viewer v) { viewer() = std::move(v); }

TestRequest2018::TestRequest2018(QWidget* parent) : DocumentForm(parent)
{
    setObjectName(QStringLiteral("TestRequest2018"));
    setWindowTitle(QStringLiteral("Test Request"));
    CmdPre->hide();
    CmdNext->hide();
    CmbSType->hide();

    auto* head = new QGridLayout(PicHead);
    head->setContentsMargins(0, 0, 0, 0);
    head->setVerticalSpacing(2);

    LblHead = label(QStringLiteral("LblHead"), PicHead, QStringLiteral("Test Request Generation"));
    QFont big = LblHead->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    LblHead->setFont(big);
    LblD = label(QStringLiteral("LblD"), PicHead);
    LblR = label(QStringLiteral("LblR"), PicHead);
    for (QLabel* l : {LblD, LblR}) {
        l->setFont(big);
        l->setAlignment(Qt::AlignCenter);
    }
    Stp1 = label(QStringLiteral("Stp1"), PicHead, QStringLiteral("T.R."));
    Stp2 = label(QStringLiteral("Stp2"), PicHead, QStringLiteral("Sample"));
    Stp3 = label(QStringLiteral("Stp3"), PicHead, QStringLiteral("A.R."));
    auto* lamps = new QHBoxLayout;
    lamps->addWidget(LblHead, 1);
    for (QLabel* s : {Stp1, Stp2, Stp3}) {
        s->setAlignment(Qt::AlignCenter);
        s->setFixedSize(60, 22);
        s->setAutoFillBackground(true);
        lamps->addWidget(s);
    }
    CmbDivCD = combo(QStringLiteral("CmbDivCD"), PicHead);
    CmbDivCD->setEnabled(false);
    CmbType = combo(QStringLiteral("CmbType"), PicHead);
    CmbType->setEnabled(false);
    lamps->addWidget(CmbDivCD);
    lamps->addWidget(CmbType);
    lamps->addWidget(LblD);
    lamps->addWidget(LblR);
    head->addLayout(lamps, 0, 0, 1, 8);

    LblReqNo = label(QStringLiteral("LblReqNo"), PicHead);
    DtpReqDt = dateBox(QStringLiteral("DtpReqDt"), PicHead);
    LblSMPNo = label(QStringLiteral("LblSMPNo"), PicHead);
    DtpSMPDt = dateBox(QStringLiteral("DtpSMPDt"), PicHead);
    TxtSmpBy = box(QStringLiteral("TxtSmpBy"), PicHead);
    LblARNo = label(QStringLiteral("LblARNo"), PicHead);
    DtpARDt = dateBox(QStringLiteral("DtpARDt"), PicHead);
    LblReArNo = label(QStringLiteral("LblReArNo"), PicHead);
    DtpReArDt = dateBox(QStringLiteral("DtpReArDt"), PicHead);
    TxtPCode = box(QStringLiteral("TxtPCode"), PicHead);
    TxtName = box(QStringLiteral("TxtName"), PicHead);
    TxtICode = box(QStringLiteral("TxtICode"), PicHead);
    TxtIName = box(QStringLiteral("TxtIName"), PicHead);
    TxtBatch = box(QStringLiteral("TxtBatch"), PicHead);
    CmbMfg = combo(QStringLiteral("CmbMfg"), PicHead);
    CmbParty = combo(QStringLiteral("CmbParty"), PicHead);
    LblMfg = label(QStringLiteral("LblMfg"), PicHead);
    LblExp = label(QStringLiteral("LblExp"), PicHead);
    TxtQty = box(QStringLiteral("TxtQty"), PicHead);
    TxtPack = box(QStringLiteral("TxtPack"), PicHead);
    TxtOPack = box(QStringLiteral("TxtOPack"), PicHead);
    LblSRNNo = label(QStringLiteral("LblSRNNo"), PicHead);
    DtpSRNDt = dateBox(QStringLiteral("DtpSRNDt"), PicHead);
    LblRefNo = label(QStringLiteral("LblRefNo"), PicHead);
    DtpRefDt = dateBox(QStringLiteral("DtpRefDt"), PicHead);
    TxtConvRatio = box(QStringLiteral("TxtConvRatio"), PicHead);
    TxtSQty = box(QStringLiteral("TxtSQty"), PicHead);
    CmbTestType = combo(QStringLiteral("CmbTestType"), PicHead);
    TxtLblReq = box(QStringLiteral("TxtLblReq"), PicHead);
    CmbMatSta = combo(QStringLiteral("CmbMatSta"), PicHead);
    TxtAssay = box(QStringLiteral("TxtAssay"), PicHead);
    TxtLodWat = box(QStringLiteral("TxtLodWat"), PicHead);
    TxtExtra = box(QStringLiteral("TxtExtra"), PicHead);
    TxtStrToQcQa = box(QStringLiteral("TxtStrToQcQa"), PicHead, false);
    TxtStrToQcQa->setMaxLength(255);
    TxtSendBy = box(QStringLiteral("TxtSendBy"), PicHead, false);
    TxtSendBy->setMaxLength(50);
    TxtQcQaToStr = box(QStringLiteral("TxtQcQaToStr"), PicHead);
    TxtTestBy = box(QStringLiteral("TxtTestBy"), PicHead);
    TxtCPPrnDes = box(QStringLiteral("TxtCPPrnDes"), PicHead);
    TxtGRRate = box(QStringLiteral("TxtGRRate"), PicHead);
    TxtRate = box(QStringLiteral("TxtRate"), PicHead);
    for (QDateEdit* d : {DtpSMPDt, DtpARDt, DtpReArDt, DtpSRNDt, DtpRefDt})
        d->setEnabled(false);
    for (QComboBox* c : {CmbMfg, CmbParty, CmbMatSta})
        c->setEnabled(false);
    CmbMatSta->addItem(kStatusApproved, 0);
    CmbMatSta->addItem(kStatusRejected, 1);
    CmbMatSta->addItem(kStatusUnderTest, 2);

    // Four pairs of caption and field a row.
    int row = 1;
    auto put = [&](int pair, const QString& caption, QWidget* a, QWidget* b = nullptr) {
        head->addWidget(new QLabel(caption, PicHead), row, pair * 2);
        if (!b) {
            head->addWidget(a, row, pair * 2 + 1);
            return;
        }
        auto* both = new QHBoxLayout;
        both->addWidget(a, 1);
        both->addWidget(b, 1);
        head->addLayout(both, row, pair * 2 + 1);
    };
    put(0, QStringLiteral("T.R. No. :"), LblReqNo);
    put(1, QStringLiteral("Dt. of T.R. :"), DtpReqDt);
    put(2, QStringLiteral("S.R.N. No. :"), LblSRNNo, DtpSRNDt);
    put(3, QStringLiteral("Ref. No. :"), LblRefNo, DtpRefDt);
    ++row;
    put(0, QStringLiteral("Sample No. :"), LblSMPNo);
    put(1, QStringLiteral("Dt. of Sampling :"), DtpSMPDt);
    put(2, QStringLiteral("Sampled by :"), TxtSmpBy);
    put(3, QStringLiteral("Remark :"), TxtCPPrnDes);
    ++row;
    put(0, QStringLiteral("Analytical Report No. :"), LblARNo);
    put(1, QStringLiteral("Dt. of A. R. :"), DtpARDt);
    put(2, QStringLiteral("Last A.R. No. for RE-Test :"), LblReArNo);
    put(3, QStringLiteral("Dt. of A. R. :"), DtpReArDt);
    ++row;
    head->addWidget(new QLabel(QStringLiteral("Supplied by :"), PicHead), row, 0);
    head->addWidget(TxtPCode, row, 1);
    head->addWidget(TxtName, row, 2, 1, 2);
    head->addWidget(new QLabel(QStringLiteral("Name of Materail :"), PicHead), row, 4);
    head->addWidget(TxtICode, row, 5);
    head->addWidget(TxtIName, row, 6, 1, 2);
    ++row;
    put(0, QStringLiteral("Batch No./Lot No. :"), TxtBatch);
    put(1, QStringLiteral("Mfg. by :"), CmbMfg);
    put(2, QStringLiteral("Third Party Name :"), CmbParty);
    put(3, QStringLiteral("Mfg. Date :"), LblMfg);
    ++row;
    put(0, QStringLiteral("Qty. Purchased :"), TxtQty, TxtPack);
    put(1, QStringLiteral("Outer pack :"), TxtOPack);
    put(2, QStringLiteral("Rate / Landed rate :"), TxtGRRate, TxtRate);
    put(3, QStringLiteral("Exp. Date :"), LblExp);
    ++row;
    put(0, QStringLiteral("Conversion Ratio :"), TxtConvRatio);
    put(1, QStringLiteral("Sample Qty :"), TxtSQty);
    put(2, QStringLiteral("QC Test Type :"), CmbTestType);
    put(3, QStringLiteral("Material Status :"), CmbMatSta);
    ++row;
    put(0, QStringLiteral("Assay Value :"), TxtAssay);
    put(1, QStringLiteral("LOD/Water :"), TxtLodWat);
    put(2, QStringLiteral("Extra :"), TxtExtra);
    put(3, QStringLiteral("No of Lable Require :"), TxtLblReq);
    ++row;
    head->addWidget(new QLabel(QStringLiteral("Remark from R.M./P.M. Store To Q.C./Q.A. Dept. (TO BE TESTED FOR) :"), PicHead),
                    row, 0, 1, 4);
    head->addWidget(TxtStrToQcQa, row, 4, 1, 4);
    ++row;
    put(0, QStringLiteral("Test Request sent by :"), TxtSendBy);
    put(1, QStringLiteral("Test done by :"), TxtTestBy);
    head->addWidget(new QLabel(QStringLiteral("Remark from Q.C./Q.A. Dept. To R.M./P.M. Store :"), PicHead), row, 4, 1, 2);
    head->addWidget(TxtQcQaToStr, row, 6, 1, 2);

    LblDisplay = label(QStringLiteral("LblDisplay"), PicDet);
    LblDisplay->setFont(big);
    detailLayout()->insertWidget(0, LblDisplay);

    CmdList = new QPushButton(QStringLiteral("&List On"), PicFunc);
    CmdList->setObjectName(QStringLiteral("CmdList"));
    CmdList->setAutoDefault(false);
    if (auto* buttons = qobject_cast<QHBoxLayout*>(PicFunc->layout()))
        buttons->insertWidget(buttons->indexOf(CmdFind), CmdList);
    connect(CmdList, &QPushButton::clicked, this, [this] { toggleList(); });
    connect(OGrid, &LineGrid::lineActivated, this, [this](int r) { loadRow(r); });

    FieldKeys* keys = FieldKeys::install(this);
    keys->onEnter(CmbTestType, [this] {
        TxtStrToQcQa->setFocus(Qt::OtherFocusReason);
        return false;
    });
    keys->onEnter(TxtSendBy, [this] {
        const QString smp = LblSMPNo->text().trimmed();
        if (!smp.isEmpty() && smp != QStringLiteral("0"))
            OGrid->setFocus(Qt::OtherFocusReason);
        else
            CmdSave->setFocus(Qt::OtherFocusReason);
        return false;
    });

    fillLists();
    newDocument();
}

TestRequestStore TestRequest2018::store() { return TestRequestStore::forSession(); }

QDate TestRequest2018::serverDate() { return session().serverNow().date(); }

void TestRequest2018::fillLists()
{
    try {
        Db& db = database();
        CmbDivCD->clear();
        const auto divisions = db.rows(QStringLiteral("SELECT DivCD FROM MstDiv ORDER BY DivCD"));
        for (int i = 0; i < divisions.size(); ++i)
            CmbDivCD->addItem(variantText(divisions[i].value(QStringLiteral("divcd"))), i);
        fillCompDataList(CmbTestType, db, 102);
        if (CmbTestType->count() > 0)
            CmbTestType->setCurrentIndex(0);
        fillList(CmbMfg, db, QStringLiteral("mfgnm"), QStringLiteral("mfgcd"), QStringLiteral("mstorgmfg"));
        fillList(CmbParty, db, QStringLiteral("partynm"), QStringLiteral("partycd"), QStringLiteral("mstthirdparty"));
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
}

void TestRequest2018::divisionChosen()
{
    m_mode = modeLetter() == QStringLiteral("A") ? QStringLiteral("A") : QStringLiteral("T");
    const int at = CmbDivCD->findText(division());
    if (at >= 0)
        CmbDivCD->setCurrentIndex(at);
    else {
        CmbDivCD->addItem(division(), CmbDivCD->count());
        CmbDivCD->setCurrentIndex(CmbDivCD->count() - 1);
    }
    setWindowTitle(QStringLiteral("Test Request - ") + divisionName());
    LblHead->setText(m_mode == QStringLiteral("A") ? QStringLiteral("Approved Material Stock Transfer")
                                                   : QStringLiteral("Test Request Generation"));
    // An A.R. number may hold more than digits.
    TxtNo->setValidator(nullptr);
    if (m_mode == QStringLiteral("T"))
        digitKeysOnly(TxtNo);
    newDocument();
}

void TestRequest2018::clearDocument()
{
    m_clearing = true;
    m_shown.reset();
    m_listOn = false;
    CmdList->setText(QStringLiteral("&List On"));
    const QDate today = serverDate();
    for (QLabel* l : {LblReqNo, LblSMPNo, LblARNo, LblReArNo, LblSRNNo, LblRefNo, LblMfg, LblExp})
        l->clear();
    LblRefNo->setProperty("tag", QVariant());
    LblReArNo->setProperty("tag", QString());
    DtpReArDt->setProperty("tag", QStringLiteral("0"));
    for (QLineEdit* b : {TxtPCode, TxtName, TxtICode, TxtIName, TxtBatch, TxtPack, TxtOPack, TxtStrToQcQa, TxtSendBy,
                         TxtQcQaToStr, TxtTestBy, TxtSmpBy, TxtCPPrnDes, TxtLblReq})
        b->clear();
    TxtQty->setText(QStringLiteral("0.000"));
    TxtSQty->setText(QStringLiteral("0.000"));
    TxtConvRatio->setText(QStringLiteral("1.000"));
    TxtGRRate->setText(QStringLiteral("0.000"));
    TxtRate->setText(QStringLiteral("0.000"));
    for (QLineEdit* b : {TxtAssay, TxtLodWat, TxtExtra})
        b->setText(QStringLiteral("0.00"));
    for (QDateEdit* d : {DtpReqDt, DtpSMPDt, DtpARDt, DtpReArDt, DtpSRNDt, DtpRefDt})
        d->setDate(today);
    CmbMatSta->setCurrentIndex(2);
    CmbType->clear();
    CmbType->addItem(QStringLiteral("RM"), 0);
    CmbType->addItem(QStringLiteral("PM"), 1);
    CmbType->setCurrentIndex(0);
    CmbMfg->setCurrentIndex(-1);
    CmbParty->setCurrentIndex(-1);
    LblD->setText(vertical(division()));
    LblR->setText(vertical(CmbType->currentText()));
    updateLamps();
}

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
    for (int w : widths)
        pixels << px(w);
    OGrid->setColumns(head, pixels);
}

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
    const bool typed = m_mode == QStringLiteral("T");
    TxtStrToQcQa->setReadOnly(!typed);
    TxtSendBy->setReadOnly(!typed);
    DtpReqDt->setEnabled(typed);

    int sr = 0;
    for (const RequestLine& l : m_rows) {
        QStringList cells{QString::number(++sr), l.billType, QString::number(l.srnNo), shownDate(l.srnDate)};
        if (pendingList)
            cells << l.refNo << shownDate(l.refDate);
        cells << numberText(l.requestNo) << (l.isRequest() ? shownDate(l.requestDate) : QString());
        if (!pendingList)
            cells << (l.hasArNo() ? l.arNo : QString()) << (l.hasArNo() ? shownDate(l.arDate) : QString());
        cells << l.itemName << l.mfgName << l.batch << l.mfg << l.exp << fixed(l.qty, 3) << l.remark << l.partyName
              << l.testType << l.prevArNo << shownDate(l.prevArDate);
        const int r = OGrid->addLine(cells);
        if (l.rejected()) {
            for (int c = 0; c < OGrid->columnCount(); ++c)
                if (QTableWidgetItem* it = OGrid->item(r, c)) {
                    it->setBackground(Qt::red);
                    it->setForeground(Qt::white);
                }
        }
    }
}

bool TestRequest2018::loadRow(int index)
{
    const bool ok = index >= 0 && index < m_rows.size() && !m_rows[index].rejected();
    if (ok) {
        const RequestLine l = m_rows[index];
        // A pending line after a request was on view: the screen takes a new request again.
        if (m_mode == QStringLiteral("T") && !m_listOn && state() != State::New)
            setState(State::New);
        showLine(l);
        if (m_mode == QStringLiteral("T"))
            CmbTestType->setFocus(Qt::OtherFocusReason);
        else
            CmdSave->setFocus(Qt::OtherFocusReason);
    }
    if (m_listOn || m_mode == QStringLiteral("A")) {
        // A generated or decided request is only shown.
        setState(State::Viewing);
    }
    return ok;
}

void TestRequest2018::showLine(const RequestLine& l)
{
    m_shown = l;
    const QDate today = serverDate();
    const int bill = CmbType->findText(l.billType);
    if (bill >= 0)
        CmbType->setCurrentIndex(bill);
    LblRefNo->setProperty("tag", l.sourceKind);
    LblReqNo->setText(numberText(l.requestNo));
    DtpReqDt->setDate(l.isRequest() && l.requestDate.isValid() ? l.requestDate : today);
    // A pending line shows its sample number 0, which keeps the listed test type.
    LblSMPNo->setText(QString::number(l.sampleNo));
    DtpSMPDt->setDate(l.sampleDate.isValid() ? l.sampleDate : today);
    CmbTestType->setEnabled(false);
    LblARNo->setText(l.hasArNo() ? l.arNo : QString());
    DtpARDt->setDate(l.hasArNo() && l.arDate.isValid() ? l.arDate : today);
    LblSRNNo->setText(QString::number(l.srnNo));
    DtpSRNDt->setDate(l.srnDate.isValid() ? l.srnDate : today);
    LblRefNo->setText(l.refNo.trimmed());
    DtpRefDt->setDate(l.refDate.isValid() ? l.refDate : today);
    TxtPCode->setText(l.supplier);
    TxtName->setText(l.supplierName);
    TxtICode->setText(l.itemCode);
    TxtIName->setText(l.itemName);
    TxtPack->setText(l.pack);
    TxtOPack->setText(l.outerPack);
    if (!selectByItemData(CmbMfg, l.mfgCode))
        CmbMfg->setCurrentIndex(-1);
    if (!selectByItemData(CmbParty, l.partyCode))
        CmbParty->setCurrentIndex(-1);
    TxtBatch->setText(l.batch);
    LblMfg->setText(l.mfg);
    LblExp->setText(l.exp);
    TxtQty->setText(fixed(l.qty, 3));
    TxtConvRatio->setText(fixed(l.convRatio, 3));
    TxtSQty->setText(fixed(l.sampleQty, 3));
    TxtGRRate->setText(fixed(l.invoiceRate, 3));
    TxtRate->setText(fixed(l.landedRate, 3));
    TxtAssay->setText(fixed(l.assay, 2));
    TxtLodWat->setText(fixed(l.lodWat, 2));
    TxtExtra->setText(fixed(l.extra, 2));
    const QChar first = l.status.isEmpty() ? QLatin1Char('U') : l.status.at(0);
    CmbMatSta->setCurrentIndex(first == QLatin1Char('A') ? 0 : first == QLatin1Char('R') ? 1 : 2);
    TxtStrToQcQa->setText(l.storeRemark);
    TxtSendBy->setText(l.sentBy);
    TxtQcQaToStr->setText(l.qcRemark);
    TxtTestBy->setText(l.testedBy);
    TxtSmpBy->setText(l.sampledBy);
    TxtCPPrnDes->setText(l.remark);
    int type = CmbTestType->findText(l.testType);
    if (type < 0) {
        CmbTestType->addItem(l.testType);
        type = CmbTestType->count() - 1;
    }
    CmbTestType->setCurrentIndex(type);
    TxtLblReq->setText(QString::number(l.labels));
    LblReArNo->setText(l.prevArNo);
    DtpReArDt->setDate(l.prevArDate.isValid() ? l.prevArDate : today);
    LblReArNo->setProperty("tag", l.revArNo);
    DtpReArDt->setProperty("tag", QString::number(l.revision));
    LblR->setText(vertical(l.billType));
    updateLamps();
    refreshLastNumber();
}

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
    for (int i = 0; i < 3; ++i) {
        QPalette p = lamps[i]->palette();
        p.setColor(QPalette::Window, lampOn(i + 1) ? kLampOn : kLampOff);
        p.setColor(QPalette::WindowText, Qt::white);
        lamps[i]->setPalette(p);
    }
    LblD->setText(vertical(division()));
}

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

bool TestRequest2018::checkDocument()
{
    if (m_mode != QStringLiteral("T") || m_listOn)
        return false;
    NewTestRequest r;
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
        if (why == kNoSupplierMessage)
            TxtPCode->setFocus(Qt::OtherFocusReason);
        else if (why == kDateOutsideYearMessage)
            DtpReqDt->setFocus(Qt::OtherFocusReason);
        else
            OGrid->setFocus(Qt::OtherFocusReason);
        if (why == kLineTakenMessage)
            refreshList();
        return false;
    }
    m_request = r;
    return true;
}

int TestRequest2018::writeDocument(Db& db)
{
    NewTestRequest r = m_request;
    store().write(db, r);
    return r.number;
}

int TestRequest2018::lastNumber()
{
    if (division().isEmpty())
        return 0;
    return store().lastNumber(CmbType->currentText());
}

bool TestRequest2018::mayClose() { return Msg::ask(QStringLiteral("Are You Sure, Entry is Loaded...?"), this); }

void TestRequest2018::viewDocument()
{
    if (viewer())
        viewer()(*this);
    else
        Msg::info(QStringLiteral("The test request form cannot be printed yet."), this);
}

} // namespace tarex
