// The scanner: the line reader with its decoding stage, and the tokenizer
// that splits one logical line of K.O.B. source into tokens. Quoted texts go
// to the text pool; the token only points there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/encoding.h"
#include "encoding/utf8.h"

namespace quv {

struct Context;
struct SourceText;  // output/provenance.h

enum TokenKind : uint8_t {
  TOKEN_NONE = 0,  // an absent token
  TOKEN_WORD = 1,
  TOKEN_TEXT = 2,
  TOKEN_SYMBOL = 3,
};

// Where a token starts in the source: the 1-based physical line and the
// 1-based byte column in that line. 0/0 for an absent token and for the
// "#end" that the reader delivers at the end of the file.
struct SourcePos {
  uint32_t line = 0;
  uint32_t column = 0;
};

struct Token {
  // Word: normalised; Symbol: the character; Text: "'...'". The view stays
  // valid until the next scan that fills this slot.
  std::string_view text;
  TokenKind kind = TOKEN_NONE;
  uint32_t offset = 0;  // Text only: where its contents start in the pool
  SourcePos pos;
};

constexpr int MAIN_TOKENS = 63;   // slots 1..63 for a main scan
constexpr int NESTED_FIRST = 65;  // slots 65..80 for a nested scan
constexpr int NESTED_LAST = 80;
constexpr int TEXT_POOL_SIZE = 4096;
// The tokenizer reads blocks of bytes and may load up to this many bytes
// past the end of a line (never using them): every line that the reader
// or the decoding stage hands out has that many readable bytes behind it.
constexpr std::size_t LINE_PADDING = 16;
// How many bytes the line reader asks the source for at a time. Its reads
// end at multiples of this size in the source, so a reader from the start
// of the file reads blocks [k * READ_BLOCK, (k + 1) * READ_BLOCK).
constexpr std::size_t READ_BLOCK = std::size_t{1} << 18;

// The token that every absent slot reads as: empty, of kind TOKEN_NONE.
extern const Token ABSENT_TOKEN;

struct TokenLine {
  Token slot[NESTED_LAST + 1];
  // A nested scan leaves main_count alone, so the line that holds a word
  // insertion can still read its tokens after the insertion: an object's
  // "name" line reads its genus and article after translating its text.
  int main_count = 0;                 // slots 1..main_count hold the last main scan
  int nested_count = NESTED_FIRST - 1; // slots 65..nested_count hold the last nested scan

  // Token i under the absent-token rule: a slot beyond the last scan that
  // filled it reads as ABSENT_TOKEN, whatever an earlier scan left there.
  // Translators read tokens many times per line, so this is inline.
  const Token& token(int i) const {
    if (i >= 1 && i <= MAIN_TOKENS) return i <= main_count ? slot[i] : ABSENT_TOKEN;
    if (i >= NESTED_FIRST && i <= NESTED_LAST) return i <= nested_count ? slot[i] : ABSENT_TOKEN;
    return ABSENT_TOKEN;
  }
};

// The contents of the quoted texts of the current main line (and of the
// nested scans made on it), each ended by a byte 0, one after the other.
// A main scan may fill TEXT_POOL_SIZE bytes. The texts of an insertion
// follow, in a second TEXT_POOL_SIZE bytes: an insertion is part of a text
// of the main line, so its texts always fit there, and a nested scan never
// ends the run in the middle of a line already begun in the output.
struct TextPool {
  char bytes[2 * TEXT_POOL_SIZE] = {};
  uint32_t pos = 0;                 // the next free byte
  uint32_t limit = TEXT_POOL_SIZE;  // storing the byte at limit - 1 overflows

  // Stores n bytes; throws Abort with the overflow report once the pool
  // would hold its 4096th byte.
  void append(const char* p, std::size_t n);
  void append(char b) { append(&b, 1); }
  // The text that starts at "offset", up to its byte 0 or the free part.
  std::string_view text_at(uint32_t offset) const;
};

// The tokenizer's character classes, for a reader of the raw bytes (the
// look ahead of the pieces): whether the byte separates tokens (a blank,
// a tab, the byte 160, ","), and whether it belongs to an identifier.
// Bytes from 128 up read otherwise under "#dos" and in UTF-8 lines.
bool separates_tokens(unsigned char ch);
bool in_identifier(unsigned char ch);

// How the reading switches, for the scanner and the dispatcher and for
// the look ahead of the pieces, which follows them over the raw bytes:
// after a line "#dos" the lines are code page 850; after "#iso" or
// "#win", "iso" (the reading that --encoding chose, UTF-8 in a file that
// begins with a byte order mark); a byte order mark at the start of the
// file makes the file UTF-8, but where it is read as Latin-1 alone
// (false: the mark is three characters then).
inline void read_after_dos(SourceEncoding& encoding) { encoding = SourceEncoding::DOS; }
inline void read_after_iso(SourceEncoding& encoding, SourceEncoding iso) { encoding = iso; }
inline bool read_after_byte_order_mark(SourceEncoding& encoding, SourceEncoding& iso) {
  if (encoding == SourceEncoding::LATIN1) return false;
  iso = SourceEncoding::UTF8;
  if (encoding != SourceEncoding::DOS) encoding = SourceEncoding::UTF8;
  return true;
}

// The first line stop (CR, LF or Ctrl-Z) in [p, end), or end; reads
// nothing outside the range. "high" is set if a byte before the stop is
// from 128 up.
const char* find_line_stop(const char* p, const char* end, bool& high);
// The line stops among the 64 bytes at p, a bit for each (bit 0 is p[0]).
uint64_t line_stops_64(const char* p);

// Reads physical lines from the source stream in large blocks. A line ends
// at CR, CR LF or a lone LF; a byte 26 or the end of the stream ends the file.
class LineReader {
 public:
  // "*in" must remain live while this reader is in use. "start" is where
  // the stream stands in the source: a reader may begin inside the file.
  explicit LineReader(std::istream* in = nullptr, uint64_t start = 0) : in_(in), base_(start) {}
  // The next physical line without its line end, as a view into the read
  // buffer that stays valid until the next call, with LINE_PADDING readable
  // bytes behind it; false at the end of the file. A read error throws
  // Abort with the I/O error report.
  bool next(std::string_view& line);
  // The number of physical lines delivered so far.
  uint32_t line_count() const { return count_; }
  // Appends every byte read from now on to "*copy"; null copies nothing.
  void copy_into(std::string* copy) { copy_ = copy; }
  // Whether the line last delivered holds a byte from 128 up.
  bool high_bytes() const { return high_; }
  // Where the line last delivered starts: its offset in the source.
  uint64_t line_start() const { return line_start_; }
  // How many bytes each read asks for, before the first read. Reads still
  // end at multiples of it in the source: with a size that divides
  // READ_BLOCK, a reader that begins inside the file asks for no byte that
  // a reader from its start would not have asked for by then.
  void set_read_block(std::size_t n) { read_block_ = n; }

  // The line stops (CR, LF, Ctrl-Z) and the bytes from 128 up of 64 bytes
  // of the buffer, a bit for each.
  struct Block {
    uint64_t stops = 0, highs = 0;
  };

 private:
  bool fill();
  // The position of the first line stop at or after i, or end_ for none;
  // "high" is set if a byte before it is from 128 up.
  std::size_t find_stop(std::size_t i, bool& high);
  static constexpr std::size_t NO_BLOCK = SIZE_MAX / 2;  // i - NO_BLOCK is never below 64
  std::istream* in_;
  std::string buf_;
  std::size_t read_block_ = READ_BLOCK;
  uint64_t base_;        // the offset in the source of buf_[0]
  uint64_t line_start_ = 0;
  std::size_t pos_ = 0;  // unread bytes are buf_[pos_, end_)
  std::size_t end_ = 0;
  bool ended_ = false;
  bool skip_lf_ = false;  // the last line ended in CR: an LF after it belongs to it
  uint32_t count_ = 0;
  bool high_ = false;
  std::string* copy_ = nullptr;
  Block block_;                      // the masks of buf_[block_at_, block_at_ + 64)
  std::size_t block_at_ = NO_BLOCK;  // NO_BLOCK before the first and after each fill
};

// Lines of a kind that a finding of the whole file counts: how many, the
// first of them, and how many bytes or places in them.
struct LineTally {
  std::size_t lines = 0, count = 0;
  SourcePos first[3];
  void add(SourcePos pos, std::size_t n) {
    if (lines < 3) first[lines] = pos;
    ++lines;
    count += n;
  }
};

// The line reader and tokenizer state of one translation.
class Scanner {
 public:
  // "*source" must remain live while this scanner is in use; it stands at
  // "start" in the source, the start of a line.
  explicit Scanner(std::istream* source, uint64_t start = 0) : reader_(source, start) {}

  TokenLine line;
  TextPool pool;
  // How the source's bytes are read now; "#dos" sets DOS, "#iso" and
  // "#win" set iso_encoding, the reading that --encoding chose.
  SourceEncoding encoding = SourceEncoding::AUTO;
  SourceEncoding iso_encoding = SourceEncoding::AUTO;
  bool repeat_line = false;     // the next scan_line returns the same tokens
  bool at_end_of_file = false;  // the last main scan delivered the end-of-file "#end"
  bool note_decoding = false;   // what decoding UTF-8 lines meets is noted for the findings
  // With note_decoding, what the findings on the file's encoding count:
  // lines read as Latin-1 with bytes 0x80 to 0x9F (code page 850 without
  // "#dos"), lines that --encoding=latin1 or dos reads but that are UTF-8,
  // and bytes that are no UTF-8 in lines read as UTF-8.
  LineTally dos_bytes, utf8_lines, invalid_utf8;
  std::size_t dos_bytes_warned = 0;  // of dos_bytes, those outside texts, warned about one by one
  std::string first_invalid;  // the bytes of the first of them, in hex
  // The console bytes written before the last main scan began: what follows
  // them are the scan's messages about its line.
  uint64_t console_at_line = 0;
  // Receives the bytes of the source and how its lines with bytes from 128
  // up were read, for the review page; null (the default) keeps nothing.
  // Set before the first scan, with keep_source.
  SourceText* source_text = nullptr;
  void keep_source(SourceText* s);
  // The number of physical lines read so far.
  uint32_t lines_read() const { return reader_.line_count(); }

  // The physical line on which the current logical line starts; 0 for the
  // end-of-file "#end".
  uint32_t line_number() const { return logical_line_; }
  // Where the logical line of the last main scan starts in the source, if
  // it starts a physical line; NOT_A_LINE_START for the rest of a line
  // after a ";" and for the end-of-file "#end".
  static constexpr uint64_t NOT_A_LINE_START = UINT64_MAX;
  uint64_t line_offset() const { return line_offset_; }
  // The rest of a physical line after a ";", raw, still to be scanned.
  std::string_view pending_rest() const { return rest_; }

  // How many bytes each read of the source asks for, before the first scan.
  void set_read_block(std::size_t n) { reader_.set_read_block(n); }
  // Sets the reading that --encoding chose, before the first scan. DOS
  // reads as if the file began with "#dos": a later "#iso" or "#win" reads
  // on as AUTO does.
  void choose_encoding(SourceEncoding e);
  // The reading that --encoding chose (AUTO without it).
  SourceEncoding chosen_encoding() const { return chosen_; }

  // The decoding stage between the bytes read and the tokenizer, in two
  // steps. decode_physical takes a whole physical line, as it was read: a
  // UTF-8 line (under UTF8 every line, under AUTO one that is_utf8_line
  // accepts) becomes Latin-1 there, before its trailing blanks are
  // cut and before a ";" splits it, so that both see the characters and
  // not their bytes. decode converts the bytes of one line to tokenize
  // under "#dos", when the line is scanned, so that the rest of a line
  // after a ";" follows a "#dos" before it. Each result is never longer
  // than its input and stays valid until the next call of the same step;
  // it is the input itself or a view into utf8_line_ or decoded_, with
  // LINE_PADDING bytes behind it.
  std::string_view decode_physical(std::string_view raw);
  std::string_view decode(std::string_view raw) {
    // Only bytes from 128 up read otherwise under "#dos": a physical line
    // without them, and the rest of it after a ";", stays as it is.
    return encoding == SourceEncoding::DOS && reader_.high_bytes() ? decode_dos(raw) : raw;
  }
  // The Latin-1 byte that the decoding stage makes of one source byte.
  unsigned char convert_char(unsigned char b) const;

 private:
  friend struct LineScan;
  friend void scan_line(Context& c);
  friend void scan_nested(Context& c, std::string_view text);
  friend void report_decoding(Context& c);

  // A line to tokenize: its raw bytes and where they start in the source.
  struct Segment {
    std::string_view raw;
    uint32_t line = 0;    // 0: the end-of-file "#end"
    uint32_t column = 0;  // column of raw[0] minus 1
    bool padded = false;  // LINE_PADDING readable bytes follow raw
  };
  // The next line of the logical line being scanned into "seg": the
  // pending rest, or the next physical line without its trailing blanks;
  // "#end" at the end of the file, and then the result is true.
  bool read_line(Segment& seg);

  // The parts of decode_physical for a line that holds bytes from 128 up.
  std::string_view decode_high(std::string_view raw);
  std::string_view skip_byte_order_mark(std::string_view first_line);
  std::string_view decode_utf8(std::string_view raw);
  std::string_view decode_dos(std::string_view raw);
  // Counts what the findings on the file's encoding need of a line.
  void tally_line(std::string_view raw, bool utf8);
  // Tells source_text how the physical line just read, which holds bytes
  // from 128 up, is read: "raw" without a byte order mark ("bom": there
  // was one).
  void note_reading(std::string_view raw, bool utf8, bool bom);

  // The normalised words of one scan, one after the other.
  struct WordBuffer {
    std::string bytes;  // bytes[0, used) hold the words
    std::size_t used = 0;
    // Room for n more bytes at data() + used.
    char* room(std::size_t n) {
      if (bytes.size() - used < n) bytes.resize(std::max(2 * bytes.size(), used + n));
      return bytes.data() + used;
    }
  };

  LineReader reader_;
  SourceEncoding chosen_ = SourceEncoding::AUTO;
  std::string_view rest_;
  Segment rest_at_;          // where rest_ lies in the source
  uint32_t logical_line_ = 0;
  uint64_t line_offset_ = NOT_A_LINE_START;
  std::string decoded_;      // decode's output when it converts
  std::string padded_;       // a copy of a line that has no padding of its own
  uint32_t main_pool_end_ = 0;  // where the main line's texts end in the pool
  WordBuffer words_;         // the words of the main line
  WordBuffer nested_words_;  // the words of the nested line
  std::string dropped_;      // the last word met beyond the slots
  std::string utf8_line_;    // decode_physical's output when it decodes
  // What decoding UTF-8 lines met, until the scan reports it at its end: a
  // character replaced (the detail names it) or bytes that are no UTF-8
  // (the detail lists them).
  struct DecodingNote {
    bool replaced;
    SourcePos pos;
    std::string detail;
  };
  std::vector<DecodingNote> decoding_notes_;
  std::size_t decoding_unlisted_[2] = {};  // the ones beyond the list, by Utf8FindingKind
  std::vector<Utf8Finding> utf8_findings_;  // what decoding one line met
};

// Scans the next logical line into slots 1 and up of the token line: the
// tokens of the previous scan again if repeat_line is set.
void scan_line(Context& c);

// Scans "text", a line by itself, into slots 65 and up, without reading a
// line and without touching slots 1 to 63 or the texts of the main line.
// The tokens carry the position of the main line's quoted text that holds
// "text" (0/0 if none does).
void scan_nested(Context& c, std::string_view text);

// The contents of the pool text that starts at "offset" (up to its byte 0).
std::string_view pool_text(const Context& c, uint32_t offset);
// The contents of token i if it is a quoted text, else the empty text. A
// property whose text token is a word or is missing gets the empty text:
// the pool offset of such a token points at no text of this line, and
// reading there would give another line's text, or another text of this one.
std::string_view quoted_text(const Context& c, int i);

}  // namespace quv
