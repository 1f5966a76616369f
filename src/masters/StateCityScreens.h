#pragma once
#include "masters/CodeListForm.h"

class QComboBox;

namespace tarex {

// States (MstState): a typed two-letter code, a name and the state's region.
class State : public CodeListForm {
    Q_OBJECT
public:
    explicit State(QWidget* parent = nullptr);

    QLabel* LblRegion;
    QComboBox* CmbRegion; // "code-name" per region, the code as item data

protected:
    void clearExtra() override;
    void loadExtra(const CodeListRecord& r) override;
    void readExtra(CodeListRecord& r) override;
    QWidget* extraField(const QString& column) override;
    QWidget* afterSaveField() override;
};

// Cities (MstCity): a numbered code, a name and the city's head quarter; the head quarter's state
// and that state's region are shown beside it (read only; they follow from the head quarter).
class City : public CodeListForm {
    Q_OBJECT
public:
    explicit City(QWidget* parent = nullptr);

    QLabel* LblHQ;
    QComboBox* CmbHQ;      // head quarters by name (type-in line and list), HQCD as item data
    QLabel* LblState;
    QComboBox* CmbState;   // state names
    QComboBox* CmbStateCD; // hidden: the state codes in the same order
    QLabel* LblRegion;
    QComboBox* CmbRegion;

    // The head quarter chosen in CmbHQ (its code), or a null QVariant when the text names none.
    QVariant chosenHeadQuarter() const;
    // Shows the state of the chosen head quarter and that state's region (the last entries when the
    // catalog does not know them).
    void showHeadQuarterState();

protected:
    void clearExtra() override;
    void loadExtra(const CodeListRecord& r) override;
    void readExtra(CodeListRecord& r) override;
    QWidget* extraField(const QString& column) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool checkHeadQuarter(); // refuses an empty head quarter with its message
    void fillLists();

    bool m_hqCheckPending = false;
};

} // namespace tarex
