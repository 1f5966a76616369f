#pragma once
#include <QString>

namespace tarex {

// How names people type are compared: a firm's name (at registration, in the firm editor, in the
// firm store, against the firm a signed set names) and a user ID (against the service account's IDs
// and the IDs of the registry). Two names are the same when they read the same:
//  - compatibility forms count as what they stand for (NFKC: a fullwidth "Ｘ" is "X", a no-break
//    space a space);
//  - what shows nothing is dropped: format characters (zero-width space and joiners, the byte order
//    mark, tag characters), controls and the default-ignorable marks (the combining grapheme joiner,
//    variation selectors, the Hangul fillers), each taken per character, also one outside the basic
//    plane; a filler drawn as an empty cell (the Hangul filler, its halfwidth form, the blank Braille
//    pattern) is a blank;
//  - a letter of the Greek or Cyrillic alphabet that looks like a Latin one counts as that letter
//    ("T" + Greek Alpha + "REX" is "TAREX");
//  - blanks of any kind are evened to one space and none at either end;
//  - case does not count.
// The name as stored stays as typed: only the comparison goes through this.
QString comparableName(const QString& name);
bool namesMatch(const QString& a, const QString& b);
// A name that shows nothing: empty once compared (only blanks and characters that show nothing).
bool blankName(const QString& name);

} // namespace tarex
