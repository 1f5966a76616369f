#pragma once
#include "frame/ChooserRoutes.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QGroupBox;
class QLabel;
class QListWidget;
class QTimer;

namespace tarex {

// The division lines of the chooser: "DivCD-Divnm" for each MstDiv row, each followed by an empty line.
QStringList divisionLines();

// The division chooser: the user picks a division and the screen of the mode word opens with it.
class PlntEnt : public QDialog {
    Q_OBJECT
public:
    explicit PlntEnt(const QString& modeWord, QWidget* parent = nullptr);

    // What a menu item does: a firm fixed to one division opens the target at once; otherwise the
    // chooser is shown (modal unless `modal` is false, which tests use).
    static PlntEnt* open(const QString& modeWord, QWidget* parent = nullptr, bool modal = true);

    // Enter on the selected line of the list.
    void dispatchSelected();
    // The automatic pick of a firm fixed to one division; false when no line begins with it.
    bool autoPick(const QString& divCd);
    QString modeLetter() const { return property("tag").toString(); }

    QGroupBox* FraSDivCD;
    QListWidget* LstDivCD;
    QLabel* LblDivCD;
    QTimer* Timer1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dispatch(const QString& line);
    bool m_listRead = false; // the division list was read (a failure was said)
};

} // namespace tarex
