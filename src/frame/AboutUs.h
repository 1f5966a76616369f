#pragma once
#include "frame/ProgramUpgrade.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tarex {

class Ftp;

// "About Us": the program's version and the log of applied update scripts; once shown it looks on
// the FTP account (off the window's thread, the progress box with Cancel up) for a newer program build and for update scripts of the site's family that this
// workstation lacks, and offers them through "Upgrade Software", which installs only what the head
// office signed and then starts the program anew.
class AboutUs : public QDialog {
    Q_OBJECT
public:
    explicit AboutUs(QWidget* parent = nullptr);
    ~AboutUs() override;

    // The click of CmdUpgrade.
    void upgrade();
    // Whether the look-up on the account that follows the box's first showing has ended.
    bool lookedUp() const { return m_lookedUp; }

    // What follows an upgrade that installed something: by default the windows and the catalog are
    // closed, the program file is started anew and this program ends.
    using Restart = std::function<void(const QString& programFile)>;
    static void setRestart(Restart restart);

    QLabel* LblFrom;
    QLabel* LblVer;
    QTableWidget* RegGrid;
    QComboBox* CmbVerUpd;
    QPushButton* CmdUpgrade;
    QPushButton* CmdOk;
    QLabel* Lbl1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillLog();
    void lookUp();
    bool m_lookUpAsked = false;
    bool m_lookedUp = false;

    std::unique_ptr<Ftp> m_ftp;
    ProgramUpgrade::Offer m_offer;
};

} // namespace tarex
