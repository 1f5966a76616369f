#pragma once
#include "frame/DocumentForm.h"
#include "frame/LotVoucherScreen.h"
#include "qc_analysis/RetestStore.h"

#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace tarex {

class LookupGrid;

// The re-test note ("Re-Test Note"): quality control takes all or part of one lot of this site back
// for testing. The lot is picked from the material's lot list or by its batch; the quantity for
// re-test starts as the lot's closing stock and may be lowered. A stored note is shown read only and
// never changed; F9 on a shown, sampled note posts its legacy approved test request. Opened through
// the division chooser ("RTENT"); everything it reads or writes goes through RetestStore.
class PlntRetest : public DocumentForm {
    Q_OBJECT
public:
    explicit PlntRetest(QWidget* parent = nullptr);

    // Header
    QDateEdit* DtpEDt;
    QLabel* LblDay;
    QComboBox* CmbType;
    QComboBox* CmbDivCD;
    // The note
    QLineEdit* TxtICode;
    QLineEdit* TxtIName;
    QLineEdit* TxtPack;
    QComboBox* CmbMfg;
    QComboBox* CmbParty;
    QLineEdit* TxtBatch;
    QLineEdit* MskMfg;
    QLineEdit* MskExp;
    QLineEdit* TxtSRNNo;
    QDateEdit* DtpSRNDt;
    QLabel* LblARNo;
    QDateEdit* DtpReArDt;
    QLabel* LblReArNo;
    QLabel* LblRevision;
    QLineEdit* TxtRate;
    QLineEdit* TxtQty;
    QLineEdit* TxtLblReq;
    QLineEdit* TxtPCode;
    QLineEdit* TxtName;
    QLabel* LblSMPNo;
    QDateEdit* DtpSMPDt;
    LookupGrid* IGrid;
    LineGrid* BtcGrid;

    // The actions the keys start (tests call them directly).
    bool takeMaterial();    // Enter in the material code: the lots with closing stock
    bool pickLot(int row);  // Enter on a row of the lot list
    bool takeBatch();       // Enter in the batch box: the first unexpired lot of that batch
    bool openBatchList();   // F1 in the batch box: the unexpired lots
    bool rebuildRequest();  // F9: the shown note's approved test request (not on a view-only screen)
    bool stepPrevious() override;
    bool stepNext() override;

    const QList<StockLot>& offeredLots() const { return m_offered; }

protected:
    void clearDocument() override;
    bool loadDocument(int number) override;
    bool checkDocument() override;
    int writeDocument(Db& db) override;
    int lastNumber() override;
    bool mayClose() override;
    void viewDocument() override; // "&List"
    // A stored note is final: never modified.
    bool mayModify() override { return false; }
    bool isLocked() override { return true; }
    QWidget* firstField() override { return DtpEDt; }
    void divisionChosen() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    RetestStore store(Db& db);
    RetestStore store() { return store(database()); }
    void buildHeader();
    void buildNote();
    void fillLists();
    void showDay();
    void showLots(const QList<StockLot>& lots);
    void copyLot(const StockLot& lot);
    QString noteDivision() const;
    bool lineMatchesLot() const;
    void report(const DbError& e);

    LotVoucherScreen::LotBoxes m_boxes{};
    QList<StockLot> m_offered;
    std::optional<StockLot> m_lot;      // the lot picked for a new note
    std::optional<RetestNote> m_loaded; // the note shown
};

} // namespace tarex
