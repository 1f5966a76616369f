#pragma once
#include <QString>
#include <QVariant>

namespace tarex {

// An amount in rupees and paise in English words, grouped the Indian way (crore, lakh, thousand,
// hundred), as the printed documents state it: every word followed by one blank, the paise
// introduced by "and Paise ", no word "Rupees". 1234.56 gives
// "One Thousand Two Hundred Thirty Four and Paise Fifty Six ".
// The amount is rounded half up to whole paise on its decimal value as written (1.005 gives one
// paisa, 2.675 sixty-eight; a double is taken in its shortest decimal form, never its binary
// value); nothing left but zero gives "Zero"; an empty or
// non-numeric value gives "". Thousands separators are allowed ("1,20,000"). A negative amount
// gives "Minus " and the words of its size; crores above 99 are themselves written in words
// ("One Hundred Twenty Crore ").
QString amountInWords(const QVariant& amount);

// The single words: "One " .. "Twenty ", "Thirty " .. "Ninty " (the system's printed spellings);
// "" for any other number.
QString numberWord(int n);

} // namespace tarex
