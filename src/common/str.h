// Operations on the programs' strings: at most 255 code page 437 bytes,
// positions counted from 1. Texts that would grow longer are cut at 255.
#pragma once

#include <string>
#include <string_view>

namespace qz {

constexpr int kMaxStr = 255;

// Start-up step of the unit: sets the word delimiters (tab, blank, comma).
void StrInit();

// Editing helpers.
void StrSetLength(std::string& s, int n);
void StrTrimLeft(std::string& s);
void StrTrimRight(std::string& s);
std::string StrUpper(std::string_view s);
void StrOverwrite(std::string_view t, std::string& s, int p);
void StrFillRange(char c, std::string& s, int p, int k);
void StrDeleteKeep(std::string& s, int p, int k);
void StrInsertKeep(std::string_view t, std::string& s, int p);
std::string StrReal(double r, int w, int d);

// Search and layout helpers. `dir` 0 or more steps forward, below 0 back.
int StrPosFrom(std::string_view t, std::string_view s, int p);
void StrExpandTabs(std::string& s);
int StrScanIn(std::string_view s, int dir, int p);
int StrScanNotIn(std::string_view s, int dir, int p);
int StrScanNonBlank(std::string_view s, int dir, int p);
int StrWordCount(std::string_view s);
int StrWordStart(std::string_view s, int n);
int StrWordLength(std::string_view s, int n);
std::string StrWord(std::string_view s, int n);
int StrWordJump(std::string_view s, int dir, int p);
std::string StrCentre(std::string_view s, int w);

}  // namespace qz
