#pragma once
#include "masters/OpeningStock.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarex {

class LineGrid;
class LookupGrid;

// Opening Stock Entry: the stores list the opening lots of this site line by line (material, third
// party, manufacturer, batch, months, rate, opening quantity, A.R. number and date, analytical
// values) and save them together. A line may start from a stored lot, picked from the lot grid or by
// Enter on its batch; the save then corrects that lot's opening and moves its closing stock by the
// same difference. Everything is written in one transaction by OpeningStockStore.
class OPStockEntryD : public QWidget {
    Q_OBJECT
public:
    explicit OPStockEntryD(QWidget* parent = nullptr); // the session's catalog and site
    OPStockEntryD(Db& db, const QString& site, QWidget* parent = nullptr);

    // The entry line (its grid column in brackets).
    QLineEdit* TxtOSrNo;   // (0) always empty
    QLineEdit* TxtICode;   // (1)
    QLineEdit* TxtIName;   // (2)
    QLineEdit* TxtPack;    // (3) read-only
    QComboBox* CmbParty;   // (4, 5) third party
    QComboBox* CmbMfg;     // (6, 7) manufacturer
    QLineEdit* TxtBatch;   // (8)
    QLineEdit* MskMfg;     // (9)  MM/YYYY
    QLineEdit* MskExp;     // (10) MM/YYYY
    QLineEdit* TxtRate;    // (11)
    QLineEdit* TxtOPStc;   // (12)
    QLineEdit* TxtDiff;    // (13) read-only: opening less closing
    QLineEdit* TxtClStc;   // (14) read-only: closing
    QLineEdit* TxtARNo;    // (15)
    QDateEdit* DtpARDt;    // (16)
    QLineEdit* TxtAssay;   // (17)
    QLineEdit* TxtLodWat;  // (18)
    QLineEdit* TxtExtra;   // (19)
    QLineEdit* TxtCLDiff;  // read-only: movements of the picked lot since its opening
    QPushButton* CmdOK;    // "^": adds the line

    LineGrid* OGrid;       // the lines, no header row, the last row empty
    QTableWidget* FGrid;   // the lots of the material, over the lines grid while in use
    LookupGrid* IGrid;     // the materials lookup
    QPushButton* CmdSave;
    QPushButton* CmdClose;

    // Lays out the screen afresh: empty lines, the entry line cleared, lists refilled, Save enabled.
    void Clear_Text();
    void SetOGrid();
    void SetIGrid();
    void SetFGrid();
    // "IChg" (names beginning with the typed name), "ICF1" (all by code), "INF1" (all by name).
    void FillIGrid(const QString& mode);

    // What the keys and buttons do; tests call them as well.
    bool takeMaterial();          // Enter in a non-empty code box
    void showLotsOfMaterial(bool intoGrid); // every lot of the material (F1 in the batch box)
    void narrowLotsToBatch();     // typing in the batch box
    bool pickLotByBatch();        // Enter in the batch box: true when a lot was picked
    bool pickLotFromGrid(int row); // Enter on a row of the lot grid
    bool addLine();               // "^" or Enter in the last box
    void deleteLine(int row);     // Delete on a line of the grid
    bool save();                  // "&Save": true when written (or nothing to write)

    const QList<OpeningLine>& lines() const { return m_lines; }
    const QList<StockLot>& lotsShown() const { return m_lots; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void ClearLine();
    void fillParties();
    void fillManufacturers();
    void showLots(const QList<StockLot>& lots, bool intoGrid);
    void hideLots();
    void pickLot(const StockLot& lot, bool withAnalysis);
    void openingChanged();
    OpeningLine entryLine() const;
    bool checkMonthBox(QLineEdit* box);
    QDate today();
    void setBatchText(const QString& text);

    OpeningStockStore m_store;
    QList<OpeningLine> m_lines;
    QList<StockLot> m_lots;           // rows of FGrid
    std::optional<LotKey> m_picked;   // the lot picked into the entry line
    double m_pickedMovements = 0;
    bool m_writingBatch = false;
};

} // namespace tarex
