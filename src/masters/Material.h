#pragma once
#include "platform/Db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace tarex {

// A material of MstItem: a raw material ("RM"), a packing material ("PM") or a finished product
// ("FG"; imported rows may also carry "PS"). Its code is the mode's two letters and a number of at
// least four digits (RM0001, PM0012, RM10000), given at its first save and never changed.
struct Material {
    QString code;                       // ItmCD; empty for a material not yet saved
    QString name;                       // ItmNM, upper case
    QString kind = QStringLiteral("I"); // KOP: A active, I in active, F finish, P primary, S secondary
    QString mode = QStringLiteral("RM");
    QString division;                   // DivCD
    double inwardUnits = 0;             // IUnit: so many inward units ...
    QString inwardPack = QStringLiteral("no.");
    double outwardUnits = 0;            // OUnit: ... make so many outward units
    QString outwardPack = QStringLiteral("no.");
    double testWeight = 0;              // TestWeight: drawn for one quality-control test
    int retestMonths = 0;               // ReTestAfter
    bool deactivated = false;           // DAct
    QString deactivatedOn;              // DAct_Dt, "dd/mm/yyyy"; "__/__/____" for a material in use (stored NULL)
    bool ownMaterial = false;           // OMat
    QString formulaNo;                  // MstFNo
    QString hsnCode;                    // HSNCode
    double sgst = 0, cgst = 0, igst = 0; // per cent
    QString addBy, addAt, modBy, modAt; // audit stamps as stored
    int version = 0;                    // as loaded: an update saves over only that version
};

// The longest material code: the mode and its serial ("RM0001", ..., "RM10000" and on), as wide as
// the ItmCD columns. Every box and grid column that shows or takes a material code is sized from it.
inline constexpr int kMaterialCodeLength = 10;
// The width in pixels of a grid column or box that shows a whole material code.
inline constexpr int kMaterialCodeWidth = kMaterialCodeLength * 9 + 8;

// Reading and writing materials. Every routine works on the catalog it is given and throws DbError
// on failure, with nothing written.
namespace MaterialStore {

// The text of the date box of a material in use (an untouched box); DAct_Dt holds NULL then.
inline constexpr const char* kNoDate = "__/__/____";

// The list entries of the screen.
QStringList modeEntries();  // "FG-Finish Goods", "RM-Raw Material", "PM-Packing Material"
QStringList kindEntries();  // "Active", "In Active", "Finish", "Primary", "Secondary"
QStringList packEntries();  // "no.", "kg.", "gm.", "ltr.", "ml.", "roll"

// The material of that code, or nothing.
std::optional<Material> load(Db& db, const QString& code);

// Who saves, for the level rules of the masters.
struct Saver {
    QString user, level;
    bool modifyPressed = false;
};

// Saves a material: a new one (empty code) is inserted under the next code of its mode, inside one
// transaction that takes the code under its series' lock (a save of the same mode on another
// workstation is waited for); a stored one is updated under its code (its mode may change, its code keeps its
// letters). Returns the code. Refuses (DbError, nothing written) a level that may not save, an empty
// name, a unit, test weight or GST rate that is not a number or is infinite (naming it), a new
// material of a mode that createsMode refuses, an update of a material that is no longer stored, and
// one of a material another workstation saved since it was loaded (material.version). Quantities are stored with three decimals and the GST rates with two; DAct_Dt
// holds the de-activation day as "dd/mm/yyyy", NULL for a material in use.
QString save(Db& db, Material material, const Saver& saver);

// The message for a new material whose mode this screen does not create (finished goods).
QString notCreatedHereMessage(const QString& mode);
// True for the modes that get new codes here: raw and packing materials; finished products too in a
// catalog that no head office feeds (its masters are still the standalone starter masters), where
// nothing else would bring them.
bool createsMode(Db& db, const QString& mode);
// The message shown when a new material was saved under another code than the one typed.
QString codeGivenMessage(const QString& typedCode, const QString& givenCode);

// The next code of a mode, read now (for display; the save takes its own inside its transaction).
QString nextCode(Db& db, const QString& mode);

// Every material code in code order (the "<<" and ">>" walk).
QStringList codes(Db& db);

// The rows of the material master's own lookup and list: every material, de-activated ones too, as
// maps with the keys "itmcd", "itmnm", "ipack", "mode", "dact". By code or by name.
QList<QVariantMap> allMaterials(Db& db, bool byName);

// What documents offer: the materials in use (DAct 0) of one mode, by code or by name, with the
// columns the document screens read ("itmcd", "itmnm", "mode", "divcd", "iunit", "ipack", "ounit",
// "opack", "omat", "hsncode", "sgst", "cgst", "igst", "testweight", "retestafter").
QList<QVariantMap> activeMaterials(Db& db, const QString& mode, bool byName);
// One material in use of that mode, or nothing (a de-activated material, or one of another mode).
std::optional<Material> findActive(Db& db, const QString& code, const QString& mode);
// The material lookup by code of every screen: one material in use (DAct 0 or empty) whose mode is
// one of `modes` (any mode when empty), or nothing. The code is taken trimmed, in any case.
std::optional<Material> findActive(Db& db, const QString& code, const QStringList& modes);
// The modes of stock materials: raw and packing materials.
inline const QStringList kStockModes{QStringLiteral("RM"), QStringLiteral("PM")};

} // namespace MaterialStore

} // namespace tarex
