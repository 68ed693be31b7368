#include "scanner/scanner.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "context.h"
#include "encoding/utf8.h"
#include "output/provenance.h"
#include "util/abort.h"
#include "util/latin1.h"

namespace quv {
namespace {

// Latin-1 code of each DOS code page 850 byte from 128 up. Box-drawing
// characters become "#", "|", "-" or "*"; no byte becomes 160 or 255, which
// have a meaning of their own in chunks.
constexpr unsigned char DOS_LATIN1_TABLE[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 128
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0x7F, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,  // 144
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // 160
    0x23, 0x23, 0x23, 0x7C, 0x2A, 0xC1, 0xC2, 0xC0, 0xA9, 0x2A, 0x7C, 0x2A, 0x2A, 0xA2, 0xA5, 0x2A,  // 176
    0x2A, 0x2A, 0x2A, 0x2A, 0x2D, 0x2A, 0xE3, 0xC3, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2D, 0x2A, 0xA4,  // 192
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x69, 0xCD, 0xCE, 0xCF, 0x2A, 0x2A, 0x23, 0x23, 0xA6, 0xCC, 0x23,  // 208
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0x60,  // 224
    0x2D, 0xB1, 0x5F, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0x95, 0x20,  // 240
};

// Character classes of the tokenizer, one byte per Latin-1 character.
enum CharClass : unsigned char {
  CLASS_OTHER = 0,     // not allowed: warned about and dropped
  CLASS_SEPARATOR,     // the blanks and ","
  CLASS_IDENTIFIER,    // letters, digits, "#", "%", "_" and the German letters
  CLASS_SYMBOL,        // $ ( ) * + - . / : < = >
  CLASS_LINE_COMMENT,  // "!" and "|"
  CLASS_QUOTE,         // "'"
  CLASS_SPLIT,         // ";"
  CLASS_BACKSLASH,
};

// The blanks: tab, blank and the byte 160. They separate tokens, they are
// cut from the end of every physical line and from the start of a line that
// continues a quoted text.
constexpr std::string_view SCAN_BLANKS = "\t \xA0";

struct ClassTable {
  CharClass of[256] = {};
  bool blank[256] = {};
  constexpr ClassTable() {
    for (unsigned char ch : SCAN_BLANKS) {
      of[ch] = CLASS_SEPARATOR;
      blank[ch] = true;
    }
    of[static_cast<unsigned char>(',')] = CLASS_SEPARATOR;
    for (int ch = '0'; ch <= '9'; ++ch) of[ch] = CLASS_IDENTIFIER;
    for (int ch = 'A'; ch <= 'Z'; ++ch) of[ch] = CLASS_IDENTIFIER;
    for (int ch = 'a'; ch <= 'z'; ++ch) of[ch] = CLASS_IDENTIFIER;
    for (unsigned char ch : std::string_view("#%_")) of[ch] = CLASS_IDENTIFIER;
    for (int ch : {196, 214, 220, 223, 228, 246, 252}) of[ch] = CLASS_IDENTIFIER;
    for (unsigned char ch : std::string_view("$()*+-./:<=>")) of[ch] = CLASS_SYMBOL;
    for (unsigned char ch : std::string_view("!|")) of[ch] = CLASS_LINE_COMMENT;
    of[static_cast<unsigned char>('\'')] = CLASS_QUOTE;
    of[static_cast<unsigned char>(';')] = CLASS_SPLIT;
    of[static_cast<unsigned char>('\\')] = CLASS_BACKSLASH;
  }
};
constexpr ClassTable SCAN_CLASS;

bool is_identifier(unsigned char ch) { return SCAN_CLASS.of[ch] == CLASS_IDENTIFIER; }
bool is_blank(unsigned char ch) { return SCAN_CLASS.blank[ch]; }

// ASCII lower case: "A" to "Z" become "a" to "z", every other byte stays.
struct LowerTable {
  char of[256] = {};
  constexpr LowerTable() {
    for (int ch = 0; ch < 256; ++ch) of[ch] = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  }
};
constexpr LowerTable SCAN_LOWER;

// Every byte once, so that a Symbol token's text can be a view of its byte.
struct ByteTable {
  char of[256] = {};
  constexpr ByteTable() {
    for (int ch = 0; ch < 256; ++ch) of[ch] = static_cast<char>(ch);
  }
};
constexpr ByteTable SCAN_BYTES;

constexpr std::string_view SCAN_TEXT_TOKEN_TEXT = "'...'";
constexpr std::string_view SCAN_END_LINE = "#end";

// What each byte adds to a word, in one lookup: the lower-case byte for the
// plain identifier characters, 1 for the German letters that are spelled
// out, 0 for every byte that is no identifier character.
struct WordByteTable {
  unsigned char of[256] = {};
  constexpr WordByteTable() {
    for (int ch = 0; ch < 256; ++ch) {
      if (SCAN_CLASS.of[ch] != CLASS_IDENTIFIER) continue;
      of[ch] = ch < 128 ? static_cast<unsigned char>(SCAN_LOWER.of[ch]) : 1;
    }
  }
};
constexpr WordByteTable SCAN_WORD_BYTE;

// Writes the spelling of a German letter at d: "ä" as "ae" and so on.
char* spell_out(char* d, unsigned char ch) {
  char a = 's', b = 's';  // 223, "ß"
  switch (ch) {
    case 196: case 228: a = 'a'; b = 'e'; break;
    case 214: case 246: a = 'o'; b = 'e'; break;
    case 220: case 252: a = 'u'; b = 'e'; break;
  }
  d[0] = a;
  d[1] = b;
  return d + 2;
}

// Appends the text that an identifier character adds to a word: lower
// case, umlauts and "ß" spelled out, so keywords compare as plain ASCII.
// The identifier characters from 128 up are exactly the German letters.
void normalize_char(std::string& word, unsigned char ch) {
  if (ch < 128) {
    word.push_back(SCAN_LOWER.of[ch]);
    return;
  }
  char spelled[2];
  spell_out(spelled, ch);
  word.append(spelled, 2);
}

// The code page 850 bytes of the umlauts, which a source written under DOS
// holds where "#dos" is missing; as Latin-1 they are control bytes that no
// text of a game holds.
bool is_dos_umlaut(unsigned char b) {
  return b == 0x84 || b == 0x94 || b == 0x81 || b == 0x8E || b == 0x99 || b == 0x9A;
}

// Whether the bytes from u[0] on look like one UTF-8 character of two to
// four bytes.
bool looks_like_utf8(const unsigned char* u, std::size_t n) {
  const unsigned char b = u[0];
  const std::size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (len == 0 || len > n) return false;
  for (std::size_t k = 1; k < len; ++k)
    if ((u[k] & 0xC0) != 0x80) return false;
  return true;
}

// A character that fits no rule: the console line, and with the warnings
// its position and raw byte, saying once what the bytes suggest about the
// source's encoding. "raw" points at the raw byte in the line, n bytes left.
void warn_bad_char(Context& c, unsigned char ch, SourcePos pos, const unsigned char* raw, std::size_t n) {
  if (reporting(c)) {
    std::string_view hint;
    if (!c.warnings.encoding_hinted) {
      if (looks_like_utf8(raw, n)) hint = "die Quelle sieht nach UTF-8 aus";
      else if (c.scanner.encoding != SourceEncoding::DOS && is_dos_umlaut(raw[0]))
        hint = "die Quelle sieht nach Codepage 850 aus, ohne »#dos«";
      c.warnings.encoding_hinted = !hint.empty();
    }
    report(c, WARN_BAD_CHARACTER, pos, std::string_view(reinterpret_cast<const char*>(raw), 1), hint);
    // Warned about here already; the finding on the file counts the others.
    if (raw[0] >= 0x80 && raw[0] <= 0x9F && c.scanner.encoding != SourceEncoding::DOS) ++c.scanner.dos_bytes_warned;
  }
  std::string msg = "// Fehler: Nicht erlaubtes Zeichen im Quelltext: ";
  if (c.console_utf8) {
    c.console.write(msg);
    c.console.line(latin1_to_utf8(std::string_view(reinterpret_cast<const char*>(&ch), 1)));
  } else {
    msg.push_back(static_cast<char>(ch));
    c.console.line(msg);
  }
}

// The bytes at which a physical line stops: CR, LF and Ctrl-Z. K.O.B.
// ends a line at a carriage return only; a line feed alone ends one here as
// well, so that sources saved on Unix or an old Mac read like DOS ones
// instead of as one long garbled line.
struct LineStopTable {
  bool of[256] = {};
  constexpr LineStopTable() {
    for (unsigned char ch : std::string_view("\r\n\x1A")) of[ch] = true;
  }
};
constexpr LineStopTable SCAN_LINE_STOP;

#if defined(__SSE2__)
inline __m128i load_16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline unsigned stops_in_16(__m128i x) {
  const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))),
                                   _mm_cmpeq_epi8(x, _mm_set1_epi8('\x1A')));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
inline unsigned highs_in_16(__m128i x) { return static_cast<unsigned>(_mm_movemask_epi8(x)); }
#endif

}  // namespace

// Blocks of 64 and then 16 bytes while they fit, then byte by byte. Most
// lines are shorter than 64 bytes, so one block finds their end. A line
// without a byte from 128 up ("high") reads alike in every reading of the
// source, and nothing needs to be decoded.
const char* find_line_stop(const char* p, const char* const end, bool& high) {
#if defined(__SSE2__)
  while (end - p >= 64) {
    const __m128i x0 = load_16(p), x1 = load_16(p + 16), x2 = load_16(p + 32), x3 = load_16(p + 48);
    const uint64_t bits = uint64_t{stops_in_16(x0)} | uint64_t{stops_in_16(x1)} << 16 |
                          uint64_t{stops_in_16(x2)} << 32 | uint64_t{stops_in_16(x3)} << 48;
    if (bits != 0) {
      const uint64_t highs = uint64_t{highs_in_16(x0)} | uint64_t{highs_in_16(x1)} << 16 |
                             uint64_t{highs_in_16(x2)} << 32 | uint64_t{highs_in_16(x3)} << 48;
      high |= (highs & ((bits & (0 - bits)) - 1)) != 0;
      return p + __builtin_ctzll(bits);
    }
    high |= highs_in_16(_mm_or_si128(_mm_or_si128(x0, x1), _mm_or_si128(x2, x3))) != 0;
    p += 64;
  }
  while (end - p >= 16) {
    const __m128i x = load_16(p);
    const unsigned bits = stops_in_16(x);
    if (bits != 0) {
      high |= (highs_in_16(x) & ((bits & (0u - bits)) - 1)) != 0;
      return p + __builtin_ctz(bits);
    }
    high |= highs_in_16(x) != 0;
    p += 16;
  }
#endif
  for (; p < end && !SCAN_LINE_STOP.of[static_cast<unsigned char>(*p)]; ++p) {
    if (static_cast<unsigned char>(*p) >= 128) high = true;
  }
  return p;
}

namespace {

// The line stops and the bytes from 128 up among the 64 bytes at p, a bit
// for each; bit 0 is p[0].
LineReader::Block block_masks(const char* p) {
  LineReader::Block b;
#if defined(__SSE2__)
  for (int k = 0; k < 4; ++k) {
    const __m128i x = load_16(p + 16 * k);
    b.stops |= uint64_t{stops_in_16(x)} << (16 * k);
    b.highs |= uint64_t{highs_in_16(x)} << (16 * k);
  }
#else
  for (int k = 0; k < 64; ++k) {
    const unsigned char ch = static_cast<unsigned char>(p[k]);
    if (SCAN_LINE_STOP.of[ch]) b.stops |= uint64_t{1} << k;
    if (ch >= 128) b.highs |= uint64_t{1} << k;
  }
#endif
  return b;
}

#if defined(__SSE2__)
// The plain identifier characters at the start of the 16 bytes at p (ASCII
// letters and digits, "#", "%", "_"): how many there are, and all 16 bytes
// stored at d in lower case.
inline std::size_t plain_run_16(const unsigned char* p, char* d) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // v in [lo, lo + len) as one unsigned comparison: v - lo below len.
  auto in_range = [](__m128i v, char lo, char len) {
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(len - 1))), t);
  };
  const __m128i upper = in_range(x, 'A', 26);
  const __m128i lower = in_range(x, 'a', 26);
  const __m128i digit = in_range(x, '0', 10);
  const __m128i sign = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('#')), _mm_cmpeq_epi8(x, _mm_set1_epi8('%'))),
                                    _mm_cmpeq_epi8(x, _mm_set1_epi8('_')));
  const __m128i plain = _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, sign));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_add_epi8(x, _mm_and_si128(upper, _mm_set1_epi8(32))));
  const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xFFFFu;
  return other == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(other));
}
#endif

}  // namespace

// What decoding the UTF-8 lines of a scan met, each where it stands: a
// character Latin-1 lacks, written as "?", or bytes that are no UTF-8 and
// were read as Latin-1.
void report_decoding(Context& c) {
  for (const Scanner::DecodingNote& n : c.scanner.decoding_notes_) {
    if (n.replaced) {
      report(c, WARN_REPLACED_CHARACTER, n.pos, n.detail, "Latin-1 kennt es nicht, geschrieben als »?«");
    } else {
      report(c, WARN_INVALID_UTF8, n.pos, n.detail);
    }
  }
  c.scanner.decoding_notes_.clear();
  // Beyond the list, still counted.
  std::size_t (&unlisted)[2] = c.scanner.decoding_unlisted_;
  c.warnings.counted[WARN_REPLACED_CHARACTER] += unlisted[UTF8_REPLACED];
  c.warnings.counted[WARN_INVALID_UTF8] += unlisted[UTF8_INVALID];
  unlisted[UTF8_REPLACED] = unlisted[UTF8_INVALID] = 0;
}

// One scan of a logical line: the flags and the slot index that live for
// the one call of scan_line or scan_nested.
struct LineScan {
  LineScan(Context& ctx, bool nested_scan)
      : c(ctx), s(ctx.scanner), nested(nested_scan),
        first(nested_scan ? NESTED_FIRST - 1 : 0), last(nested_scan ? NESTED_LAST : MAIN_TOKENS),
        j(first), words(nested_scan ? s.nested_words_ : s.words_) {}

  Context& c;
  Scanner& s;
  const bool nested;
  const int first;  // the slot before the first one this scan fills
  const int last;   // the last slot this scan may fill
  int j;            // the last slot filled
  bool in_text = false, in_comment = false, continued = false;
  bool too_many = false;  // tokens were dropped for want of slots
  bool word_open = false; // slot j is the word being read (it was not dropped)
  // The last token met was dropped; Scanner::dropped_ holds its text if it
  // is a word, so that a dropped "und" at the line end still continues the
  // line and a stored one before dropped tokens does not.
  bool last_dropped = false;
  uint32_t text_start = 0;  // pool position where the open text began
  // For the warnings: where the open text and the open comment began, and
  // the first token dropped for want of slots.
  SourcePos text_at, comment_at, dropped_at;
  bool text_reported = false;
  unsigned char prev = ' '; // the character before the current one
  Scanner::WordBuffer& words;  // where this scan's words are written
  Scanner::Segment seg;     // the line being tokenized
  SourcePos nested_pos;     // the position of every token of a nested scan

  // Scans from "seg" on.
  void run();

 private:
  // The position of byte i of the line being tokenized: column
  // pos_first + i * pos_step of line pos_line. Every token of a nested scan
  // and of the end-of-file "#end" has one and the same position.
  uint32_t pos_line = 0, pos_first = 0, pos_step = 0;
  void place_line() {
    if (nested) {
      pos_line = nested_pos.line;
      pos_first = nested_pos.column;
      pos_step = 0;
    } else {
      pos_line = seg.line;
      pos_first = seg.line == 0 ? 0 : seg.column + 1;
      pos_step = seg.line == 0 ? 0 : 1;
    }
  }
  SourcePos pos_at(std::size_t i) const { return {pos_line, pos_first + static_cast<uint32_t>(i) * pos_step}; }

  // Starts token j + 1 at position i of the line; false (and the token is
  // dropped) when the slots are full.
  [[gnu::always_inline]] bool new_token(TokenKind kind, std::size_t i, std::string_view text) {
    if (j >= last) [[unlikely]] {
      if (!too_many) first_dropped(i);
      too_many = last_dropped = true;
      s.dropped_.clear();
      return false;
    }
    last_dropped = false;
    Token& t = s.line.slot[++j];
    t.text = text;
    t.kind = kind;
    t.offset = s.pool.pos;
    t.pos = pos_at(i);
    return true;
  }

  // What one step of word_run stores at most: a block of 16 plain
  // characters, or one spelled-out umlaut, and a block store's overrun.
  static constexpr std::size_t WORD_STEP_ROOM = 32 + LINE_PADDING;
  // The room to make for the words of n more bytes of a line: twice them,
  // the most that words take once spelled out, up to a bound.
  static std::size_t word_room(std::size_t n) { return 2 * std::min<std::size_t>(n, 4096) + 2 * WORD_STEP_ROOM; }
  void reserve_words(std::size_t n) {
    if (words.bytes.size() - words.used < n) [[unlikely]] grow_words(n);
  }
  void grow_words(std::size_t n);
  void bad_char(unsigned char ch, std::size_t i);
  void tokenize(std::string_view line);
  std::size_t text_run(const unsigned char* u, std::size_t i, std::size_t n);
  std::size_t comment_run(const unsigned char* u, std::size_t i, std::size_t n);
  std::size_t word_run(const unsigned char* u, std::size_t i, std::size_t n);
  std::size_t dropped_word_run(const unsigned char* u, std::size_t i, std::size_t n);
  void first_dropped(std::size_t i);
  bool ends_in_joiner() const;
  bool join_next_line();
  void finish();
  void report_text_run_on(bool at_end);
  void note_text_joined(const Scanner::Segment& next, bool at_end);
  // A part of the open text begins at byte i of the line, for the places
  // of findings inside texts.
  void note_text_part(std::size_t i) {
    if (pos_step != 0) c.warnings.text_parts.push_back({s.pool.pos, pos_at(i)});
  }
};

// The open text runs on into the line "next".
void LineScan::note_text_joined(const Scanner::Segment& next, bool at_end) {
  Warnings::TextRun& r = c.warnings.text_run;
  r.joined = true;
  if (r.into != 0) {
    // The same text runs on: it ends in this line or a later one.
    if (r.at.line == text_at.line && r.at.column == text_at.column && !at_end) r.end = next.line;
    return;
  }
  if (at_end || !begins_like_property(next.raw)) return;
  r.into = r.end = next.line;
  r.at = text_at;
  if (c.warnings.text_ran_on.line == 0) c.warnings.text_ran_on = text_at;
}

// A text that ran into a line that begins like a property is reported once
// it has ended, at its opening quote. After a quote is missing, every later
// text begins at the end of a line and ends at the opening quote of the
// next: those follow from the one cause and are not reported, until a
// line's texts end on their own lines again.
void LineScan::report_text_run_on(bool at_end) {
  Warnings& w = c.warnings;
  const Warnings::TextRun r = w.text_run;
  if (!at_end) w.text_run = {};  // the next logical line begins afresh
  if (r.into == 0) {
    if (s.pool.pos != 0 && !in_text && !r.joined) {
      w.text_runs_quiet = false;
      w.runs_on_finding = SIZE_MAX;
    }
  } else if (!((in_text && !at_end) || w.text_runs_quiet)) {  // a text still open is reported at the end
    w.text_runs_quiet = true;
    // Where the text ends: the last line joined while it was open.
    const uint32_t end = at_end && in_text && r.at.line == text_at.line && r.at.column == text_at.column ? 0 : r.end;
    std::string detail;
    if (end == r.into) detail = "endet erst in Zeile " + std::to_string(end);
    else detail = "läuft über Zeile " + std::to_string(r.into) + " hinweg" +
                  (end == 0 ? std::string(" bis zum Ende der Quelle") : " und endet erst in Zeile " + std::to_string(end));
    if (Finding* f = report(c, WARN_TEXT_RUNS_ON, r.at, detail)) {
      f->length = 1;
      f->related = {r.into, 0};
      f->related_text = "diese Zeile beginnt wie eine Zeile des Spiels";
      w.runs_on_finding = static_cast<std::size_t>(f - w.findings.data());
      w.runs_on_scan = s.line_number();
      w.runs_on_into = r.into;
    }
  }
  // What this scan rejected while its texts were shifted follows from the
  // missing quote; in the scan that found it, from the line its text ran into.
  if (!at_end && w.runs_on_finding != SIZE_MAX) [[unlikely]]
    fold_shifted_findings(c, s.line_number(), w.runs_on_scan == s.line_number() ? w.runs_on_into : 0);
}

// Makes room for n more bytes of words; the words of this scan that are
// stored already move with the buffer.
void LineScan::grow_words(std::size_t n) {
  uint32_t at[NESTED_LAST + 1];
  for (int k = first + 1; k <= j; ++k) {
    const Token& t = s.line.slot[k];
    if (t.kind == TOKEN_WORD) at[k] = static_cast<uint32_t>(t.text.data() - words.bytes.data());
  }
  words.room(n);
  for (int k = first + 1; k <= j; ++k) {
    Token& t = s.line.slot[k];
    if (t.kind == TOKEN_WORD) t.text = std::string_view(words.bytes.data() + at[k], t.text.size());
  }
}

// The contents of an open text from position i up to and including its
// closing quote, or to the end of the line; a doubled quote stands for one.
std::size_t LineScan::text_run(const unsigned char* u, std::size_t i, std::size_t n) {
  while (i < n) {
    const void* q = std::memchr(u + i, '\'', n - i);
    const std::size_t stop = q ? static_cast<std::size_t>(static_cast<const unsigned char*>(q) - u) : n;
    if (stop > i) {
      s.pool.append(reinterpret_cast<const char*>(u + i), stop - i);
      prev = u[stop - 1];
      i = stop;
      if (i == n) break;
    }
    prev = '\'';
    if (i + 1 < n && u[i + 1] == '\'') {
      s.pool.append('\'');
      i += 2;
    } else {
      s.pool.append('\0');
      in_text = false;
      return i + 1;
    }
  }
  return n;
}

// An open "/*" comment from position i up to and including its "*/", or to
// the end of the line.
std::size_t LineScan::comment_run(const unsigned char* u, std::size_t i, std::size_t n) {
  while (i < n) {
    const void* q = std::memchr(u + i, '/', n - i);
    if (q == nullptr) {
      prev = u[n - 1];
      return n;
    }
    const std::size_t k = static_cast<std::size_t>(static_cast<const unsigned char*>(q) - u);
    const unsigned char before = k > i ? u[k - 1] : prev;
    prev = '/';
    if (before == '*') {
      in_comment = false;
      return k + 1;
    }
    i = k + 1;
  }
  return n;
}

// The whole run of identifier characters from position i is one word. It
// runs for every word: kept inside the tokenizer's loop, whose constants
// then stay in registers from word to word.
[[gnu::always_inline]] inline std::size_t LineScan::word_run(const unsigned char* u, std::size_t i, std::size_t n) {
  if (!is_identifier(prev)) word_open = new_token(TOKEN_WORD, i, {});
  if (!word_open) [[unlikely]] return dropped_word_run(u, i, n);
  // Each step below stores at most WORD_STEP_ROOM bytes at d. The room for
  // words grows as a word needs it, not by the length of the line: a line
  // of a hundred megabytes, mostly comment, needs no room for its comment.
  Token& t = s.line.slot[j];
  char* start = words.bytes.data() + words.used;
  char* d = start;
  char* room_end = words.bytes.data() + words.bytes.size() - WORD_STEP_ROOM;
  std::size_t e = i;
  for (;;) {
    if (d > room_end) [[unlikely]] {
      const std::size_t stored = static_cast<std::size_t>(d - start);
      grow_words(stored + word_room(n - e));
      start = words.bytes.data() + words.used;
      d = start + stored;
      room_end = words.bytes.data() + words.bytes.size() - WORD_STEP_ROOM;
    }
    // Plain characters 16 at a time: the line is padded, and the room for
    // words covers the store.
#if defined(__SSE2__)
    {
      const std::size_t r = std::min(plain_run_16(u + e, d), n - e);
      d += r;
      e += r;
      if (r == 16) continue;
    }
#else
    {
      const std::size_t stop = std::min(n, e + 16);
      unsigned char v;
      while (e < stop && (v = SCAN_WORD_BYTE.of[u[e]]) > 1) {
        *d++ = static_cast<char>(v);
        ++e;
      }
      if (e == stop && e < n) continue;
    }
#endif
    if (e == n || SCAN_WORD_BYTE.of[u[e]] != 1) break;
    d = spell_out(d, u[e]);
    if (++e == n) break;
  }
  prev = u[e - 1];
  const std::size_t len = static_cast<std::size_t>(d - start);
  if (t.text.empty()) t.text = std::string_view(start, len);
  else t.text = std::string_view(t.text.data(), t.text.size() + len);
  words.used += len;
  return e;
}

// A word beyond the last slot: only kept for the continuation test.
std::size_t LineScan::dropped_word_run(const unsigned char* u, std::size_t i, std::size_t n) {
  std::size_t e = i;
  while (e < n && is_identifier(u[e])) normalize_char(s.dropped_, u[e++]);
  prev = u[e - 1];
  return e;
}

void LineScan::bad_char(unsigned char ch, std::size_t i) {
  // Decoding keeps every byte in its place: the raw byte is at i too.
  const std::string_view raw = nested ? std::string_view() : seg.raw;
  const unsigned char* r = reinterpret_cast<const unsigned char*>(raw.data());
  if (i < raw.size()) warn_bad_char(c, ch, pos_at(i), r + i, raw.size() - i);
  else warn_bad_char(c, ch, pos_at(i), &ch, 1);
}

// The first token of the line beyond its slots, at position i. The console
// says so here, once per line: before the messages about later characters
// of the line, and also when the texts of the line then overflow the pool
// and end the run before the line is done.
[[gnu::cold, gnu::noinline]] void LineScan::first_dropped(std::size_t i) {
  dropped_at = pos_at(i);
  console_message(c, "// Fehler: Zu viele Wörter in einer Zeile; der Rest wird übergangen.");
}

// Splits one line (already decoded) into tokens, from the state that the
// line before it left.
void LineScan::tokenize(std::string_view line) {
  const unsigned char* const u = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  if (n == 0) return;
  reserve_words(word_room(n));
  place_line();
  std::size_t i = 0;
  if (in_text) {
    if (c.warnings.on && !nested) [[unlikely]] note_text_part(0);
    i = text_run(u, 0, n);
  } else if (in_comment) {
    i = comment_run(u, 0, n);
  } else if (is_identifier(u[0])) {
    // A word never continues across joined lines: the first character of
    // a line that is a letter starts a token of its own. The character rule
    // alone would glue a line's last word to the next line's first: a line
    // that ends in "oder" and a next line "x" would give the one word "oderx".
    prev = ' ';
  }
  while (i < n) {
    const unsigned char ch = u[i];
    const CharClass kind = SCAN_CLASS.of[ch];
    // The frequent classes first, tested one by one: a jump table here is
    // a branch the processor rarely guesses.
    if (kind == CLASS_IDENTIFIER) {
      i = word_run(u, i, n);
      continue;
    }
    if (kind == CLASS_SEPARATOR) {
      prev = ch;
      ++i;
      continue;
    }
    if (kind == CLASS_QUOTE) {
      text_at = pos_at(i);
      new_token(TOKEN_TEXT, i, SCAN_TEXT_TOKEN_TEXT);
      in_text = true;  // a dropped text still goes to the pool
      text_start = s.pool.pos;
      if (c.warnings.on && !nested) [[unlikely]] {
        if (s.pool.pos == 0) c.warnings.text_parts.clear();  // the line's first text
        note_text_part(i + 1);
      }
      prev = ch;
      i = text_run(u, i + 1, n);
      continue;
    }
    if (kind == CLASS_SYMBOL) {
      if (ch == '/' && i + 1 < n && u[i + 1] == '*') {
        // A "/" right after "/*" does not close the comment.
        comment_at = pos_at(i);
        prev = ' ';
        in_comment = true;
        i = comment_run(u, i + 2, n);
        continue;
      }
      new_token(TOKEN_SYMBOL, i, std::string_view(&SCAN_BYTES.of[ch], 1));
      prev = ch;
      ++i;
      continue;
    }
    prev = ch;
    if (kind == CLASS_SPLIT) {
      // The rest is kept raw and decoded when it is scanned; decoding
      // keeps every byte in its place, so position i is the raw one. A
      // UTF-8 line was made Latin-1 whole as it was read, its rest with it.
      if (!nested && i + 1 < n) {
        s.rest_ = seg.raw.substr(i + 1);
        s.rest_at_ = {std::string_view(), seg.line, seg.column + static_cast<uint32_t>(i) + 1, seg.padded};
      }
      return;
    }
    if (kind == CLASS_LINE_COMMENT) return;
    if (kind == CLASS_BACKSLASH && i + 1 == n) {
      continued = true;
    } else {
      bad_char(ch, i);
    }
    ++i;
  }
}

// The continuation by the last word: "und" or "oder" as the last token met
// joins the next line. A scan that has met no token never continues so.
bool LineScan::ends_in_joiner() const {
  if (j == first) return false;
  std::string_view w;
  if (last_dropped) {
    w = s.dropped_;
  } else if (s.line.slot[j].kind == TOKEN_WORD) {
    w = s.line.slot[j].text;
  }
  return w == "und" || w == "oder";
}

// Joins the next non-empty line to the logical line; false when there is
// none to join. A comment still open at the end of the file closes there:
// joining the reader's "#end" to it would join it again and again, and the
// translation would never end.
bool LineScan::join_next_line() {
  bool empty_met = false;
  Scanner::Segment& next = seg;
  for (;;) {
    const bool at_end = s.read_line(next);
    continued = false;
    if (at_end && in_comment && !in_text) {  // the next scan delivers "#end"
      if (Finding* f = report(c, WARN_COMMENT_UNCLOSED, comment_at)) f->length = 2;  // "/*"
      return false;
    }
    // A text open at the end of the source takes in "#end" after "#end"
    // until the pool overflows; the warning is written after that report.
    if (at_end && in_text && !text_reported) {
      // The text that first ran into a property, if it is this one, is
      // where a quote went missing: said there, before the end.
      if (c.warnings.on && c.warnings.text_run.into != 0) report_text_run_on(true);
      if (Finding* f = report(c, WARN_TEXT_UNCLOSED, text_at)) {
        f->related = c.warnings.text_ran_on;
        if (f->related.line != 0) f->related_text = "hier läuft zuerst ein Text in eine Eigenschaft";
      }
      text_reported = true;
    }
    if (!next.raw.empty()) {
      if (in_text && c.warnings.on) [[unlikely]] note_text_joined(next, at_end);
      break;
    }
    empty_met = true;
  }
  if (in_text) {
    // One blank joins the parts of a text, one line feed where empty lines
    // lay between them; a part that ends in a blank needs none.
    const bool text_empty = s.pool.pos == text_start;
    const unsigned char last_byte = text_empty ? 0 : static_cast<unsigned char>(s.pool.bytes[s.pool.pos - 1]);
    if (empty_met) {
      s.pool.append('\n');
    } else if (text_empty || !(is_blank(last_byte) || last_byte == '\n' || last_byte == '\r')) {
      s.pool.append(' ');
    }
    std::size_t k = 0;
    while (k < next.raw.size() && is_blank(static_cast<unsigned char>(next.raw[k]))) ++k;
    next.raw.remove_prefix(k);
    next.column += static_cast<uint32_t>(k);
  }
  return true;
}

void LineScan::run() {
  for (;;) {
    // A nested line holds text from the pool, which is Latin-1 already:
    // converted again under "#dos", every umlaut of a word insertion would
    // become another byte and be rejected.
    std::string_view line = nested ? seg.raw : s.decode(seg.raw);
    if (line.data() == seg.raw.data() && !seg.padded) {
      s.padded_.assign(line);
      s.padded_.append(LINE_PADDING, '\0');
      line = std::string_view(s.padded_.data(), line.size());
    }
    tokenize(line);
    if (!continued && ends_in_joiner()) continued = true;
    if (nested) {
      // A nested line ends with itself: an open text is closed here, an
      // open comment or a continuation is dropped.
      if (in_text) s.pool.append('\0');
      break;
    }
    if (!in_text && !in_comment && !continued) break;
    if (!join_next_line()) break;
  }
  finish();
}

void LineScan::finish() {
  // A line has slots for 63 tokens, an insertion for 16. The tokens beyond
  // them are dropped and the line is translated from the ones it kept; the
  // console said so at the first of them, the findings list it here.
  if (too_many) report(c, WARN_TOKENS_CUT, dropped_at);
  if (!nested && c.warnings.on) [[unlikely]] report_text_run_on(false);
  if (nested) {
    s.line.nested_count = j;
  } else {
    s.line.main_count = j;
    s.line.nested_count = NESTED_FIRST - 1;
  }
}

bool LineReader::fill() {
  if (ended_ || in_ == nullptr) return false;
  block_at_ = NO_BLOCK;  // the bytes move, or more come
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    base_ += pos_;
    pos_ = 0;
  }
  if (buf_.size() < end_ + read_block_ + LINE_PADDING) buf_.resize(end_ + read_block_ + LINE_PADDING);
  // Blocks end at multiples of the block size in the source, also for a
  // reader that begins inside it.
  const std::size_t want = read_block_ - static_cast<std::size_t>((base_ + end_) % read_block_);
  errno = 0;
  in_->read(buf_.data() + end_, static_cast<std::streamsize>(want));
  const std::size_t got = static_cast<std::size_t>(in_->gcount());
  if (copy_ != nullptr) [[unlikely]] copy_->append(buf_.data() + end_, got);
  end_ += got;
  if (in_->bad()) throw io_error(errno);
  if (got == 0) ended_ = true;
  return got > 0;
}

// Lines average under 30 bytes: the masks of a block of 64 bytes serve
// the two or three lines that start in it, and each byte is looked at once.
// Where fewer than 64 bytes are left before the end of the buffer, the
// search goes on byte by byte.
[[gnu::always_inline]] inline std::size_t LineReader::find_stop(std::size_t i, bool& high) {
  for (;;) {
    if (i - block_at_ >= 64) {
      if (end_ - i < 64) [[unlikely]] break;
      block_ = block_masks(buf_.data() + i);
      block_at_ = i;
    }
    const std::size_t off = i - block_at_;
    const uint64_t stops = block_.stops >> off, highs = block_.highs >> off;
    if (stops != 0) {
      high |= (highs & ((stops & (0 - stops)) - 1)) != 0;
      return i + static_cast<std::size_t>(std::countr_zero(stops));
    }
    high |= highs != 0;
    i = block_at_ + 64;
  }
  const char* data = buf_.data();
  return static_cast<std::size_t>(find_line_stop(data + i, data + end_, high) - data);
}

bool LineReader::next(std::string_view& line) {
  if (skip_lf_) [[unlikely]] {
    // A CR LF whose LF lies in the next block.
    skip_lf_ = false;
    if (pos_ == end_) fill();
    if (pos_ < end_ && buf_[pos_] == '\n') ++pos_;
  }
  std::size_t i = pos_;  // bytes before i are known to be no line stop
  bool high = false;     // and whether one of them is from 128 up
  for (;;) {
    i = find_stop(i, high);
    if (i < end_) [[likely]] break;
    const std::size_t searched = i - pos_;
    if (!fill()) {
      // The end of the file: a last line without line end is still a line.
      if (pos_ == end_) return false;
      line = std::string_view(buf_.data() + pos_, end_ - pos_);
      line_start_ = base_ + pos_;
      high_ = high;
      pos_ = end_;
      ++count_;
      return true;
    }
    i = pos_ + searched;
  }
  const char* const data = buf_.data();
  const char stop = data[i];
  high_ = high;
  line = std::string_view(data + pos_, i - pos_);
  line_start_ = base_ + pos_;
  if (stop == '\r') {
    // CR LF is one line end, and so is a CR alone.
    if (i + 1 < end_) {
      pos_ = data[i + 1] == '\n' ? i + 2 : i + 1;
    } else {
      skip_lf_ = true;
      pos_ = i + 1;
    }
  } else if (stop == '\x1A') [[unlikely]] {
    // Ctrl-Z ends the file; nothing after it is read.
    ended_ = true;
    pos_ = end_ = i;
    block_at_ = NO_BLOCK;
    if (line.empty()) return false;
  } else {
    pos_ = i + 1;
  }
  ++count_;
  return true;
}

[[gnu::always_inline]] inline bool Scanner::read_line(Segment& seg) {
  if (!rest_.empty()) {
    seg = rest_at_;
    seg.raw = rest_;
    rest_ = {};
    return false;
  }
  std::string_view l;
  if (!reader_.next(l)) {
    seg = {SCAN_END_LINE, 0, 0};
    return true;
  }
  l = decode_physical(l);
  // Trailing blanks go, judged on the raw bytes (on a UTF-8 line, on its
  // characters).
  std::size_t n = l.size();
  while (n > 0 && is_blank(static_cast<unsigned char>(l[n - 1]))) --n;
  seg.raw = l.substr(0, n);
  seg.line = reader_.line_count();
  seg.column = 0;
  seg.padded = true;
  return false;
}

unsigned char Scanner::convert_char(unsigned char b) const {
  return encoding == SourceEncoding::DOS && b >= 128 ? DOS_LATIN1_TABLE[b - 128] : b;
}

void Scanner::choose_encoding(SourceEncoding e) {
  chosen_ = e;
  encoding = e;
  iso_encoding = e == SourceEncoding::DOS ? SourceEncoding::AUTO : e;
}

std::string_view Scanner::decode_physical(std::string_view raw) {
  // ASCII reads the same in every encoding.
  return reader_.high_bytes() ? decode_high(raw) : raw;
}

[[gnu::noinline]] std::string_view Scanner::decode_high(std::string_view raw) {
  // Only the file's first line can begin with a byte order mark; a reader
  // that begins inside the file has no first line.
  const std::size_t whole = raw.size();
  if (reader_.line_start() == 0) [[unlikely]] raw = skip_byte_order_mark(raw);
  const bool utf8 = encoding == SourceEncoding::UTF8 || (encoding == SourceEncoding::AUTO && is_utf8_line(raw));
  if (note_decoding) [[unlikely]] tally_line(raw, utf8);
  if (source_text != nullptr) [[unlikely]] note_reading(raw, utf8, raw.size() != whole);
  return utf8 ? decode_utf8(raw) : raw;
}

void Scanner::tally_line(std::string_view raw, bool utf8) {
  if (utf8) return;  // what decoding meets is counted there
  const bool chosen_other = chosen_ == SourceEncoding::LATIN1 || chosen_ == SourceEncoding::DOS;
  if (chosen_other && is_utf8_line(raw)) {
    std::size_t at = 0;  // the first byte from 128 up
    while (static_cast<unsigned char>(raw[at]) < 0x80) ++at;
    utf8_lines.add({reader_.line_count(), static_cast<uint32_t>(at + 1)}, 1);
    return;
  }
  if (encoding == SourceEncoding::DOS) return;
  // Bytes 0x80 to 0x9F are control characters in Latin-1, which no text
  // holds; in code page 850 they are the umlauts and accented letters.
  std::size_t n = 0, at = 0;
  for (std::size_t k = 0; k < raw.size(); ++k) {
    const unsigned char b = static_cast<unsigned char>(raw[k]);
    if (b >= 0x80 && b <= 0x9F && n++ == 0) at = k;
  }
  if (n != 0) dos_bytes.add({reader_.line_count(), static_cast<uint32_t>(at + 1)}, n);
}

void Scanner::keep_source(SourceText* s) {
  source_text = s;
  reader_.copy_into(s != nullptr ? &s->raw : nullptr);
}

void Scanner::note_reading(std::string_view raw, bool utf8, bool bom) {
  SourceText::Reading r{reader_.line_count(), utf8, bom, {}};
  if (!utf8 && encoding == SourceEncoding::DOS) {
    r.latin1.assign(raw);
    for (char& ch : r.latin1) ch = static_cast<char>(convert_char(static_cast<unsigned char>(ch)));
  }
  source_text->readings.push_back(std::move(r));
}

std::string_view Scanner::skip_byte_order_mark(std::string_view first_line) {
  // A byte order mark says that the whole file is UTF-8: every line up to
  // a "#dos", and every line after "#iso" or "#win". Read as code page 850
  // its bytes would be a grave accent and two "*" symbols in front of the
  // first declaration, so it goes also where the file is to begin as if
  // with "#dos".
  if (!starts_with_bom(first_line) || !read_after_byte_order_mark(encoding, iso_encoding)) return first_line;
  return first_line.substr(UTF8_BOM.size());
}

std::string_view Scanner::decode_utf8(std::string_view raw) {
  utf8_line_.resize(raw.size() + LINE_PADDING);
  // Noted only while findings are reported, and only as many as are
  // listed: a long line of characters that Latin-1 lacks would otherwise
  // keep some hundred bytes for each of them.
  const std::size_t room = FINDINGS_LISTED - std::min(decoding_notes_.size(), FINDINGS_LISTED);
  const std::size_t n = decode_utf8_line(raw, utf8_line_.data(), note_decoding ? &utf8_findings_ : nullptr, room,
                                         &decoding_unlisted_);
  static constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
  std::size_t invalid = 0;
  for (const Utf8Finding& f : utf8_findings_) {
    if (f.kind == UTF8_INVALID) {
      // Bytes that are no UTF-8 are one cause for the whole file, and one
      // finding: the count, the first places, the first bytes.
      if (invalid++ == 0) {
        invalid_utf8.add({reader_.line_count(), f.column}, 0);
        if (first_invalid.empty()) {
          for (unsigned char b : raw.substr(f.offset, f.length)) {
            if (!first_invalid.empty()) first_invalid.push_back(' ');
            first_invalid.append("0x").append(1, HEX_DIGITS[b >> 4]).append(1, HEX_DIGITS[b & 15]);
          }
        }
      }
      continue;
    }
    DecodingNote& note = decoding_notes_.emplace_back();
    note.replaced = f.kind == UTF8_REPLACED;
    note.pos = {reader_.line_count(), f.column};
    const std::string_view bytes = raw.substr(f.offset, f.length);
    if (note.replaced) {
      note.detail = "U+";
      for (int d = f.code_point > 0xFFFF ? 5 : 3; d >= 0; --d) note.detail.push_back(HEX_DIGITS[(f.code_point >> (4 * d)) & 15]);
      note.detail.append(" »").append(bytes).append("«");
    } else {
      for (unsigned char b : bytes) {
        if (!note.detail.empty()) note.detail.push_back(' ');
        note.detail.append("0x").append(1, HEX_DIGITS[b >> 4]).append(1, HEX_DIGITS[b & 15]);
      }
    }
  }
  invalid_utf8.count += invalid + decoding_unlisted_[UTF8_INVALID];
  decoding_unlisted_[UTF8_INVALID] = 0;
  utf8_findings_.clear();
  return std::string_view(utf8_line_.data(), n);
}

std::string_view Scanner::decode_dos(std::string_view raw) {
  // A UTF-8 line, and the rest of one after a ";", was made Latin-1 whole
  // as it was read; a "#dos" in front of the ";" does not convert it again.
  const std::less<const char*> before;
  if (!before(raw.data(), utf8_line_.data()) && before(raw.data(), utf8_line_.data() + utf8_line_.size())) {
    return raw;
  }
  decoded_.resize(raw.size() + LINE_PADDING);
  char* const d = decoded_.data();
  std::memcpy(d, raw.data(), raw.size());
  // Umlauts are rare even in a DOS game: eight bytes at a time, and only
  // the blocks that hold a byte from 128 up are looked up byte by byte.
  constexpr uint64_t BYTES_HIGH = 0x8080808080808080u;
  const std::size_t n = raw.size();
  for (std::size_t at = 0; at < n; at += 8) {
    const std::size_t stop = std::min(n, at + 8);
    uint64_t x = 0;
    std::memcpy(&x, d + at, stop - at);
    if ((x & BYTES_HIGH) == 0) continue;
    for (std::size_t k = at; k < stop; ++k) d[k] = static_cast<char>(convert_char(static_cast<unsigned char>(d[k])));
  }
  return std::string_view(d, n);
}

void TextPool::append(const char* p, std::size_t n) {
  if (n >= limit - pos) throw Abort{1, "Fehler: Speicherüberlauf"};
  std::memcpy(bytes + pos, p, n);
  pos += static_cast<uint32_t>(n);
}

std::string_view TextPool::text_at(uint32_t offset) const {
  if (offset >= 2 * TEXT_POOL_SIZE) return {};
  const char* p = bytes + offset;
  if (offset >= pos) return std::string_view(p, 0);
  const void* z = std::memchr(p, '\0', pos - offset);
  return std::string_view(p, z ? static_cast<std::size_t>(static_cast<const char*>(z) - p) : pos - offset);
}

const Token ABSENT_TOKEN{};

std::string_view pool_text(const Context& c, uint32_t offset) { return c.scanner.pool.text_at(offset); }

std::string_view quoted_text(const Context& c, int i) {
  const Token& t = token(c, i);
  return t.kind == TOKEN_TEXT ? pool_text(c, t.offset) : std::string_view();
}

uint64_t line_stops_64(const char* p) { return block_masks(p).stops; }

bool separates_tokens(unsigned char ch) { return SCAN_CLASS.of[ch] == CLASS_SEPARATOR; }
bool in_identifier(unsigned char ch) { return SCAN_CLASS.of[ch] == CLASS_IDENTIFIER; }

void scan_line(Context& c) {
  Scanner& s = c.scanner;
  if (s.repeat_line) {
    s.repeat_line = false;
    return;
  }
  LineScan scan(c, false);
  s.console_at_line = c.console.total();
  const bool rest = !s.rest_.empty();
  s.at_end_of_file = s.read_line(scan.seg);
  s.line_offset_ = rest || s.at_end_of_file ? Scanner::NOT_A_LINE_START : s.reader_.line_start();
  s.pool.pos = 0;
  s.logical_line_ = scan.seg.line;
  s.words_.used = 0;
  s.pool.limit = TEXT_POOL_SIZE;
  scan.run();
  s.main_pool_end_ = s.pool.pos;
  if (!s.decoding_notes_.empty() || s.decoding_unlisted_[0] + s.decoding_unlisted_[1] != 0) [[unlikely]]
    report_decoding(c);
}

void scan_nested(Context& c, std::string_view text) {
  Scanner& s = c.scanner;
  s.nested_words_.used = 0;
  LineScan scan(c, true);
  // An insertion comes from a quoted text of the main line: its tokens
  // stand where that text stands.
  const std::less<const char*> before;
  const char* p = text.data();
  if (!before(p, s.pool.bytes) && before(p, s.pool.bytes + s.pool.pos)) {
    const uint32_t at = static_cast<uint32_t>(p - s.pool.bytes);
    for (int k = 1; k <= s.line.main_count; ++k) {
      const Token& t = s.line.slot[k];
      if (t.kind == TOKEN_TEXT && t.offset <= at) scan.nested_pos = t.pos;
    }
  }
  // The texts of one insertion follow the main line's texts; those of the
  // insertion scanned before are no longer read, so their room is taken
  // again. Kept one after the other, the insertions of one long text
  // would fill the pool although the line's own texts fit it.
  s.pool.pos = s.main_pool_end_;
  s.pool.limit = 2 * TEXT_POOL_SIZE;
  scan.seg = {text, 0, 0};
  scan.run();
  s.pool.limit = TEXT_POOL_SIZE;
}

}  // namespace quv
