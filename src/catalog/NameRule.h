#pragma once
#include <QString>
#include <optional>

namespace tarex {

// How names people type are compared: a firm's name (at registration, in the firm editor, in the
// firm store, against the firm a signed set names) and a user ID (against the service account's IDs
// and the IDs of the registry). Two names are the same when they are drawn alike:
//  - compatibility forms count as what they stand for (NFKC: a fullwidth "Ｘ" is "X", a no-break
//    space a space);
//  - what shows nothing is dropped: format characters (zero-width space and joiners, the byte order
//    mark, the bidirectional controls, tag characters), controls and the default-ignorable marks
//    (the combining grapheme joiner, variation selectors, the Hangul fillers), each taken per
//    character, also one outside the basic plane; a filler drawn as an empty cell (the Hangul
//    filler, its halfwidth form, the blank Braille pattern) is a blank;
//  - a letter of any script drawn as another counts as that one: Unicode's confusable skeletons
//    (UTS #39, through ICU's spoof checker) of the text as typed decide, so a Greek Alpha, a Cyrillic
//    Es, a Cherokee or Lisu letter, a lunate sigma or a palochka is the Latin capital it imitates, and
//    a script small l ("ℓ"), a mathematical "𝐚" or a Latin alpha ("ɑ") the small letter it imitates;
//    a small capital ("ᴛ", "ʀ") is the capital it is drawn as;
//  - then case does not count (the plain Latin letters are taken in capitals before the look-alikes,
//    and the result is folded): so a small letter's look-alike meets the capital too. As the table
//    draws a capital I as a small l, I and L (and 1, |) compare alike;
//  - blanks of any kind are evened to one space and none at either end.
// The name as stored stays as typed: only the comparison goes through this. What it returns is for
// comparing only (a skeleton), never for showing.
QString comparableName(const QString& name);
bool namesMatch(const QString& a, const QString& b);
// A name that shows nothing: empty once compared (only blanks and characters that show nothing).
bool blankName(const QString& name);

// Characters a name drawn on screen hides or is turned by: the bidirectional controls (a right-to-
// left override draws "KRELC" as "CLERK").
bool bidiControl(char32_t c);
// The first character of a text that is not drawn as a character of its own: a bidirectional
// control, another format character, a control (NUL, newline, ESC), a default-ignorable mark, a
// filler drawn as an empty cell or a line or paragraph separator; none when there is none.
std::optional<char32_t> hiddenCharacter(const QString& text);
// The one refusal of a name that holds such a character (a user ID, a firm's name), "" when it holds
// none: `what` opens the sentence ("The user ID"), which names the character's code and whether it
// turns the direction of writing.
QString hiddenCharacterRefusal(const QString& text, const QString& what);

} // namespace tarex
