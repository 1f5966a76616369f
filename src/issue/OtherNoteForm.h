#pragma once
#include "frame/DocumentForm.h"
#include "frame/PassEntry.h"
#include "issue/OtherNoteStore.h"

#include <optional>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarex {

class LookupGrid;

// The other issue note ("Issue Note") and the other return note ("Return Note"): one screen in two
// kinds. The header names the internal department account; each line takes a lot of this site picked
// from the lot list (its key is never typed), and the save moves the lots through OtherNoteStore. A
// note is found, paged through and unlocked for a modification by the document skeleton.
class OtherNoteForm : public DocumentForm {
    Q_OBJECT
public:
    OtherNoteForm(OtherKind kind, QWidget* parent = nullptr);

    // Header
    QLabel* LblInv;
    QComboBox* CmbDivCD; // hidden: the first division of MstDiv
    QLineEdit* TxtPCode;
    QLineEdit* TxtName;
    QDateEdit* DtpEDt;
    QLabel* LblDay;
    QComboBox* CmbType;
    QLineEdit* TxtOthDetail;
    LookupGrid* NGrid;
    // Line entry
    QLineEdit* TxtICode;
    QLineEdit* TxtIName;
    QLineEdit* TxtPack;
    QComboBox* CmbMfg;
    QComboBox* CmbParty;
    QLineEdit* TxtBatch;
    QLineEdit* MskMfg;
    QLineEdit* MskExp;
    QLineEdit* TxtQty;
    QLineEdit* TxtRate;
    QLineEdit* TxtCPPrnDes;
    QGroupBox* FraAR;
    QLineEdit* TxtARNo;
    QDateEdit* DtpARDt;
    QLineEdit* TxtAssay;
    QLineEdit* TxtLodWat;
    QLineEdit* TxtExtra;
    QPushButton* CmdOK;
    QPushButton* CmdList;
    LookupGrid* IGrid;
    LineGrid* BtcGrid;

    OtherKind kind() const { return m_kind; }
    // The actions the keys start (tests call them directly).
    bool takeAccount(const QString& code);
    bool leaveVoucherDate();
    bool takeMaterial(const QString& code);
    bool listLots(const QString& prefix, bool enter);   // typing (prefix) or F1 (all lots)
    bool takeBatch();                                    // Enter in the batch box
    bool pickLot(int row);
    bool addLine();                                      // OK
    void correctLine(int row);                           // double click on a line
    void deleteLine(int row);                            // Delete on a line
    void clearLineFields();                              // Alt+Z

    const QList<OtherLine>& lines() const { return m_lines; }
    const QList<StockLot>& offeredLots() const { return m_offered; }
    int correctedRow() const { return m_correcting; }

protected:
    void clearDocument() override;
    bool loadDocument(int number) override;
    bool checkDocument() override;
    int writeDocument(Db& db) override;
    int lastNumber() override;
    bool mayModify() override;
    QWidget* firstField() override { return TxtPCode; }
    QWidget* modifyField() override { return TxtICode; }
    void stateChanged(State state) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OtherNoteStore store(Db& db);
    OtherNoteStore store() { return store(database()); }
    void buildHeader();
    void buildEntry();
    void chooseDivision();
    void showLotFields(const StockLot* lot);
    void showLots(bool focusIn);
    void report(const DbError& e);
    QList<OtherLine> storedLines() const;

    OtherKind m_kind;
    QList<OtherLine> m_lines;
    QList<StockLot> m_offered;
    std::optional<StockLot> m_lot; // the lot picked for the line being entered
    bool m_ownMaterial = false;    // OMat of the material being entered
    int m_correcting = -1;         // the line under correction, -1 when a line is added
    std::optional<OtherNote> m_loaded;
    ModifyGrant m_grant;
    bool m_blankConfirmed = false;
};

class PlntOtherIssue : public OtherNoteForm {
    Q_OBJECT
public:
    explicit PlntOtherIssue(QWidget* parent = nullptr) : OtherNoteForm(OtherKind::Issue, parent) {}
};

class PlntOtherReturn : public OtherNoteForm {
    Q_OBJECT
public:
    explicit PlntOtherReturn(QWidget* parent = nullptr) : OtherNoteForm(OtherKind::Return, parent) {}
};

} // namespace tarex
