#pragma once
#include "platform/Columns.h"

namespace tarex {

// The columns of the goods receipt tables, as the catalog declares them; texts carry the caption of
// the box they are typed in, so that a refused value names the field the user knows.
const ColumnTable& receiptHeaderColumns(); // PurMPlnt
const ColumnTable& receiptLineColumns();   // PurDPlnt
const ColumnTable& receiptRefColumns();    // invref
const ColumnTable& returnHeaderColumns();  // PurRetMPlnt: PurMPlnt's columns and Transout
const ColumnTable& returnLineColumns();    // PurRetDPlnt

} // namespace tarex
