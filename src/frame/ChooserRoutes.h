#pragma once
#include <QString>
#include <QStringList>
#include <optional>

namespace tarex {

// Where a mode word of the division chooser leads. The menu reads these without the chooser's window.
struct ChooserRoute {
    QString modeWord;
    QString targetForm;   // empty: the word is known but opens nothing here
    QString caption;      // window caption and heading LblHead set on the target (empty: none)
    QString modeLetter;   // the chooser's tag handed to the target (empty: none)
    enum class Note { None, Return, Transfer } note = Note::None;
};
std::optional<ChooserRoute> chooserRoute(const QString& modeWord);
QStringList chooserModeWords();

} // namespace tarex
