#pragma once
#include "reports/BatchDocuments.h"

#include <QWidget>

class QComboBox;
namespace tarex { class LookupGrid; }
class QFrame;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarex {

// The material status check (PlntItemUpdate, "Product Update"): one batch of a material followed
// through every document that carries it (ListBatchDocuments), the A.R. number and date of a row
// corrected in the frame FraItm (SaveARCorrection, behind the leave to modify documents), the
// material's lot stock recalculated ("Update") and the list exported.
class PlntItemUpdate : public QWidget {
    Q_OBJECT
public:
    explicit PlntItemUpdate(QWidget* parent = nullptr);

    // What the keys and buttons do; tests call them directly.
    // Enter in TxtICode (any material of that code), or the quick code box TxtISR (`quickCode`: only
    // an active raw or packing material); false when there is none.
    bool takeMaterial(const QString& code, bool quickCode = false);
    bool batchWise();                       // "BatchWise"
    bool openCorrection(int row);           // double click or Enter on a document row
    bool saveCorrection();                  // ">>"
    bool update();                          // "Update"
    QString exportGrid();                   // "&Export"
    const QList<BatchDocument>& documents() const { return m_documents; }
    int correctionRow() const { return m_correctionRow; }

    LookupGrid* IGrid;
    QLineEdit* TxtICode;
    QLineEdit* TxtIName;
    QLineEdit* TxtISR;
    QComboBox* CmbDiv;
    QComboBox* CmbBat;
    QComboBox* CmbIMfg;
    QComboBox* CmbIBatch;
    QComboBox* CmbIExp;
    QPushButton *CmdBatchWise, *CmdUpdate, *CmdExport, *CmdClose;
    QTableWidget* PGrid;
    QFrame* FraItm;
    QLineEdit* TxtARNo;
    QLineEdit* MskARDt;
    QPushButton* CmdOK;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutGrid();
    void fillBatches();
    QList<BatchDocument> m_documents;
    int m_correctionRow = -1;
};

} // namespace tarex
