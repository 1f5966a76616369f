#pragma once
#include "frame/DocumentForm.h"
#include "qc_requests/TestRequestStore.h"

class QComboBox;
class QDateEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarex {

// The common part of the screens that show one test request (the request screen and the sample
// screen): the request's fields in the header, the step lamps, the division and bill type written
// down the side, and the List button. The fields are shown, not typed, unless a screen unlocks its
// own; a screen lays them out with putPair() and fills the rest of its record itself.
class RequestForm : public DocumentForm {
    Q_OBJECT
public:
    QLabel* LblHead;
    QLabel* LblDisplay;
    QLabel* LblD;
    QLabel* LblR;
    QLabel* Stp1;
    QLabel* Stp2;
    QComboBox* CmbDivCD;
    QComboBox* CmbType;
    QLabel* LblReqNo;
    QDateEdit* DtpReqDt;
    QLabel* LblSMPNo;
    QDateEdit* DtpSMPDt;
    QLineEdit* TxtSmpBy;
    QLabel* LblARNo;
    QDateEdit* DtpARDt;
    QLabel* LblReArNo;
    QDateEdit* DtpReArDt;
    QLineEdit* TxtPCode;
    QLineEdit* TxtName;
    QLineEdit* TxtICode;
    QLineEdit* TxtIName;
    QLineEdit* TxtBatch;
    QComboBox* CmbMfg;
    QComboBox* CmbParty;
    QLabel* LblMfg;
    QLabel* LblExp;
    QLineEdit* TxtQty;
    QLineEdit* TxtPack;
    QLineEdit* TxtOPack;
    QLabel* LblSRNNo;
    QDateEdit* DtpSRNDt;
    QLabel* LblRefNo;
    QDateEdit* DtpRefDt;
    QLineEdit* TxtConvRatio;
    QLineEdit* TxtSQty;
    QComboBox* CmbTestType;
    QLineEdit* TxtLblReq;
    QComboBox* CmbMatSta;
    QLineEdit* TxtStrToQcQa;
    QLineEdit* TxtSendBy;
    QLineEdit* TxtTestBy;
    QLineEdit* TxtCPPrnDes;
    QLineEdit* TxtGRRate;
    QLineEdit* TxtRate;
    QPushButton* CmdList;

protected:
    RequestForm(const QString& formName, const QString& heading, QWidget* parent);

    // The header's top row (heading, lamps, division and bill type) and the grid of captions and
    // fields below it, four pairs a row.
    QHBoxLayout* topRow() const { return m_top; }
    QGridLayout* fieldGrid() const { return m_grid; }
    void putPair(int row, int pair, const QString& caption, QWidget* a, QWidget* b = nullptr);
    // The rows both screens show alike: the request and its receipt note; the analytical reports;
    // the supplier, material and lot (three rows, the next free row is returned); the store's remark.
    void putRequestRow(int row);
    void putReportRow(int row);
    int putLotRows(int row);
    void putStoreRemarkRow(int row);
    QFont headingFont() const;

    // The lists of the header: divisions, test types, makers and third parties.
    void fillRequestLists();
    // CmbDivCD on the division handed over by the chooser.
    void showChosenDivision();
    // Empties the common fields; the dates take `today`.
    void clearRequest(const QDate& today);
    // The common fields of a listed or found request (dates it lacks show `today`).
    void showRequest(const RequestLine& l, const QDate& today);
    // Green (red 0, green 128, blue 0) for a lamp that is on, else red.
    static void paintLamp(QLabel* lamp, bool on);
    QDate serverDate();

    // The columns of the list of requests below the header: a line's material and batch (they stay
    // in view with its serial number when the list is scrolled sideways) and its quantity.
    static constexpr int kListName = 8, kListBatch = 10, kListQty = 13;

    static QString numberText(int n);           // "" for 0
    static QString shownDate(const QDate& d);   // "dd/MM/yyyy", "" for none
    static QString vertical(const QString& two); // "P\nH"

private:
    QHBoxLayout* m_top = nullptr;
    QGridLayout* m_grid = nullptr;
};

} // namespace tarex
