#pragma once
#include "frame/ReportGrid.h"
#include "masters/Material.h"
#include "reports/ProductLedger.h"

#include <optional>

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPrintPreviewDialog;
class QPushButton;

namespace tarex {

class LookupGrid;

// The material lookup list (IGrid) of the stock report screens: active materials by code or name
// (code, name, pack and the hidden division), serving `code` and `name`; a failure is shown on `screen`.
LookupGrid* stockMaterialLookup(QWidget* screen, QLineEdit* code, QLineEdit* name);
// The material a stock report screen takes: by its code box any material of that code
// (`quickCode` false), by its quick code box only an active raw or packing material. A material
// found goes into the code and name boxes and hides the lookup list; a failure is shown on `screen`.
std::optional<Material> takeReportMaterial(QWidget* screen, const QString& typed, bool quickCode, QLineEdit* code,
                                           QLineEdit* name, LookupGrid* lookup);

// The twin ledger screens: the material ledger (PlntItemLedger) and the bin card (BinCard). Both
// take a material, list its lots, build the grid from the ledger's rows (ProductLedger.h) over the
// whole material ("&Show") or one lot ("BatchWise"), open the document behind a line, print and
// export. The material ledger also recalculates the material's lot stock ("Update").
class LedgerScreen : public QWidget {
    Q_OBJECT
public:
    // What the buttons and keys do; tests call them directly.
    // Enter in TxtICode (any material of that code), or the quick code box TxtISR (`quickCode`: only
    // an active raw or packing material); false when there is none.
    bool takeMaterial(const QString& code, bool quickCode = false);
    bool showLedger();                      // "&Show"
    bool showBatchWise();                   // "BatchWise"
    bool openSourceDocument(int row);       // double click or Enter on a grid row
    QPrintPreviewDialog* print();           // "&Print"
    QString exportGrid();                   // "&Export"
    const LedgerResult& result() const { return m_result; }
    const QList<LedgerLot>& lots() const { return m_lots; }

    QLabel* Label3;
    QLineEdit* TxtICode;
    QLineEdit* TxtIName;
    QLineEdit* TxtISR;
    QComboBox* CmbBat;
    QDateEdit* dtpfrom;
    QDateEdit* dtpto;
    QLabel *LblOpStk, *LblIn, *LblOut, *LblClStk;
    QPushButton *CmdShow, *CmdBatchWise, *CmdPrint, *CmdExport, *CmdClose;
    ReportGrid* PGrid;
    LookupGrid* IGrid;
    QComboBox* CmbMfg; // the material ledger's manufacturer list (hidden); none on the bin card

protected:
    LedgerScreen(bool binCard, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutGrid();
    bool build(bool batchWise);
    bool m_binCard;
    QList<LedgerLot> m_lots;
    LedgerResult m_result;
};

class PlntItemLedger : public LedgerScreen {
    Q_OBJECT
public:
    explicit PlntItemLedger(QWidget* parent = nullptr);
    bool update(); // "Update": RecalcLotStock for the material at this site
    QPushButton* CmdUpdate;

protected:
    bool event(QEvent* event) override;
};

class BinCard : public LedgerScreen {
    Q_OBJECT
public:
    explicit BinCard(QWidget* parent = nullptr);
};

// "Update" of the screens that recalculate a material's lot stock: RebuildAndRecalcLotStock (the
// material's movement journal rebuilt, then RecalcLotStock) for the material in `code` at this site, then "Product stock updation done."; a refusal is shown (the cursor to `name`
// when there is no material). Only for a user who holds the screen whose work this is
// (kLotStockUpdateScreen, "Material Status Check"): a user who holds the ledger alone is refused
// (noRightToUpdateLotStock), one deleted meanwhile is told so, and nothing is written. False when
// refused. The material ledger's Update is enabled only while the right is his.
inline const QString kLotStockUpdateScreen = QStringLiteral("PlntItemUpdate");
QString noRightToUpdateLotStock();
// Why the user may not update lot stock now, "" when he may (read from the registry).
QString lotStockUpdateRefusalNow();
bool updateLotStock(QWidget* screen, QLineEdit* code, QLineEdit* name);

// Opens the screen of the document behind a ledger line and loads that document: 10 the goods
// receipt note, 20 the batch manufacturing record, 22 the test request. False for any other type or
// a document the screen does not find.
bool openLedgerDocument(const DocumentLink& link, QWidget* parent = nullptr);

} // namespace tarex
