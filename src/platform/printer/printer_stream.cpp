/*
 * Holds back the start of a print job until its commands show whether it is PCL or ESC/P, then
 * replays the held bytes into the matching interpreter. Feed gathers bytes and asks LanguageOf
 * after each piece; once Decide has set the language, later bytes go straight through. Finish
 * settles a job that is still open, so it belongs after the last Feed.
 */
#include "platform/printer/printer_stream.h"

namespace qz::platform {
namespace {

constexpr char kEsc = 27;
constexpr char kFormFeed = 12;
// A job held this long without a telling command is read as ESC/P.
constexpr std::size_t kMaxHeld = 64 * 1024;

bool Lower(char c) { return c >= 'a' && c <= 'z'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

PrinterLanguage LanguageOf(std::string_view start, std::size_t& from, bool complete) {
  const PrinterLanguage open = complete ? PrinterLanguage::kEscp : PrinterLanguage::kUndecided;
  for (std::size_t i = from; i < start.size(); ++i) {
    if (start[i] == kFormFeed) return PrinterLanguage::kEscp;
    if (start[i] != kEsc) continue;
    // With ESC & held, two bytes are too few and `from` stays on the ESC; when "l" arrives, the
    // same command is read again and gives PCL.
    from = i;  // a command not seen whole is looked at again
    const auto at = [&](std::size_t k) { return i + k < start.size() ? start[i + k] : '\0'; };
    const std::size_t have = start.size() - i;
    if (have < 2) return open;
    switch (at(1)) {
      case 'E':
        // `i` counts from the job's start, so a reset split between two feeds is still recognised.
        if (i == 0) return PrinterLanguage::kPcl;  // the reset a PCL job begins with
        [[fallthrough]];
      case '9': case '=':
        ++i;
        continue;
      case '&': case '*':
        if (have < 3) return open;
        return Lower(at(2)) ? PrinterLanguage::kPcl : PrinterLanguage::kEscp;
      case '(': case ')':
        if (have < 3) return open;
        if (Digit(at(2))) return PrinterLanguage::kPcl;
        if (!Lower(at(2))) return PrinterLanguage::kEscp;
        if (have < 4) return open;
        return PclValueByte(static_cast<unsigned char>(at(3))) ? PrinterLanguage::kPcl : PrinterLanguage::kEscp;
      case '%':
        if (have < 3) return open;
        return at(2) == '-' ? PrinterLanguage::kPcl : PrinterLanguage::kEscp;
      default:
        return PrinterLanguage::kEscp;
    }
  }
  from = start.size();
  return open;
}

const char* LanguageName(PrinterLanguage language) {
  return language == PrinterLanguage::kPcl ? "PCL" : "ESC/P";
}

PrinterStream::PrinterStream(PrintArea area) : escp_(area), pcl_(area) {}

void PrinterStream::Decide(PrinterLanguage language) {
  // Set before the replay: with the language still undecided, Feed would put the bytes back into
  // held_.
  language_ = language;
  const std::string held = std::move(held_);
  held_.clear();
  Feed(held);
}

void PrinterStream::Feed(std::string_view bytes) {
  switch (language_) {
    case PrinterLanguage::kEscp: escp_.Feed(bytes); return;
    case PrinterLanguage::kPcl: pcl_.Feed(bytes); return;
    case PrinterLanguage::kUndecided: break;
  }
  held_ += bytes;
  // Only the job's first kMaxHeld bytes are looked at, however it is cut.
  const bool enough = held_.size() >= kMaxHeld;
  // A first feed of 70000 bytes is judged by its first 65536, yet Decide passes on all of it. With
  // `enough` true the answer is never undecided, so holding ends here.
  const PrinterLanguage language = LanguageOf(std::string_view(held_).substr(0, kMaxHeld), looked_, enough);
  if (language != PrinterLanguage::kUndecided) Decide(language);
}

void PrinterStream::Finish() {
  // An empty job also gets a language here, ESC/P.
  if (language_ == PrinterLanguage::kUndecided) Decide(LanguageOf(held_, looked_, true));
  if (language_ == PrinterLanguage::kPcl) pcl_.Finish();
  else escp_.Finish();
}

std::vector<PrintedPage> PrinterStream::TakePages() {
  switch (language_) {
    case PrinterLanguage::kEscp: return escp_.TakePages();
    case PrinterLanguage::kPcl: return pcl_.TakePages();
    case PrinterLanguage::kUndecided: break;
  }
  return {};
}

std::vector<std::string> PrinterStream::TakeUnknown() {
  // While the language is open this asks the ESC/P reader, which has been fed nothing yet.
  return language_ == PrinterLanguage::kPcl ? pcl_.TakeUnknown() : escp_.TakeUnknown();
}

JobCounts PrinterStream::Counts() const {
  return language_ == PrinterLanguage::kPcl ? pcl_.Counts() : escp_.Counts();
}

}  // namespace qz::platform
