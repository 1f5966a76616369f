/*
 * Edits one party at a time, of a kind chosen through the widget's "tag" property. The fields are
 * built and wired once; after that data moves from PartyStore through loadParty() and showRecord()
 * into the boxes, and back through record(), the checks in saveParty() and the store. A hidden
 * label holding the loaded party's code decides everywhere whether this is a new entry or an
 * existing one. Two flags, m_filling and m_applyingKind, keep changes made by the code from being
 * handled as if the user had made them. Clearing, loading and pressing Modify each set the button
 * states again from the session's current level.
 */
#include "masters/PartyMaster.h"
#include "frame/DateBox.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "masters/MasterRules.h"
#include "platform/Numbers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDynamicPropertyChangeEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

namespace tarex {

namespace {

// Text boxes: letters turned to upper case as they are typed, and/or the apostrophe refused.
class TextKeys : public QValidator {
public:
    // The two switches are independent: the code and name boxes only raise case, while the phone
    // and licence boxes only refuse the apostrophe.
    TextKeys(bool upper, bool noApostrophe, QObject* parent) : QValidator(parent), m_upper(upper), m_noQuote(noApostrophe) {}
    State validate(QString& input, int&) const override
    {
        // Invalid makes the line edit drop the edit altogether, so the text before the keystroke
        // stays.
        if (m_noQuote && input.contains(QLatin1Char('\'')))
            return Invalid;
        if (m_upper)
            input = input.toUpper();
        return Acceptable;
    }

private:
    bool m_upper, m_noQuote;
};

// The validator is a child of its box and is deleted with it. A box with neither rule gets only
// the length limit.
QLineEdit* textBox(QWidget* form, const char* name, int maxLength, bool upper, bool noApostrophe)
{
    auto* box = new QLineEdit(form);
    box->setObjectName(QString::fromLatin1(name));
    limitCharacters(box, maxLength);
    if (upper || noApostrophe)
        setKeyValidator(box, new TextKeys(upper, noApostrophe, box));
    return box;
}

QLineEdit* dateBox(QWidget* form, const QString& name)
{
    auto* box = new QLineEdit(form);
    box->setObjectName(name);
    setupDateBox(box);
    // The sample has one digit more than a full date, which together with the 16 pixels leaves
    // room for the frame and cursor.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 16);
    return box;
}

QComboBox* listBox(QWidget* form, const char* name)
{
    auto* box = new QComboBox(form);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(false);
    return box;
}

QLabel* label(QWidget* form, const QString& text, const char* name = nullptr)
{
    auto* l = new QLabel(text, form);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The value is rounded by the same roundAmount() that record() uses, so what the box shows after
// leaving it agrees with what is saved.
QString amountText(double v) { return fixed(roundAmount(v), 2); }

// Only an empty box takes the default; a typed 0 stays 0. The value is bounded before the cast
// because converting a double outside the int range is undefined, so -3 gives 0, and a fraction is
// cut off, not rounded.
int wholeNumber(const QString& text, int whenEmpty)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return whenEmpty;
    return int(qBound(0.0, leadingNumber(t), 2147483647.0));
}

} // namespace

// The order matters: setKind() and clearParty() write to widgets that buildFields() creates, and
// clearParty() comes last because it fills the lists and sets the buttons for a new entry.
PartyMaster::PartyMaster(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PartyMaster"));
    setWindowTitle(QStringLiteral("Party Master"));
    buildFields();
    wireKeys();
    setKind(PartyKind::Supplier);
    clearParty();
}

// A new store is made for each call, so it follows m_kind at that moment and no store of a former
// kind can linger.
PartyStore PartyMaster::store() const { return PartyStore(session().catalogConn(), m_kind); }

void PartyMaster::buildFields()
{
    LblPartyHD = label(this, Party::heading(m_kind), "LblPartyHD");
    QFont headFont = LblPartyHD->font();
    headFont.setBold(true);
    headFont.setPointSizeF(headFont.pointSizeF() * 1.4);
    LblPartyHD->setFont(headFont);
    LblPartyHD->setAlignment(Qt::AlignCenter);
    LblTypeC = label(this, QString(), "LblTypeC");
    LblTypeC->hide();
    // Never shown: it holds the code of the loaded party and is empty on a new entry.
    // partyLoaded() and record() read it, so it must change only together with the record on
    // screen.
    LblSrNo = label(this, QString(), "LblSrNo");
    LblSrNo->hide();
    LblAdd = label(this, QString(), "LblAdd");
    LblModify = label(this, QString(), "LblModify");

    // The fields, created in the order Enter moves through them.
    TxtCode = textBox(this, "TxtCode", 7, true, false);
    CmbType = listBox(this, "CmbType");
    ChkPLock = new QCheckBox(QStringLiteral("Party Locked"), this);
    ChkPLock->setObjectName(QStringLiteral("ChkPLock"));
    TxtName = textBox(this, "TxtName", 100, true, false);
    TxtAdd1 = textBox(this, "TxtAdd1", 50, false, false);
    TxtAdd2 = textBox(this, "TxtAdd2", 50, false, false);
    TxtAdd3 = textBox(this, "TxtAdd3", 50, false, false);
    CmbCity = listBox(this, "CmbCity");
    TxtPin = textBox(this, "TxtPin", 10, false, true);
    CmbState = listBox(this, "CmbState");
    CmbStateCD = listBox(this, "CmbStateCD");
    // Reached by mouse only, since it mirrors CmbState; it is also missing from the Enter order
    // below.
    CmbStateCD->setFocusPolicy(Qt::ClickFocus);
    CmbTrans = listBox(this, "CmbTrans");
    TxtPhO = textBox(this, "TxtPhO", 15, false, true);
    TxtPhR = textBox(this, "TxtPhR", 15, false, true);
    TxtFax = textBox(this, "TxtFax", 15, false, true);
    TxtEMail = textBox(this, "TxtEMail", 50, false, false);
    TxtContactPer = textBox(this, "TxtContactPer", 35, false, true);
    TxtMob = textBox(this, "TxtMob", 15, false, true);
    DtpBDt = dateBox(this, QStringLiteral("DtpBDt"));
    DtpADt = dateBox(this, QStringLiteral("DtpADt"));
    TxtEccNo = textBox(this, "TxtEccNo", 20, false, true);
    TxtCrDays = textBox(this, "TxtCrDays", 5, false, false);
    TxtCrLimit = textBox(this, "TxtCrLimit", 15, false, false);
    TxtGrDays = textBox(this, "TxtGrDays", 5, false, false);
    TxtOPCr = textBox(this, "TxtOPCr", 15, false, false);
    TxtOPDr = textBox(this, "TxtOPDr", 15, false, false);
    // Key filters limit what can be typed here; record() still bounds and rounds the values when
    // it reads them.
    digitKeysOnly(TxtCrDays);
    digitKeysOnly(TxtGrDays);
    for (QLineEdit* box : {TxtCrLimit, TxtOPCr, TxtOPDr})
        decimalKeysOnly(box, 2);
    TxtVatNo = textBox(this, "TxtVatNo", 25, false, true);
    DtpVatDt = dateBox(this, QStringLiteral("DtpVatDt"));
    TxtCstNo = textBox(this, "TxtCstNo", 25, false, true);
    DtpCstDt = dateBox(this, QStringLiteral("DtpCstDt"));
    TxtGstNo = textBox(this, "TxtGstNo", 25, false, true);
    DtpGstDt = dateBox(this, QStringLiteral("DtpGstDt"));
    for (int i = 0; i < 3; ++i) {
        // The shared name given here is replaced at once by a numbered one, TxtDLNo1 to TxtDLNo3,
        // matching the dates DtpDLNo1Dt to DtpDLNo3Dt.
        TxtDLNo[i] = textBox(this, "TxtDLNo", 25, false, true);
        TxtDLNo[i]->setObjectName(QStringLiteral("TxtDLNo%1").arg(i + 1));
        DtpDLNoDt[i] = dateBox(this, QStringLiteral("DtpDLNo%1Dt").arg(i + 1));
    }
    ChkIA = new QCheckBox(QStringLiteral("De-Active"), this);
    ChkIA->setObjectName(QStringLiteral("ChkIA"));
    MskDActDt = dateBox(this, QStringLiteral("MskDActDt"));

    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Keeps a button from becoming the default one when it has focus inside a dialog, as Enter
        // is used here to move between fields.
        b->setAutoDefault(false);
        return b;
    };
    CmdSave = button(QStringLiteral("&Save"), "CmdSave");
    CmdNew = button(QStringLiteral("&New"), "CmdNew");
    CmdModify = button(QStringLiteral("&Modify"), "CmdModify");
    CmdPre = button(QStringLiteral("<<"), "CmdPre");
    CmdNext = button(QStringLiteral(">>"), "CmdNext");
    CmdClear = button(QStringLiteral("Clea&r All"), "CmdClear");
    CmdClose = button(QStringLiteral("&Close"), "CmdClose");

    // Stays hidden and out of the focus chain; it only mirrors the list and position of m_codes.
    CmbAcCode = listBox(this, "CmbAcCode");
    CmbAcCode->hide();
    CmbAcCode->setFocusPolicy(Qt::NoFocus);

    // Layout: two columns of label and field.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    int row = 0;
    // Each logical column takes two grid columns: col 0 uses 0 and 1, col 1 uses 2 and 3, and a
    // span of 3 stretches a field from 1 to 3. The row is captured by reference, so ++row between
    // calls moves the next pair down.
    auto pair = [&](int col, const QString& caption, QWidget* field, int span = 1) {
        grid->addWidget(label(this, caption), row, col * 2, Qt::AlignRight);
        grid->addWidget(field, row, col * 2 + 1, 1, span);
    };
    // Puts number and date into one cell. Adding them to the inner layout makes them children of
    // the new widget instead of the form.
    auto withDate = [this](QWidget* number, QWidget* date) {
        auto* w = new QWidget(this);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(number, 1);
        h->addWidget(new QLabel(QStringLiteral("Dt. :"), w));
        h->addWidget(date);
        return w;
    };
    {
        auto* w = new QWidget(this);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(TxtCode);
        h->addWidget(new QLabel(QStringLiteral("Type :"), w));
        h->addWidget(CmbType, 1);
        h->addWidget(ChkPLock);
        pair(0, QStringLiteral("Code :"), w, 3);
    }
    ++row;
    pair(0, QStringLiteral("Name :"), TxtName, 3);
    ++row;
    pair(0, QStringLiteral("Address 1 :"), TxtAdd1, 3);
    ++row;
    pair(0, QStringLiteral("Address 2 :"), TxtAdd2, 3);
    ++row;
    pair(0, QStringLiteral("Address 3 :"), TxtAdd3, 3);
    ++row;
    pair(0, QStringLiteral("City :"), CmbCity);
    pair(1, QStringLiteral("Pincode :"), TxtPin);
    ++row;
    {
        auto* w = new QWidget(this);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(CmbState, 1);
        h->addWidget(CmbStateCD);
        pair(0, QStringLiteral("State :"), w);
    }
    pair(1, QStringLiteral("Transport :"), CmbTrans);
    ++row;
    pair(0, QStringLiteral("Phone (O) :"), TxtPhO);
    pair(1, QStringLiteral("Phone (R) :"), TxtPhR);
    ++row;
    pair(0, QStringLiteral("Fax :"), TxtFax);
    pair(1, QStringLiteral("E-Mail :"), TxtEMail);
    ++row;
    pair(0, QStringLiteral("Contact Person :"), TxtContactPer);
    pair(1, QStringLiteral("Mobile :"), TxtMob);
    ++row;
    pair(0, QStringLiteral("Birth Dt. :"), DtpBDt);
    pair(1, QStringLiteral("Anniversary Dt. :"), DtpADt);
    ++row;
    pair(0, QStringLiteral("Ecc No :"), TxtEccNo);
    pair(1, QStringLiteral("Credit Days :"), TxtCrDays);
    ++row;
    pair(0, QStringLiteral("Credit Limit :"), TxtCrLimit);
    pair(1, QStringLiteral("Grace Days :"), TxtGrDays);
    ++row;
    pair(0, QStringLiteral("Opening Balance Credit :"), TxtOPCr);
    pair(1, QStringLiteral("Opening Balance Debit :"), TxtOPDr);
    ++row;
    pair(0, QStringLiteral("TIN No. :"), withDate(TxtVatNo, DtpVatDt));
    pair(1, QStringLiteral("CST No. :"), withDate(TxtCstNo, DtpCstDt));
    ++row;
    pair(0, QStringLiteral("GST No. :"), withDate(TxtGstNo, DtpGstDt));
    pair(1, QStringLiteral("Drug LIC No. 1 :"), withDate(TxtDLNo[0], DtpDLNoDt[0]));
    ++row;
    pair(0, QStringLiteral("Drug LIC No. 2 :"), withDate(TxtDLNo[1], DtpDLNoDt[1]));
    pair(1, QStringLiteral("Drug LIC No. 3 :"), withDate(TxtDLNo[2], DtpDLNoDt[2]));
    ++row;
    {
        auto* w = new QWidget(this);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(ChkIA);
        h->addWidget(MskDActDt);
        h->addStretch(1);
        // Goes straight into the field column without a caption, because the check box carries its
        // own text.
        grid->addWidget(w, row, 1);
    }

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {CmdNew, CmdModify, CmdSave, CmdPre, CmdNext, CmdClear, CmdClose})
        buttons->addWidget(b);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(LblPartyHD);
    outer->addLayout(grid);
    outer->addStretch(1);
    outer->addWidget(LblAdd);
    outer->addWidget(LblModify);
    outer->addLayout(buttons);

    // Enter order.
    const QList<QWidget*> order{TxtCode,  CmbType,     ChkPLock,      TxtName,  TxtAdd1,      TxtAdd2,  TxtAdd3,
                                CmbCity,  TxtPin,      CmbState,      CmbTrans, TxtPhO,       TxtPhR,   TxtFax,
                                TxtEMail, TxtContactPer, TxtMob,      DtpBDt,   DtpADt,       TxtEccNo, TxtCrDays,
                                TxtCrLimit, TxtGrDays, TxtOPCr,       TxtOPDr,  TxtVatNo,     DtpVatDt, TxtCstNo,
                                DtpCstDt, TxtGstNo,    DtpGstDt,      TxtDLNo[0], DtpDLNoDt[0], TxtDLNo[1], DtpDLNoDt[1],
                                TxtDLNo[2], DtpDLNoDt[2], ChkIA,      MskDActDt, CmdSave,     CmdNew,   CmdModify,
                                CmdPre,   CmdNext,     CmdClear,      CmdClose};
    // The chain is built pair by pair from the front, since each call places the second widget
    // directly after the first. A field added to the screen has to be entered in this list to get
    // its place.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    NGrid = partyLookup(this, 90, 330, 150);
    // The source calls store() each time it is asked, so after a change of kind the lookup lists
    // parties of the new kind without being attached again.
    NGrid->setSource([this](bool byName) { return store().list(byName); }, [this](const DbError& e) { Msg::error(e.message(), this); });
    NGrid->attach(TxtCode, TxtName);
    // The code is written before loading, so it stays visible even when the party can no longer be
    // loaded.
    NGrid->onChosen = [this](const QVariantMap& row) {
        const QString code = variantText(row.value(QStringLiteral("accode"))).trimmed();
        TxtCode->setText(code);
        loadParty(code);
    };
}

// In these handlers true lets the cursor move on to the next field, and false keeps it from doing
// so, either because the input was refused or because the handler has already placed the focus
// itself.
void PartyMaster::wireKeys()
{
    FieldKeys* keys = FieldKeys::install(this);

    keys->onEnter(TxtCode, [this] {
        // An empty code is allowed: it means a new party, whose code is not taken from this box.
        if (TxtCode->text().trimmed().isEmpty())
            return true;
        // A code of the kind opens the party (the cursor goes to its name); any other stays typed
        // on a new entry and the cursor moves on.
        return !loadParty(TxtCode->text());
    });
    keys->onEnter(TxtName, [this] {
        if (TxtName->text().trimmed().isEmpty()) {
            Msg::info(QStringLiteral("Party Name is not Blank...!"), this);
            return false;
        }
        // The lookup opened by typing a name is closed here, or it would stay over the fields that
        // follow.
        NGrid->hide();
        return true;
    });
    keys->onEnter(CmbCity, [this] {
        if (CmbCity->currentIndex() >= 0)
            return true;
        Msg::info(QStringLiteral("Select City"), this);
        return false;
    });
    keys->onEnter(CmbTrans, [this] {
        if (CmbTrans->currentIndex() >= 0)
            return true;
        Msg::info(QStringLiteral("Select Transport"), this);
        return false;
    });
    // An opening credit empties the debit, and the reverse.
    keys->onEnter(TxtOPCr, [this] {
        // A zero leaves the other box alone, so passing through an untouched credit box does not
        // wipe a debit. Typing 500 as credit sets the debit to zero.
        if (leadingNumber(TxtOPCr->text()) != 0)
            TxtOPDr->setText(amountText(0));
        return true;
    });
    keys->onEnter(TxtOPDr, [this] {
        if (leadingNumber(TxtOPDr->text()) != 0)
            TxtOPCr->setText(amountText(0));
        return true;
    });
    for (QLineEdit* box : dateBoxes()) {
        // The deactivation date is skipped because it has a stricter handler below: the other
        // dates may stay empty, this one may not.
        if (box == MskDActDt)
            continue;
        // The box is captured by value, as the loop variable is gone by the time the key is
        // pressed.
        keys->onEnter(box, [this, box] {
            if (dateBoxAcceptable(box))
                return true;
            Msg::info(QStringLiteral("Entry Proper Date"), this);
            return false;
        });
    }
    keys->onEnter(ChkIA, [this] {
        if (ChkIA->isChecked())
            return true; // into the date box
        // Without deactivation there is no date to enter, so the disabled date box is passed over
        // and the focus goes to a button.
        focusAfterDeactivation();
        return false;
    });
    keys->onEnter(MskDActDt, [this] {
        if (dateBoxDate(MskDActDt).isValid()) {
            focusAfterDeactivation();
            return false;
        }
        Msg::info(QStringLiteral("Entry Proper Date"), this);
        return false;
    });

    connect(ChkIA, &QCheckBox::toggled, this, [this](bool on) {
        // showRecord() and clearParty() set the box and its date themselves; without this test,
        // loading a deactivated party could put today's date in and enable or clear the date box
        // in the middle of filling.
        if (m_filling)
            return;
        if (on) {
            // A date already present is kept; only a blank one gets the session's current server
            // date.
            if (dateBoxBlank(MskDActDt))
                setDateBox(MskDActDt, session().serverNow().date());
            MskDActDt->setEnabled(true);
        } else {
            MskDActDt->clear();
            MskDActDt->setEnabled(false);
        }
    });
    // The state's name and code lists keep the same position.
    connect(CmbState, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The comparison ends the exchange: each list sets the other once, and the signal that
        // comes back finds equal positions.
        if (CmbStateCD->currentIndex() != i)
            CmbStateCD->setCurrentIndex(i);
    });
    connect(CmbStateCD, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (CmbState->currentIndex() != i)
            CmbState->setCurrentIndex(i);
    });

    // These boxes are reformatted when they lose focus, see formatOnLeave(); the filter on the
    // city list is for F1.
    for (QLineEdit* box : {TxtCrDays, TxtGrDays, TxtCrLimit, TxtOPCr, TxtOPDr})
        box->installEventFilter(this);
    CmbCity->installEventFilter(this);

    connect(CmdNew, &QPushButton::clicked, this, [this] {
        clearParty();
        TxtCode->setFocus();
    });
    connect(CmdClear, &QPushButton::clicked, this, [this] {
        clearParty();
        TxtCode->setFocus();
    });
    connect(CmdModify, &QPushButton::clicked, this, &PartyMaster::modifyParty);
    connect(CmdSave, &QPushButton::clicked, this, &PartyMaster::saveParty);
    connect(CmdNext, &QPushButton::clicked, this, &PartyMaster::stepNext);
    connect(CmdPre, &QPushButton::clicked, this, &PartyMaster::stepPrevious);
    connect(CmdClose, &QPushButton::clicked, this, &QWidget::close);
}

// This list decides which dates get the Enter check, are emptied by clearParty() and are checked
// before a save, so a new date box must be added here to get all three.
QList<QLineEdit*> PartyMaster::dateBoxes() const
{
    return {DtpBDt,       DtpADt,       DtpVatDt,     DtpCstDt, DtpGstDt,
            DtpDLNoDt[0], DtpDLNoDt[1], DtpDLNoDt[2], MskDActDt};
}

// Focus changes are only observed and passed on; F1 on the city list is the one event swallowed
// here.
bool PartyMaster::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusOut) {
        if (auto* box = qobject_cast<QLineEdit*>(watched))
            formatOnLeave(box);
    } else if (e->type() == QEvent::KeyPress && watched == CmbCity) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_F1) {
            // The city list is read again (a city added meanwhile), keeping the choice.
            const QVariant chosen = selectedItemData(CmbCity);
            try {
                fillList(CmbCity, session().catalogConn(), QStringLiteral("CityNM"), QStringLiteral("CityCD"),
                         QStringLiteral("MstCity"));
            } catch (const DbError& ex) {
                Msg::error(ex.message(), this);
            }
            // Refilling may leave some row current, so the choice is dropped first and then looked
            // up by city code. The old row number would be wrong if a new city sorted in before
            // it.
            CmbCity->setCurrentIndex(-1);
            if (chosen.isValid())
                selectByItemData(CmbCity, chosen);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// The defaults 21 and 7 also stand in clearParty() and record(), and the three places must agree,
// or the saved days would differ from those shown. An empty amount box is rewritten as a formatted
// number.
void PartyMaster::formatOnLeave(QLineEdit* box)
{
    if (box == TxtCrDays && box->text().trimmed().isEmpty())
        box->setText(QStringLiteral("21"));
    else if (box == TxtGrDays && box->text().trimmed().isEmpty())
        box->setText(QStringLiteral("7"));
    else if (box == TxtCrLimit || box == TxtOPCr || box == TxtOPDr)
        box->setText(amountText(leadingNumber(box->text())));
}

// The owner of the screen picks the kind by setting "tag". A value that names no kind is ignored,
// and m_applyingKind shuts out the change that setKind() itself makes.
bool PartyMaster::event(QEvent* e)
{
    if (e->type() == QEvent::DynamicPropertyChange && !m_applyingKind &&
        static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "tag") {
        if (const auto k = Party::kindFromValue(property("tag").toString()))
            setKind(*k);
    }
    return QWidget::event(e);
}

void PartyMaster::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Catches a tag that differs from the current kind when the screen appears; equal kinds are
    // skipped to avoid reading the code list again.
    if (const auto k = Party::kindFromValue(property("tag").toString()); k && *k != m_kind)
        setKind(*k);
    // The code box gets the focus only when no field inside the screen has it, so reshowing does
    // not move the cursor.
    if (!focusWidget())
        TxtCode->setFocus();
}

void PartyMaster::setKind(PartyKind kind)
{
    // Has to be worked out before m_kind is overwritten. The new kind must then be in place before
    // the lists are refilled, because store() reads it.
    const bool changed = kind != m_kind;
    m_kind = kind;
    // setProperty() delivers its change event before it returns, so the flag needs to be up only
    // around this one call.
    m_applyingKind = true;
    setProperty("tag", Party::kindValue(kind));
    m_applyingKind = false;
    LblTypeC->setText(Party::kindValue(kind));
    LblPartyHD->setText(Party::heading(kind));
    CmbType->clear();
    CmbType->addItem(Party::typeEntry(kind));
    CmbType->setCurrentIndex(0);
    NGrid->hide();
    // A party of the former kind cannot stay loaded: it would be saved under the wrong kind. A new
    // entry keeps what has been typed.
    if (changed && partyLoaded())
        clearParty();
    else
        refillCodeList();
}

// On a database error the list is empty, and so are the stepping list and the combo box: no codes
// of a former kind are left to step through.
void PartyMaster::refillCodeList()
{
    QStringList codes;
    try {
        codes = store().codes();
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    // Both get the same codes in the same order, which lets showCodePosition() use the position in
    // one as the index in the other.
    m_codes.refill(codes);
    CmbAcCode->clear();
    CmbAcCode->addItems(codes);
    showCodePosition();
}

void PartyMaster::showCodePosition() { CmbAcCode->setCurrentIndex(m_codes.position()); }

void PartyMaster::fillPartyLists()
{
    try {
        Db& db = session().catalogConn();
        fillList(CmbCity, db, QStringLiteral("CityNM"), QStringLiteral("CityCD"), QStringLiteral("MstCity"));
        fillList(CmbState, db, QStringLiteral("StateNM"), QStringLiteral("StateCD"), QStringLiteral("MstState"));
        CmbStateCD->clear();
        // Built from the state names just loaded, row for row, since the two lists are kept
        // together by position. The code is both text and data: showRecord() finds it by its text.
        for (int i = 0; i < CmbState->count(); ++i)
            CmbStateCD->addItem(variantText(CmbState->itemData(i)), CmbState->itemData(i));
        CmbTrans->clear();
        for (const QVariantMap& r : db.rows(QStringLiteral("SELECT TransCD, TransNM FROM MstTrans ORDER BY TransCD")))
            CmbTrans->addItem(variantText(r.value(QStringLiteral("transnm"))), r.value(QStringLiteral("transcd")));
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    // A combo box selects its first row when filled from empty, so without these resets a new
    // party would silently start with the first city and state. They run after a failed read as
    // well.
    CmbCity->setCurrentIndex(-1);
    CmbState->setCurrentIndex(-1);
    CmbStateCD->setCurrentIndex(-1);
    CmbTrans->setCurrentIndex(-1);
    // A new entry starts with the transport of code 1, while city and state have to be chosen by
    // the user.
    selectByItemData(CmbTrans, 1);
}

void PartyMaster::clearParty()
{
    // Stops the De-Active handler while the boxes are emptied; the date box is cleared and
    // disabled by hand below.
    m_filling = true;
    LblAdd->clear();
    LblModify->clear();
    // From here on partyLoaded() is false, so the refilled lists and the next save treat the
    // screen as a new entry.
    LblSrNo->clear();
    TxtCode->clear();
    CmbType->setCurrentIndex(0);
    ChkPLock->setChecked(false);
    for (QLineEdit* box : {TxtName, TxtAdd1, TxtAdd2, TxtAdd3, TxtPin, TxtPhO, TxtPhR, TxtFax, TxtEMail,
                           TxtContactPer, TxtMob, TxtEccNo, TxtVatNo, TxtCstNo, TxtGstNo, TxtDLNo[0], TxtDLNo[1],
                           TxtDLNo[2]})
        box->clear();
    // Dates stay empty until someone types one.
    for (QLineEdit* box : dateBoxes())
        box->clear();
    TxtCrDays->setText(QStringLiteral("21"));
    TxtCrLimit->setText(amountText(0));
    TxtGrDays->setText(QStringLiteral("7"));
    TxtOPCr->setText(amountText(0));
    TxtOPDr->setText(amountText(0));
    ChkIA->setChecked(false);
    MskDActDt->setEnabled(false);
    m_filling = false;
    // Modify has to be pressed again for each party, so the flag does not carry over to the next
    // save.
    m_modifyPressed = false;
    NGrid->setTypeAheadEnabled(true);
    NGrid->hide();
    // Read again at each clear, so cities, states and transports added meanwhile appear, and the
    // code list then includes a party just saved.
    fillPartyLists();
    refillCodeList();
    applyButtons(false);
}

// The level is asked for at each call and not kept, so a change of rights takes effect at the next
// load or clear.
void PartyMaster::applyButtons(bool afterLoad)
{
    const QString level = sessionLevelNow();
    const MasterRules::Buttons b = afterLoad ? MasterRules::afterLoad(level) : MasterRules::afterClear(level);
    CmdNew->setEnabled(b.newEnabled);
    CmdSave->setEnabled(b.saveEnabled);
    CmdModify->setEnabled(b.modifyEnabled);
}

bool PartyMaster::partyLoaded() const { return !LblSrNo->text().isEmpty(); }

// Returns false both for an unknown code and for a database error, which has then been reported;
// in either case the screen is left as it was. On success the cursor is already in the name box,
// which is why the Enter handler of the code box returns the opposite.
bool PartyMaster::loadParty(const QString& code)
{
    std::optional<PartyRecord> r;
    try {
        r = store().load(code);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
        return false;
    }
    if (!r)
        return false;
    showRecord(*r);
    NGrid->hide();
    m_modifyPressed = false;
    applyButtons(true);
    TxtName->setFocus(Qt::OtherFocusReason);
    return true;
}

void PartyMaster::showRecord(const PartyRecord& r)
{
    m_filling = true;
    // Kept from the load and handed back by record(), so the save carries the version of the row
    // that was shown.
    m_loadedVersion = r.version;
    // Writing the code and name would otherwise count as typing and could open the lookup; it is
    // turned on again once both are set.
    NGrid->setTypeAheadEnabled(false);
    LblAdd->setText(MasterRules::addedLine(r.addBy, r.addDt));
    LblModify->setText(MasterRules::modifiedLine(r.modBy, r.modDt));
    LblSrNo->setText(r.accode);
    TxtCode->setText(r.accode);
    TxtName->setText(r.name);
    NGrid->setTypeAheadEnabled(true);
    CmbType->setCurrentIndex(0);
    TxtAdd1->setText(r.add1);
    TxtAdd2->setText(r.add2);
    TxtAdd3->setText(r.add3);
    TxtPin->setText(r.pin);
    TxtPhO->setText(r.phoneO);
    TxtPhR->setText(r.phoneR);
    TxtFax->setText(r.fax);
    TxtMob->setText(r.cellNo);
    TxtContactPer->setText(r.contact);
    TxtEMail->setText(r.email);
    TxtEccNo->setText(r.eccNo);
    for (int i = 0; i < 3; ++i) {
        TxtDLNo[i]->setText(r.drugLic[i]);
        setDateBox(DtpDLNoDt[i], r.licDate[i]);
    }
    TxtVatNo->setText(r.vatNo);
    TxtCstNo->setText(r.cstNo);
    TxtGstNo->setText(r.stNo);
    // A city missing from the city list leaves none chosen: the party still opens, and its save asks
    // for a city.
    CmbCity->setCurrentIndex(-1);
    selectByItemData(CmbCity, r.cityCd);
    // Only the code list is set; its signal moves the state name along. A code that is not in the
    // list gives -1, which leaves both without a choice.
    CmbStateCD->setCurrentIndex(CmbStateCD->findText(r.stateCd));
    CmbTrans->setCurrentIndex(-1);
    selectByItemData(CmbTrans, r.transCd);
    setDateBox(DtpBDt, r.birthDt);
    setDateBox(DtpADt, r.anniversaryDt);
    setDateBox(DtpVatDt, r.vatDate);
    setDateBox(DtpCstDt, r.cstDate);
    setDateBox(DtpGstDt, r.stDate);
    // Stored days are shown as they are, including 0; the defaults are for empty boxes only.
    TxtCrDays->setText(QString::number(r.crDays));
    TxtGrDays->setText(QString::number(r.grDays));
    TxtCrLimit->setText(amountText(r.crLimit));
    TxtOPCr->setText(amountText(r.opCr));
    TxtOPDr->setText(amountText(r.opDr));
    ChkPLock->setChecked(r.plock);
    ChkIA->setChecked(r.dact);
    // An active party shows no date, whatever text the record holds, in line with the disabled
    // box.
    MskDActDt->setText(r.dact ? r.dactDt : QString());
    MskDActDt->setEnabled(r.dact);
    m_filling = false;
}

// Only gathers the screen into a record without refusing anything; checkParty() and the date
// checks in saveParty() judge it afterwards.
PartyRecord PartyMaster::record() const
{
    PartyRecord r;
    r.accode = LblSrNo->text().trimmed(); // a typed code never names a new party
    r.version = m_loadedVersion;
    r.type = Party::typeOf(m_kind);
    r.name = TxtName->text();
    r.add1 = TxtAdd1->text();
    r.add2 = TxtAdd2->text();
    r.add3 = TxtAdd3->text();
    r.cityCd = selectedItemData(CmbCity);
    r.cityName = CmbCity->currentText();
    r.pin = TxtPin->text();
    // The code is taken from the name list's data, which is the same value the code list shows.
    r.stateCd = variantText(selectedItemData(CmbState));
    r.transCd = selectedItemData(CmbTrans);
    r.phoneO = TxtPhO->text();
    r.phoneR = TxtPhR->text();
    r.fax = TxtFax->text();
    r.cellNo = TxtMob->text();
    r.email = TxtEMail->text();
    r.contact = TxtContactPer->text();
    r.birthDt = dateBoxDate(DtpBDt);
    r.anniversaryDt = dateBoxDate(DtpADt);
    r.eccNo = TxtEccNo->text();
    // Repeats the default for an empty box, since a save can be started by shortcut before the box
    // has lost the focus.
    r.crDays = wholeNumber(TxtCrDays->text(), 21);
    r.grDays = wholeNumber(TxtGrDays->text(), 7);
    r.crLimit = roundAmount(leadingNumber(TxtCrLimit->text()));
    r.opCr = roundAmount(leadingNumber(TxtOPCr->text()));
    r.opDr = roundAmount(leadingNumber(TxtOPDr->text()));
    r.vatNo = TxtVatNo->text();
    r.vatDate = dateBoxDate(DtpVatDt);
    r.cstNo = TxtCstNo->text();
    r.cstDate = dateBoxDate(DtpCstDt);
    r.stNo = TxtGstNo->text();
    r.stDate = dateBoxDate(DtpGstDt);
    for (int i = 0; i < 3; ++i) {
        r.drugLic[i] = TxtDLNo[i]->text();
        r.licDate[i] = dateBoxDate(DtpDLNoDt[i]);
    }
    r.plock = ChkPLock->isChecked();
    if (ChkIA->isChecked()) {
        r.dact = true;
        r.dactDt = dateBoxText(MskDActDt);
    } else {
        r.activate();
    }
    return r;
}

// Checks run from the required fields to the dates to the right to write, and the database is
// touched only when all pass. A refusal or an error leaves the screen filled, so the user can
// correct it and save again.
bool PartyMaster::saveParty()
{
    const PartyRecord r = record();
    const PartyFault fault = checkParty(r);
    if (fault != PartyFault::None) {
        Msg::info(partyFaultMessage(fault), this);
        // Each fault sends the cursor to its field; one not named here falls through to the
        // deactivation date.
        QWidget* at = fault == PartyFault::Name       ? static_cast<QWidget*>(TxtName)
                      : fault == PartyFault::City     ? static_cast<QWidget*>(CmbCity)
                      : fault == PartyFault::State    ? static_cast<QWidget*>(CmbState)
                      : fault == PartyFault::Transport ? static_cast<QWidget*>(CmbTrans)
                                                       : static_cast<QWidget*>(MskDActDt);
        at->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // A date box holds nothing or a real date; a half-typed one is not taken for either.
    for (QLineEdit* box : dateBoxes()) {
        // A disabled box is passed over: that is the deactivation date of an active party.
        if (box->isEnabled() && !dateBoxAcceptable(box)) {
            Msg::info(QStringLiteral("Entry Proper Date"), this);
            box->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    if (!mayWriteNow(this))
        return false;
    try {
        // The store is told the level, whether Modify was pressed and the user's name along with
        // the record.
        store().save(r, sessionLevelNow(), m_modifyPressed, session().userName);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
        return false;
    }
    // Clearing also reloads the code list, so a new party can be reached with the step buttons
    // straight away.
    clearParty();
    TxtName->setFocus(Qt::OtherFocusReason);
    return true;
}

// Changes no data: it records that Modify was pressed, which saveParty() passes to the store, and
// sets the buttons for editing. Loading or clearing takes the flag back.
void PartyMaster::modifyParty()
{
    m_modifyPressed = true;
    const MasterRules::Buttons b = MasterRules::afterModify(sessionLevelNow());
    // Switched off whatever the rules return, as a second press would have no further effect.
    CmdModify->setEnabled(false);
    CmdSave->setEnabled(b.saveEnabled);
    CmdNew->setEnabled(b.newEnabled);
    TxtName->setFocus(Qt::OtherFocusReason);
}

// A loaded party that can still be modified leads to Modify, since that comes before saving;
// otherwise the focus goes to Save. With both disabled it stays where it is.
void PartyMaster::focusAfterDeactivation()
{
    if (partyLoaded() && CmdModify->isEnabled())
        CmdModify->setFocus(Qt::OtherFocusReason);
    else if (CmdSave->isEnabled())
        CmdSave->setFocus(Qt::OtherFocusReason);
}

// Whether a party is loaded is passed along because stepping from a new entry has no current party
// to start from.
void PartyMaster::stepNext() { stepTo(m_codes.next(partyLoaded())); }

void PartyMaster::stepPrevious() { stepTo(m_codes.previous(partyLoaded())); }

void PartyMaster::stepTo(const std::optional<QString>& code)
{
    // No code means there is nothing to step to, and the party on screen stays.
    if (!code)
        return;
    // The step has already moved the position in m_codes, so the hidden list is brought into line
    // before the load, whether or not that succeeds.
    showCodePosition();
    TxtCode->setText(*code);
    loadParty(*code);
}

} // namespace tarex
