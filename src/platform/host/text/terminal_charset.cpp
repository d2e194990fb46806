#include "platform/host/text/terminal_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/host/text/ascii.h"
#include "platform/host/text/cp437.h"

namespace qz::platform {
namespace {

// For each code page 437 character, one ASCII character that looks like
// it, for a set that lacks the glyph: letters lose their accents, lines
// and corners become "- | +", blocks "#", arrows "^ v < >".
constexpr std::string_view kAsciiLow = " oo*****#o#oodd*><|!PS-|^v><L-^v";  // 0x00-0x1F
constexpr std::string_view kAsciiHigh =                                     // 0x80-0xFF
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--?" "?!<>"
    "###|++++++|+++++"
    "++++-++++++++-++"
    "+++++++++++#####"
    "asGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
constexpr char kAsciiDel = '^';  // 0x7F, the house

// The VT100 line-drawing character that stands for a code page 437 line,
// corner, shade or block (the double lines as the single ones); 0 for none.
char LineDrawingName(unsigned char c) {
  struct Group {
    char name;
    std::string_view members;
  };
  static constexpr Group kGroups[] = {
      {'x', "\xB3\xBA"},             // vertical line
      {'q', "\xC4\xCD"},             // horizontal line
      {'u', "\xB4\xB5\xB6\xB9"},     // right T-piece
      {'k', "\xBF\xB7\xB8\xBB"},     // top-right corner
      {'m', "\xC0\xC8\xD3\xD4"},     // bottom-left corner
      {'v', "\xC1\xCA\xD0\xCF"},     // bottom T-piece
      {'w', "\xC2\xCB\xD2\xD1"},     // top T-piece
      {'t', "\xC3\xCC\xC7\xC6"},     // left T-piece
      {'n', "\xC5\xCE\xD7\xD8"},     // cross
      {'j', "\xD9\xBC\xBD\xBE"},     // bottom-right corner
      {'l', "\xDA\xC9\xD6\xD5"},     // top-left corner
      {'a', "\xB0\xB1\xB2"},         // shades: the checker board
      {'0', "\xDB"},                 // full block
  };
  for (const Group& g : kGroups) {
    if (g.members.find(static_cast<char>(c)) != std::string_view::npos) return g.name;
  }
  return 0;
}

char AsciiLookAlike(unsigned char c) {
  if (c < 0x20) return kAsciiLow[c];
  if (c == 0x7F) return kAsciiDel;
  if (c >= 0x80) return kAsciiHigh[c - 0x80];
  return static_cast<char>(c);
}

// One iconv conversion descriptor, closed at the end of its scope.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (Ok()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // `in` converted whole; nothing when the set lacks a character of it
  // or it is cut off in the middle of one (then `incomplete`, if given).
  std::optional<std::string> Convert(std::string_view in, bool* incomplete = nullptr) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
    std::string src(in);
    char out[16];
    char* inPtr = src.data();
    std::size_t inLeft = src.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    const bool failed = ::iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1);
    if (incomplete != nullptr) *incomplete = failed && errno == EINVAL;
    if (failed || inLeft != 0) return std::nullopt;
    return std::string(out, static_cast<std::size_t>(outPtr - out));
  }
  // Whether `in` is the start of a longer character.
  bool Incomplete(std::string_view in) {
    bool incomplete = false;
    (void)Convert(in, &incomplete);
    return incomplete;
  }

 private:
  iconv_t cd_;
};

// "UTF-8", "utf8", "UTF8" alike.
bool NamesUtf8(std::string_view codeset) {
  std::string folded;
  for (char c : codeset) {
    if (c != '-' && c != '_') folded += UpperAsciiChar(c);
  }
  return folded == "UTF8";
}

// The code page 437 character that shows as `cp`: the graphics of the
// control bytes (as Cp437ToUtf8 writes them) included.
std::optional<unsigned char> Cp437OfGlyph(char32_t cp) {
  if (const auto c = Cp437FromUnicode(cp); c && cp >= 0x20 && cp != 0x7F) return c;
  for (int c = 0x01; c < 0x80; c = c == 0x1F ? 0x7F : c + 1) {
    if (Cp437Glyph(static_cast<unsigned char>(c)) == cp) return static_cast<unsigned char>(c);
  }
  return std::nullopt;
}

}  // namespace

TerminalCharset::TerminalCharset() {
  for (int c = 0; c < 256; ++c) {
    std::string bytes;
    AppendUtf8(bytes, Cp437Glyph(static_cast<unsigned char>(c)));
    Glyph& g = glyphs_[static_cast<std::size_t>(c)];
    g.length = static_cast<unsigned char>(bytes.size());
    bytes.copy(g.bytes.data(), bytes.size());
  }
}

TerminalCharset TerminalCharset::ForCodeset(std::string_view codeset, const LineDrawing& lines) {
  TerminalCharset set;
  if (NamesUtf8(codeset)) return set;
  set.kind_ = CharsetKind::kAscii;
  set.codeset_ = std::string(codeset);
  Converter toSet(std::string(codeset), "UTF-8");
  Converter fromSet("UTF-8", std::string(codeset));
  if (toSet.Ok() && fromSet.Ok()) {
    // An 8-bit set: no byte of it is the start of a longer character.
    bool eightBit = true;
    for (int b = 0x80; b < 0x100 && eightBit; ++b) eightBit = !fromSet.Incomplete(std::string(1, static_cast<char>(b)));
    for (int b = 0x80; b < 0x100 && eightBit; ++b) {
      const auto utf8 = fromSet.Convert(std::string(1, static_cast<char>(b)));
      if (!utf8) continue;
      const Utf8Char u = DecodeUtf8(*utf8);
      if (u.status != Utf8Char::kValid) continue;
      const auto c = Cp437FromUnicode(u.cp);
      if (c && *c >= 0x20 && *c != 0x7F) set.input_[static_cast<std::size_t>(b - 0x80)] = *c;
      set.kind_ = CharsetKind::kEightBit;  // a set with characters beyond ASCII
    }
  }
  // The line-drawing set is of use only when the entry can enter and leave it.
  const bool haveLines = !lines.enter.empty() && !lines.exit.empty();
  if (haveLines) set.lines_ = lines;
  for (int c = 0; c < 256; ++c) {
    const auto ch = static_cast<unsigned char>(c);
    Glyph& g = set.glyphs_[static_cast<std::size_t>(c)];
    g = Glyph{};
    if (set.kind_ == CharsetKind::kEightBit) {
      std::string utf8;
      AppendUtf8(utf8, Cp437Glyph(ch));
      const auto own = toSet.Convert(utf8);
      if (own && own->size() == 1 && static_cast<unsigned char>((*own)[0]) >= 0x20 && (*own)[0] != 0x7F) {
        g.bytes[0] = (*own)[0];
        g.length = 1;
        continue;
      }
    } else if (ch >= 0x20 && ch < 0x7F) {
      g.bytes[0] = static_cast<char>(ch);
      g.length = 1;
      continue;
    }
    const char name = LineDrawingName(ch);
    if (haveLines && name != 0) {
      // acsc pairs: the VT100 name, then the byte the terminal draws it with.
      for (std::size_t i = 0; i + 1 < lines.acsc.size(); i += 2) {
        if (lines.acsc[i] == name) {
          g.bytes[0] = lines.acsc[i + 1];
          g.length = 1;
          g.inLines = true;
          break;
        }
      }
      if (g.inLines) continue;
    }
    g.bytes[0] = AsciiLookAlike(ch);
    g.length = 1;
  }
  return set;
}

void TerminalCharset::Append(std::string& out, unsigned char c, bool& inLines) const {
  const Glyph& g = glyphs_[c];
  if (g.inLines != inLines) {
    out += g.inLines ? lines_.enter : lines_.exit;
    inLines = g.inLines;
  }
  out.append(g.bytes.data(), g.length);
}

std::string TerminalCharset::Text(std::string_view cp437) const {
  std::string out;
  bool inLines = false;
  for (char c : cp437) Append(out, static_cast<unsigned char>(c), inLines);
  if (inLines) out += lines_.exit;
  return out;
}

std::string TerminalCharset::FromUtf8(std::string_view utf8) const {
  if (kind_ == CharsetKind::kUtf8) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  bool inLines = false;
  std::optional<Converter> own;  // opened for the first character code page 437 lacks
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char u = DecodeUtf8(utf8.substr(i));
    const std::string_view ch = utf8.substr(i, u.length);
    i += u.length;
    if (u.status == Utf8Char::kValid && (u.cp < 0x20 || u.cp == 0x7F)) {
      if (inLines) out += lines_.exit;
      inLines = false;
      out += static_cast<char>(u.cp);
      continue;
    }
    const auto c = u.status == Utf8Char::kValid ? Cp437OfGlyph(u.cp) : std::nullopt;
    if (c) {
      Append(out, *c, inLines);
      continue;
    }
    if (inLines) out += lines_.exit;
    inLines = false;
    std::optional<std::string> bytes;
    if (u.status == Utf8Char::kValid && u.cp >= 0xA0 && kind_ == CharsetKind::kEightBit) {  // no C1 control
      if (!own) own.emplace(codeset_, "UTF-8");
      if (own->Ok()) bytes = own->Convert(ch);
    }
    const bool usable = bytes && bytes->size() == 1 && static_cast<unsigned char>((*bytes)[0]) >= 0x80;
    out += usable ? (*bytes)[0] : '?';
  }
  if (inLines) out += lines_.exit;
  return out;
}

std::string CodesetOfLocaleName(std::string_view name) {
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return "ANSI_X3.4-1968";
  std::string_view set = name.substr(dot + 1);
  set = set.substr(0, set.find('@'));
  return set.empty() ? "ANSI_X3.4-1968" : std::string(set);
}

std::string LocaleCodeset() {
  // The environment's locale for character types, taken only for the
  // question and then put back, so the program's own stays as it was.
  // (Not newlocale: with LOCPATH set, glibc's newlocale leaks its copy
  // of the path.)
  const char* before = ::setlocale(LC_CTYPE, nullptr);
  const std::string kept = before != nullptr ? before : "C";
  if (::setlocale(LC_CTYPE, "") != nullptr) {
    std::string set = ::nl_langinfo(CODESET);
    ::setlocale(LC_CTYPE, kept.c_str());
    return set;
  }
  // Not installed: the set its name says.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') return CodesetOfLocaleName(v);
  }
  return "ANSI_X3.4-1968";
}

}  // namespace qz::platform
