/*
 * Edits, searches and formats strings by 1-based positions, where a search result of 0 means
 * nothing was found. Editing functions change their argument in place, padding with blanks where a
 * write starts past the end. The word functions build on each other: Scan finds the next delimiter
 * or non-delimiter, StrWordCount and StrWordStart step through a text with it, and StrWordLength
 * and StrWord start from the result. They share strDelimiters, which StrInit resets; StrWordJump
 * looks at blanks only.
 */
#include "common/str.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/host/text/ascii.h"

namespace qz {
namespace {

constexpr char kBlank = ' ';
constexpr char kTab = '\t';
constexpr int kTabWidth = 8;

std::string strDelimiters = "\t ,";

bool IsDelimiter(char c) { return strDelimiters.find(c) != std::string::npos; }

void CutToMax(std::string& s) {
  if (s.size() > static_cast<std::size_t>(kMaxStr)) s.resize(kMaxStr);
}

int Len(std::string_view s) { return static_cast<int>(s.size()); }

// The scales of 0 to 30 decimals, each the double the C library's pow(10, d)
// gives: 10^23 lies almost halfway between two doubles, and pow takes the
// upper one where the literal 1e23 takes the lower. A table keeps the
// programs off the maths library.
constexpr std::array<double, 31> kDecimalScales = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
    1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
    1e22, 0x1.52d02c7e14af7p+76, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30};

// x rounded to a whole number, halves away from zero, for |x| < 2^53: the
// truncation and the fraction left over are both exact there; the sign of
// a zero stays (-0.3 gives -0).
double RoundHalfAway(double x) {
  double whole = static_cast<double>(static_cast<std::int64_t>(x));
  if (x - whole >= 0.5) {
    whole += 1;
  } else if (whole - x >= 0.5) {
    whole -= 1;
  }
  return std::copysign(whole, x);
}

// Position p of s (1-based); a blank outside the string, so that the word
// jump is safe from any start.
char At(std::string_view s, int p) { return (p >= 1 && p <= Len(s)) ? s[static_cast<std::size_t>(p - 1)] : kBlank; }

// Tests position p itself first, then moves towards the end or the start; a start outside the
// string gives 0. A dir of 0 counts as forward.
template <class Pred>
int Scan(std::string_view s, int dir, int p, Pred wanted) {
  if (s.empty() || p < 1 || p > Len(s)) return 0;
  const int step = dir >= 0 ? 1 : -1;
  for (; p >= 1 && p <= Len(s); p += step) {
    if (wanted(s[static_cast<std::size_t>(p - 1)])) return p;
  }
  return 0;
}

// Makes s at least `len` long with blanks (the gap that overwriting or
// filling past the end leaves).
void PadTo(std::string& s, int len) {
  if (Len(s) < len) s.append(static_cast<std::size_t>(len - Len(s)), kBlank);
}

}  // namespace

void StrInit() { strDelimiters = "\t ,"; }

void StrSetLength(std::string& s, int n) {
  // A length out of range leaves s as it is rather than clamping.
  if (n < 0 || n > kMaxStr) return;
  s.resize(static_cast<std::size_t>(n), kBlank);
}

void StrTrimLeft(std::string& s) {
  const auto first = s.find_first_not_of(kBlank);
  s.erase(0, first == std::string::npos ? s.size() : first);
}

void StrTrimRight(std::string& s) {
  const auto last = s.find_last_not_of(kBlank);
  s.resize(last == std::string::npos ? 0 : last + 1);
}

std::string StrUpper(std::string_view s) { return platform::UpperAscii(s); }

void StrOverwrite(std::string_view t, std::string& s, int p) {
  if (p < 1 || p > kMaxStr || Len(s) >= kMaxStr) return;
  // At most the places from p to 255 are written: p = 254 leaves room for two characters.
  const int count = std::min(Len(t), kMaxStr + 1 - p);
  // The gap must be filled first, since replace needs a start inside the string: "XY" at 5 over
  // "abc" pads to six places and gives "abc XY".
  PadTo(s, p + count - 1);
  s.replace(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(count), t.substr(0, static_cast<std::size_t>(count)));
}

void StrFillRange(char c, std::string& s, int p, int k) {
  if (p < 1 || p > kMaxStr || k < 0) return;
  if (k > kMaxStr + 1 - p) k = kMaxStr + 1 - p;
  PadTo(s, p + k - 1);
  std::fill_n(s.begin() + (p - 1), k, c);
}

void StrDeleteKeep(std::string& s, int p, int k) {
  const int old = Len(s);
  if (p >= 1 && p <= old && k > 0) s.erase(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(k));
  // Blanks make up for what was erased: deleting 2 places at 2 from "abcd" gives "ad" and two
  // blanks.
  PadTo(s, old);
}

void StrInsertKeep(std::string_view t, std::string& s, int p) {
  const int old = Len(s);
  p = std::clamp(p, 1, old + 1);
  s.insert(static_cast<std::size_t>(p - 1), t);
  CutToMax(s);
  // What the insertion pushed past the old end is dropped: "X" at 2 in "abc" gives "aXb".
  if (Len(s) > old) s.resize(static_cast<std::size_t>(old));
}

std::string StrReal(double r, int w, int d) {
  bool leftAligned = false;
  bool unpadded = false;
  // A width with fewer than two places beyond the decimals selects the unpadded form: w = 3, d = 2
  // does, w = 4, d = 2 gives "1.50".
  if (w - d < 2) w = 0;
  if (w < 0) {
    leftAligned = true;
    w = -w;
  } else if (w == 0) {
    leftAligned = true;
    unpadded = true;
    w = 30;
  }
  d = std::clamp(d, 0, 30);
  w = std::min(w, kMaxStr);
  // Room for the longest result: a sign, 309 digits, the point and 30 decimals.
  char buf[400];
  if (!std::isfinite(r)) r = 0;
  // Halves round away from zero, as the product's number output does;
  // printf alone would round 2.5 to 2.
  const double scale = kDecimalScales[static_cast<std::size_t>(d)];
  // Below 1e15 the scaled value fits RoundHalfAway's exact range; larger values are left to
  // printf's own rounding.
  if (std::fabs(r) * scale < 1e15) r = RoundHalfAway(r * scale) / scale;
  std::snprintf(buf, sizeof buf, "%*.*f", w, d, r);
  std::string out = buf;
  CutToMax(out);
  if (leftAligned) {
    StrTrimLeft(out);
    if (!unpadded) StrSetLength(out, w);
  }
  return out;
}

int StrPosFrom(std::string_view t, std::string_view s, int p) {
  // An empty t counts as not found, where find would report the start position.
  if (t.empty() || s.empty() || p < 1 || p > Len(s)) return 0;
  const auto at = s.find(t, static_cast<std::size_t>(p - 1));
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void StrExpandTabs(std::string& s) {
  for (auto tab = s.find(kTab); tab != std::string::npos; tab = s.find(kTab)) {
    const int p = static_cast<int>(tab) + 1;
    // Blanks up to the next stop: a tab at position 3 becomes 8 - 2 = 6 of them, so the text after
    // it starts at 9. Tabs are replaced from the left, so p already includes the earlier
    // expansions.
    const int blanks = kTabWidth - (p - 1) % kTabWidth;
    s.replace(tab, 1, static_cast<std::size_t>(blanks), kBlank);
    CutToMax(s);
  }
}

int StrScanIn(std::string_view s, int dir, int p) { return Scan(s, dir, p, IsDelimiter); }

int StrScanNotIn(std::string_view s, int dir, int p) {
  return Scan(s, dir, p, [](char c) { return !IsDelimiter(c); });
}

int StrScanNonBlank(std::string_view s, int dir, int p) {
  return Scan(s, dir, p, [](char c) { return c != kBlank; });
}

int StrWordCount(std::string_view s) {
  const int n = Len(s);
  if (n == 0) return 0;
  int count = 0;
  int q = 1;
  do {
    ++count;
    q = StrScanNotIn(s, 1, q);
    // The word was counted before it was found; only delimiters were left, as after "a" in "a,,".
    if (q == 0) return count - 1;
    q = StrScanIn(s, 1, q);
  } while (q != 0 && q != n);
  return count;
}

int StrWordStart(std::string_view s, int n) {
  // With the count checked first, the scans below cannot run out of words and pass on a 0.
  if (n < 1 || StrWordCount(s) < n) return 0;
  int pos = 1;
  int start = 0;
  for (int i = 1; i <= n; ++i) {
    start = StrScanNotIn(s, 1, pos);
    if (i < n) pos = StrScanIn(s, 1, start);
  }
  return start;
}

int StrWordLength(std::string_view s, int n) {
  const int a = StrWordStart(s, n);
  if (a == 0) return 0;
  int e = StrScanIn(s, 1, a);
  // The last word has no delimiter after it, so its end is taken as one past the string: in
  // "ab,cd" word 2 starts at 4 and has length 6 - 4 = 2.
  if (e == 0) e = Len(s) + 1;
  return e - a;
}

std::string StrWord(std::string_view s, int n) {
  const int a = StrWordStart(s, n);
  if (a == 0) return {};
  return std::string(s.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(StrWordLength(s, n))));
}

// Forward goes to the start of the next word, or to the last position if there is none: from 1 in
// "ab  cd" to 5. Unlike in Scan, only dir 1 is forward.
int StrWordJump(std::string_view s, int dir, int p) {
  const int n = Len(s);
  if (dir == 1) {
    while (At(s, p) != kBlank && p < n) ++p;
    while (At(s, p) == kBlank && p < n) ++p;
    return p;
  }
  // Stepping back first makes a jump from the start of a word reach the one before it.
  if (p > 1) --p;
  if (At(s, p) == kBlank) {
    while (At(s, p) == kBlank && p > 1) --p;
    while (At(s, p) != kBlank && p > 1) --p;
    if (At(s, p) == kBlank && At(s, p + 1) != kBlank) ++p;
  } else {
    while (At(s, p) != kBlank && p > 1) --p;
    // The loop stopped on the blank before the word, or at position 1 if the word begins there.
    if (At(s, p) == kBlank) ++p;
  }
  return p;
}

std::string StrCentre(std::string_view s, int w) {
  std::string text(s);
  // Width 0 centres the text within its own length: "ab" with three blanks after it gets one
  // before and two after.
  if (w == 0) {
    w = Len(text);
    StrTrimLeft(text);
    StrTrimRight(text);
  }
  const int len = Len(text);
  if (len >= w) return text;
  const int surplus = w - len;
  std::string out(static_cast<std::size_t>(surplus / 2), kBlank);
  out += text;
  // An odd surplus puts the extra blank on the right.
  out.append(static_cast<std::size_t>(surplus - surplus / 2), kBlank);
  CutToMax(out);
  return out;
}

}  // namespace qz
