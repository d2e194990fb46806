// The shared line index, the block buffer with its cache, and reading
// texts by number.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/str.h"
#include "tex/tex_internal.h"

namespace qz {

using namespace tex_detail;

namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
constexpr unsigned char kCtrlZ = 26;
constexpr std::uint32_t kBlockMask = 0xFFF;
// The blocks the indexing pass reads from the disk at once (64 KiB).
constexpr std::uint32_t kChunkBlocks = 32;
constexpr std::size_t kChunkBytes = std::size_t{kChunkBlocks} * kBlockSize;

unsigned char* EntryBytes(std::uint32_t e) { return Tex().lineIndex.data() + kEntryBytes * (e - 1); }

// The open slot the reading operations work on, or nullptr with the error
// raised.
TexFileSlot* CurrentOpenSlot() {
  TexState& t = Tex();
  if (!t.initialised) {
    TexSetError(kTexNotInited);
    return nullptr;
  }
  if (t.currentFile == 0 || Slot(t.currentFile).open == 0) {
    TexSetError(kTexFileNotInited);
    return nullptr;
  }
  return &Slot(t.currentFile);
}

// The index entry for a file position counted from 0.
void WritePosition(std::int64_t pos) {
  WriteEntry(static_cast<std::uint32_t>(pos / kBlockSize), static_cast<std::uint32_t>(pos % kBlockSize));
}

struct TextSpan {
  std::int64_t start = 0;
  std::int64_t length = 0;  // 0 for an empty text
  bool whole = false;       // the span reaches the line's end
};

std::int64_t PositionOf(const IndexEntry& e) { return std::int64_t{e.block} * kBlockSize + e.offset; }

// Where text k of the slot lies, with its line end: up to the LF before
// the start of the next line, or, after a last line that Ctrl-Z ends, up
// to the byte behind the Ctrl-Z (the file's end). A line longer than a
// text may be is taken as far as a text and its CR LF reach.
TextSpan TextBounds(const TexFileSlot& slot, int k) {
  const IndexEntry s = ReadEntry(slot.base + static_cast<std::uint32_t>(k));
  const IndexEntry next = ReadEntry(slot.base + static_cast<std::uint32_t>(k) + 1);
  TextSpan span;
  span.start = PositionOf(s);
  const std::int64_t full = std::max<std::int64_t>(0, PositionOf(next) - span.start);
  span.length = std::min<std::int64_t>(full, kMaxText + 2);
  span.whole = span.length == full;
  return span;
}

// Takes the line end off a fetched text: the LF with the CR before it,
// where there is one (a line ended by LF alone keeps its last character),
// or the Ctrl-Z that ends the file's last line. Then the text keeps at
// most 255 characters, as the programs' own line rule does.
void DropLineEnd(bool whole, std::string& text) {
  if (whole && !text.empty()) {
    if (text.back() == static_cast<char>(kLf)) {
      text.pop_back();
      if (!text.empty() && text.back() == static_cast<char>(kCr)) text.pop_back();
    } else if (text.back() == static_cast<char>(kCtrlZ)) {
      text.pop_back();
    }
  }
  if (text.size() > kMaxText) text.resize(kMaxText);
}

// Appends bytes [from, to] of a block buffer, as far as the last read
// delivered them (a file that shrank since its opening gives fewer).
void AppendBytes(const BlockBuffer& b, std::size_t from, std::size_t to, std::string& out) {
  const std::size_t stop = std::min(to + 1, b.count);
  if (from < stop) out.append(reinterpret_cast<const char*>(b.bytes.data()) + from, stop - from);
}

// Fetches the text of the span from the current file; false (the error
// raised) on a read failure.
bool FetchText(const TextSpan& span, std::string& text) {
  TexState& t = Tex();
  text.clear();
  if (span.length == 0) return true;
  const auto b1 = static_cast<std::uint32_t>(span.start / kBlockSize);
  const auto o1 = static_cast<std::size_t>(span.start % kBlockSize);
  const std::int64_t endPos = span.start + span.length - 1;
  const auto be = static_cast<std::uint32_t>(endPos / kBlockSize);
  const auto oe = static_cast<std::size_t>(endPos % kBlockSize);
  if (t.cacheFile != t.currentFile || t.cacheBlock != b1) {
    if (const std::int16_t code = ReadBlock(t.currentFile, b1, t.buffer); code != 0) {
      ForgetCache();
      TexSetError(code);
      return false;
    }
    t.cacheFile = t.currentFile;
    t.cacheBlock = b1;
  }
  if (be == b1) {
    AppendBytes(t.buffer, o1, oe, text);
    return true;
  }
  if (const std::int16_t code = ReadBlock(t.currentFile, be, t.next); code != 0) {
    TexSetError(code);
    return false;
  }
  AppendBytes(t.buffer, o1, kBlockSize - 1, text);
  AppendBytes(t.next, 0, oe, text);
  return true;
}

// Tabs expanded; the tail from "\*" removed, or else the tail from "/*"
// with the blanks before it.
void PrepareText(std::string& text) {
  StrExpandTabs(text);
  if (const int p = StrPosFrom("\\*", text, 1); p > 0) {
    StrSetLength(text, p - 1);
  } else if (const int q = StrPosFrom("/*", text, 1); q > 0) {
    StrSetLength(text, q - 1);
    StrTrimRight(text);
  }
}

}  // namespace

namespace tex_detail {

void WriteEntry(std::uint32_t block, std::uint32_t offset) {
  TexState& t = Tex();
  if (t.fill == 0) return;
  unsigned char* e = EntryBytes(t.fill);
  e[0] = static_cast<unsigned char>(block & 0xFF);
  e[1] = static_cast<unsigned char>(((block >> 8) & 0x0F) << 4 | ((offset >> 8) & 0x0F));
  e[2] = static_cast<unsigned char>(offset & 0xFF);
  t.fill = t.fill >= kIndexFullEntry ? std::uint16_t{0} : static_cast<std::uint16_t>(t.fill + 1);
}

IndexEntry ReadEntry(std::uint32_t e) {
  const unsigned char* b = EntryBytes(e);
  return IndexEntry{(b[0] | std::uint32_t{b[1]} >> 4 << 8) & kBlockMask, (b[2] | (b[1] & 0x0Fu) << 8) & kBlockMask};
}

void ForgetCache() {
  Tex().cacheFile = 0;
  Tex().cacheBlock = 0;
}

std::int16_t ReadBlock(int n, std::uint32_t b, BlockBuffer& into) {
  TexFileSlot& slot = Slot(n);
  into.count = 0;
  if (slot.loadMode == kTexInMemory) {
    auto k = static_cast<std::uint16_t>(kBlockSize);
    MemFileRead(*slot.image, static_cast<std::int32_t>(b * kBlockSize + 1), into.bytes.data(), k);
    into.count = k;
    return 0;
  }
  platform::IoCode code = slot.file.Seek(std::int64_t{b} * kBlockSize);
  if (code == platform::kOk) code = slot.file.Read(into.bytes.data(), kBlockSize, into.count);
  if (code != platform::kOk) Tex().errorCode = code;
  return code;
}

std::int16_t IndexFile(int n) {
  TexState& t = Tex();
  TexFileSlot& slot = Slot(n);
  // The pass runs through the shared buffer: nothing in it stays reusable.
  ForgetCache();
  WriteEntry(0, 0);
  // A regular file on the disk is read forward in chunks of 32 blocks, one
  // system call each where a seek and a read per block cost 64; a memory
  // image and a device go block by block through the block reader. When a
  // chunk cannot be read, the block reader takes over from the chunk's
  // first block on, so that the pass fails at the block that fails, or
  // stops before it, just as a pass of single blocks does.
  bool chunked = slot.loadMode == kTexFromDisk && slot.file.Regular() && slot.file.Seek(0) == platform::kOk;
  std::vector<unsigned char> chunk(chunked ? kChunkBytes : 0);
  std::uint32_t chunkFirst = 0;
  std::size_t got = 0;
  std::int64_t total = 0;
  unsigned char last = 0;
  unsigned char beforeLast = 0;
  for (std::uint32_t b = 0;; ++b) {
    if (chunked && (b == 0 || b == chunkFirst + kChunkBlocks)) {
      chunkFirst = b;
      const std::size_t want = std::size_t{std::min(kChunkBlocks, kMaxBlocks - b)} * kBlockSize;
      chunked = slot.file.Read(chunk.data(), want, got) == platform::kOk;
    }
    const unsigned char* bytes = nullptr;
    std::size_t count = 0;
    if (chunked) {
      const std::size_t at = std::size_t{b - chunkFirst} * kBlockSize;
      bytes = chunk.data() + at;
      count = got > at ? std::min(kBlockSize, got - at) : 0;
    } else {
      if (const std::int16_t code = ReadBlock(n, b, t.buffer); code != 0) return code;
      bytes = t.buffer.bytes.data();
      count = t.buffer.count;
    }
    // An entry after every LF, while the index has room for one.
    const std::int64_t blockStart = std::int64_t{b} * kBlockSize;
    for (std::size_t p = 0; p < count && t.fill != 0;) {
      const void* lf = std::memchr(bytes + p, kLf, count - p);
      if (lf == nullptr) break;
      p = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - bytes) + 1;
      WritePosition(blockStart + static_cast<std::int64_t>(p));
    }
    if (count >= 2) {
      beforeLast = bytes[count - 2];
      last = bytes[count - 1];
    } else if (count == 1) {
      beforeLast = last;
      last = bytes[0];
    }
    total += static_cast<std::int64_t>(count);
    // A last line ended by Ctrl-Z counts as if the Ctrl-Z were CR LF: the
    // next line would start two bytes after it.
    if (count < kBlockSize && total > 0 && last == kCtrlZ && (total == 1 || beforeLast != kLf)) {
      WritePosition(total + 1);
    }
    if (t.fill == 0) return kTexFileTooLarge;
    if (count < kBlockSize) return 0;
    if (b + 1 == kMaxBlocks) return kTexFileTooLarge;
  }
}

void RemoveEntries(int n) {
  TexState& t = Tex();
  const TexFileSlot& closing = Slot(n);
  const std::uint32_t first = closing.base + 1u;
  const std::uint32_t behind = closing.base + closing.count + 2u;
  const auto removed = static_cast<std::uint16_t>(closing.count + 1);
  const std::uint32_t oldFill = t.fill;
  for (int i = 1; i <= kTexMaxFiles; ++i) {
    TexFileSlot& other = Slot(i);
    if (i != n && other.open != 0 && other.base >= first) other.base = static_cast<std::uint16_t>(other.base - removed);
  }
  t.fill = t.fill > 1 ? static_cast<std::uint16_t>(t.fill - removed) : std::uint16_t{1};
  if (oldFill > behind) std::memmove(EntryBytes(first), EntryBytes(behind), kEntryBytes * (oldFill - behind));
  if (t.cacheFile == n) ForgetCache();
}

}  // namespace tex_detail

void TexSelectText(int n) {
  TexState& t = Tex();
  if (!t.initialised || t.currentFile == 0) {
    TexSetError(kTexNotInited);
    return;
  }
  TexFileSlot& slot = Slot(t.currentFile);
  if (slot.open == 0) {
    TexSetError(kTexFileNotInited);
    return;
  }
  if (n < 1 || n > slot.count) {
    TexSetError(kTexInvalidTextNumber);
    return;
  }
  slot.current = static_cast<std::uint16_t>(n);
}

void TexReadLine(std::string& line) {
  if (Tex().errorCode > 0) return;
  TexFileSlot* slot = CurrentOpenSlot();
  if (slot == nullptr) return;
  std::string text;
  // A file without texts reads as one empty line.
  if (slot->count > 0) {
    const TextSpan span = TextBounds(*slot, slot->current);
    if (!FetchText(span, text)) return;
    DropLineEnd(span.whole, text);
  }
  PrepareText(text);
  line = text;
  if (slot->current < slot->count) ++slot->current;
}

int TexTextCount() {
  if (Tex().errorCode > 0) return 0;
  const TexFileSlot* slot = CurrentOpenSlot();
  return slot == nullptr ? 0 : slot->count;
}

}  // namespace qz
