// Start-up texts of the print utility: its messages, the weekday and month
// names and the names of its printer definition and header files, taken
// from the product's text file QZ.TEX in place of the built-in ones.
#pragma once

namespace qz {

// The product's text file, read at start-up.
inline constexpr char kQzpTextFile[] = "QZ.TEX";

// Reads the texts and releases the text library again; without a usable
// QZ.TEX the built-in texts stay, and nothing is reported.
void QzpReadStartupTexts();

}  // namespace qz
