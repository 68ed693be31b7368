#include "scanner/scanner.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "context.h"
#include "util/abort.h"
#include "util/latin1.h"

namespace quv {
namespace {

// Latin-1 code of each DOS code page 850 byte from 128 up. Box-drawing
// characters become "#", "|", "-" or "*"; no byte becomes 160 or 255, which
// have a meaning of their own in chunks.
constexpr unsigned char kDosLatin1Table[128] = {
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
constexpr std::string_view kBlanks = "\t \xA0";

struct ClassTable {
  CharClass of[256] = {};
  bool blank[256] = {};
  constexpr ClassTable() {
    for (unsigned char ch : kBlanks) {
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
constexpr ClassTable kClass;

bool is_identifier(unsigned char ch) { return kClass.of[ch] == CLASS_IDENTIFIER; }
bool is_blank(unsigned char ch) { return kClass.blank[ch]; }

// ASCII lower case: "A" to "Z" become "a" to "z", every other byte stays.
struct LowerTable {
  char of[256] = {};
  constexpr LowerTable() {
    for (int ch = 0; ch < 256; ++ch) of[ch] = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  }
};
constexpr LowerTable kLower;

// Every byte once, so that a Symbol token's text can be a view of its byte.
struct ByteTable {
  char of[256] = {};
  constexpr ByteTable() {
    for (int ch = 0; ch < 256; ++ch) of[ch] = static_cast<char>(ch);
  }
};
constexpr ByteTable kBytes;

constexpr std::string_view kTextTokenText = "'...'";
constexpr std::string_view kEndLine = "#end";

// The text that an identifier character adds to a word: lower case,
// umlauts and "ß" spelled out, so keywords compare as plain ASCII.
std::string_view normalized(unsigned char ch) {
  switch (ch) {
    case 196: case 228: return "ae";
    case 214: case 246: return "oe";
    case 220: case 252: return "ue";
    case 223: return "ss";
    default: return std::string_view(&kLower.of[ch], 1);
  }
}
void normalize_char(std::string& word, unsigned char ch) { word += normalized(ch); }
// Writes it at w[at] (room for two bytes) and returns the position after it.
std::size_t normalize_char(char* w, std::size_t at, unsigned char ch) {
  const std::string_view t = normalized(ch);
  w[at] = t[0];
  if (t.size() == 2) w[at + 1] = t[1];
  return at + t.size();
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
      else if (c.scanner.encoding == SourceEncoding::LATIN1 && is_dos_umlaut(raw[0]))
        hint = "die Quelle sieht nach Codepage 850 aus, ohne »#dos«";
      c.warnings.encoding_hinted = !hint.empty();
    }
    report(c, WARN_BAD_CHARACTER, pos, std::string_view(reinterpret_cast<const char*>(raw), 1), hint);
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
constexpr LineStopTable kLineStop;

// The position of the first line stop in data[i, end), or end. Lines are
// searched sixteen bytes at a time where the processor allows it.
std::size_t find_line_stop(const char* data, std::size_t i, std::size_t end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), eof = _mm_set1_epi8('\x1A');
  for (; i + 16 <= end; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)),
                                      _mm_cmpeq_epi8(x, eof));
    if (const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(stop))) return i + std::countr_zero(m);
  }
#endif
  while (i < end && !kLineStop.of[static_cast<unsigned char>(data[i])]) ++i;
  return i;
}

// The identifier characters below 128 are "0" to "9", "A" to "Z", "a" to
// "z", "#", "%" and "_". Most words consist of them alone, and for them
// lower case is the whole normalisation.
#if defined(__SSE2__)
// A mask of the bytes of x that lie in [lo, hi]; bytes from 128 up never do.
__m128i in_range(__m128i x, char lo, char hi) {
  return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(lo - 1))),
                       _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(hi + 1))));
}
__m128i ascii_identifier_mask(__m128i x) {
  const __m128i letter = in_range(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'a', 'z');
  const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('#')),
                                                  _mm_cmpeq_epi8(x, _mm_set1_epi8('%'))),
                                     _mm_cmpeq_epi8(x, _mm_set1_epi8('_')));
  return _mm_or_si128(_mm_or_si128(letter, in_range(x, '0', '9')), marks);
}
__m128i ascii_lower(__m128i x) {
  return _mm_add_epi8(x, _mm_and_si128(in_range(x, 'A', 'Z'), _mm_set1_epi8(0x20)));
}
#endif

// The tokenizer reads its line from a copy followed by this many bytes 0,
// so that it may look at sixteen bytes at once wherever it stands.
constexpr std::size_t kLinePad = 16;

// The end of the run of ASCII identifier characters that starts at u[i];
// the padding ends every run.
std::size_t ascii_word_end(const unsigned char* u, std::size_t i) {
#if defined(__SSE2__)
  for (;; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(ascii_identifier_mask(x))) & 0xFFFFu;
    if (other != 0) return i + std::countr_zero(other);
  }
#else
  while (u[i] < 128 && is_identifier(u[i])) ++i;
  return i;
#endif
}

// Writes the n bytes at u, lower-cased, to p; up to 15 bytes after them
// may be written too, from the bytes after u[n - 1].
void copy_lower(char* p, const unsigned char* u, std::size_t n) {
#if defined(__SSE2__)
  for (std::size_t k = 0; k < n; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + k), ascii_lower(x));
  }
#else
  for (std::size_t k = 0; k < n; ++k) p[k] = kLower.of[u[k]];
#endif
}

}  // namespace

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
  // Where this scan's words are written: words[0, wpos) hold them. The
  // buffer only grows, so that a word is written in place without the
  // string filling its room first.
  std::string& words;
  std::size_t wpos = 0;
  Scanner::Segment seg;     // the line being tokenized
  SourcePos nested_pos;     // the position of every token of a nested scan
  uint32_t word_start[NESTED_LAST + 1];
  uint32_t word_len[NESTED_LAST + 1];

  void run(Scanner::Segment first_line);

 private:
  SourcePos pos_at(std::size_t i) const {
    if (nested) return nested_pos;
    if (seg.line == 0) return {};
    return {seg.line, seg.column + static_cast<uint32_t>(i) + 1};
  }
  bool new_token(TokenKind kind, std::size_t i);
  void bad_char(unsigned char ch, std::size_t i);
  void tokenize(std::string_view line);
  std::size_t text_run(const unsigned char* u, std::size_t i, std::size_t n);
  std::size_t comment_run(const unsigned char* u, std::size_t i, std::size_t n);
  std::size_t word_run(const unsigned char* u, std::size_t i, std::size_t n);
  bool ends_in_joiner() const;
  bool join_next_line();
  void finish();
};

// new_token and word_run run for every word: they are kept inside the
// tokenizer's loop, whose constants then stay in registers from word to word.
// Starts token j + 1 at position i of the line; false (and the token is
// dropped) when the slots are full.
[[gnu::always_inline]] inline bool LineScan::new_token(TokenKind kind, std::size_t i) {
  if (j >= last) {
    if (!too_many) dropped_at = pos_at(i);
    too_many = last_dropped = true;
    s.dropped_.clear();
    return false;
  }
  last_dropped = false;
  Token& t = s.line.slot[++j];
  t.kind = kind;
  t.offset = s.pool.pos;
  t.pos = pos_at(i);
  if (kind == TOKEN_WORD) {
    word_start[j] = static_cast<uint32_t>(wpos);
    word_len[j] = 0;
  }
  return true;
}

// The contents of an open text from position i up to and including its
// closing quote, or to the end of the line; a doubled quote stands for one.
std::size_t LineScan::text_run(const unsigned char* u, std::size_t i, std::size_t n) {
  const void* q = std::memchr(u + i, '\'', n - i);
  const std::size_t stop = q ? static_cast<std::size_t>(static_cast<const unsigned char*>(q) - u) : n;
  if (stop > i) {
    s.pool.append(reinterpret_cast<const char*>(u + i), stop - i);
    prev = u[stop - 1];
    i = stop;
    if (i == n) return n;
  }
  if (i + 1 < n && u[i + 1] == '\'') {
    s.pool.append('\'');
    i += 2;
  } else {
    s.pool.append('\0');
    in_text = false;
    ++i;
  }
  prev = '\'';
  return i;
}

// An open "/*" comment from position i up to and including its "*/", or to
// the end of the line.
std::size_t LineScan::comment_run(const unsigned char* u, std::size_t i, std::size_t n) {
  for (;;) {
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
    if (i == n) return n;
  }
}

// The whole run of identifier characters from position i is one word.
[[gnu::always_inline]] inline std::size_t LineScan::word_run(const unsigned char* u, std::size_t i, std::size_t n) {
  if (!is_identifier(prev)) word_open = new_token(TOKEN_WORD, i);
  // An ASCII start, lower-cased as it is copied, then, from the first
  // German letter on, the rest character by character.
  const std::size_t a = ascii_word_end(u, i);
  std::size_t e = a;
  while (e < n && is_identifier(u[e])) ++e;
  prev = u[e - 1];
  if (!word_open) {
    for (std::size_t k = i; k < e; ++k) normalize_char(s.dropped_, u[k]);
    return e;
  }
  // tokenize made room for two bytes per character of the line and for
  // what copy_lower writes beyond.
  char* w = words.data();
  copy_lower(w + wpos, u + i, a - i);
  wpos += a - i;
  for (std::size_t k = a; k < e; ++k) wpos = normalize_char(w, wpos, u[k]);
  word_len[j] = static_cast<uint32_t>(wpos - word_start[j]);
  return e;
}

void LineScan::bad_char(unsigned char ch, std::size_t i) {
  // Decoding keeps every byte in its place: the raw byte is at i too.
  const std::string_view raw = nested ? std::string_view() : seg.raw;
  const unsigned char* r = reinterpret_cast<const unsigned char*>(raw.data());
  if (i < raw.size()) warn_bad_char(c, ch, pos_at(i), r + i, raw.size() - i);
  else warn_bad_char(c, ch, pos_at(i), &ch, 1);
}

// Splits one line (already decoded) into tokens, from the state that the
// line before it left.
void LineScan::tokenize(std::string_view line) {
  const std::size_t n = line.size();
  std::string& copy = s.padded_;
  if (copy.size() < n + kLinePad) copy.resize(std::max(2 * copy.size(), n + kLinePad));
  if (n > 0) std::memcpy(copy.data(), line.data(), n);
  std::memset(copy.data() + n, 0, kLinePad);
  const unsigned char* const u = reinterpret_cast<const unsigned char*>(copy.data());
  const std::size_t room = wpos + 2 * n + kLinePad;
  if (words.size() < room) words.resize(std::max(2 * words.size(), room));
  // A word never continues across joined lines: the first character of a
  // line that is a letter starts a token of its own. The character rule
  // alone would glue a line's last word to the next line's first: a line
  // that ends in "oder" and a next line "x" would give the one word "oderx".
  if (n > 0 && !in_text && !in_comment && is_identifier(u[0])) prev = ' ';
  std::size_t i = 0;
  while (i < n) {
    if (in_text) {
      i = text_run(u, i, n);
      continue;
    }
    if (in_comment) {
      i = comment_run(u, i, n);
      continue;
    }
    unsigned char ch = u[i];
    switch (kClass.of[ch]) {
      case CLASS_SEPARATOR:
        break;
      case CLASS_IDENTIFIER:
        i = word_run(u, i, n);
        continue;
      case CLASS_SYMBOL:
        if (ch == '/' && i + 1 < n && u[i + 1] == '*') {
          comment_at = pos_at(i);
          ++i;
          in_comment = true;
          ch = ' ';  // a "/" right after "/*" does not close the comment
          break;
        }
        if (new_token(TOKEN_SYMBOL, i)) s.line.slot[j].text = std::string_view(&kBytes.of[ch], 1);
        break;
      case CLASS_SPLIT:
        // The rest is kept raw and decoded when it is scanned; decoding
        // keeps every byte in its place, so position i is the raw one.
        if (!nested && i + 1 < n) {
          s.rest_ = seg.raw.substr(i + 1);
          s.rest_at_ = {std::string_view(), seg.line, seg.column + static_cast<uint32_t>(i) + 1};
        }
        prev = ch;
        return;
      case CLASS_BACKSLASH:
        if (i + 1 == n) {
          continued = true;
        } else {
          bad_char(ch, i);
        }
        break;
      case CLASS_QUOTE:
        text_at = pos_at(i);
        if (new_token(TOKEN_TEXT, i)) s.line.slot[j].text = kTextTokenText;
        in_text = true;  // a dropped text still goes to the pool
        text_start = s.pool.pos;
        break;
      case CLASS_LINE_COMMENT:
        prev = ch;
        return;
      default:
        bad_char(ch, i);
        break;
    }
    prev = ch;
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
    w = std::string_view(words.data() + word_start[j], word_len[j]);
  }
  return w == "und" || w == "oder";
}

// Joins the next non-empty line to the logical line; false when there is
// none to join. A comment still open at the end of the file closes there:
// joining the reader's "#end" to it would join it again and again, and the
// translation would never end.
bool LineScan::join_next_line() {
  bool empty_met = false;
  Scanner::Segment next;
  for (;;) {
    bool at_end = false;
    next = s.read_line(at_end);
    continued = false;
    if (at_end && in_comment && !in_text) {  // the next scan delivers "#end"
      report(c, WARN_COMMENT_UNCLOSED, comment_at);
      return false;
    }
    // A text open at the end of the source takes in "#end" after "#end"
    // until the pool overflows; the warning is written after that report.
    if (at_end && in_text && !text_reported) {
      report(c, WARN_TEXT_UNCLOSED, text_at);
      text_reported = true;
    }
    if (!next.raw.empty()) break;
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
  seg = next;
  return true;
}

void LineScan::run(Scanner::Segment first_line) {
  seg = first_line;
  for (;;) {
    // A nested line holds text from the pool, which is Latin-1 already:
    // converted again under "#dos", every umlaut of a word insertion would
    // become another byte and be rejected.
    tokenize(nested ? seg.raw : s.decode(seg.raw));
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
  // them are dropped and the line is translated from the ones it kept; as
  // that loses source text, the console says so, once per line.
  if (too_many) {
    console_message(c, "// Fehler: Zu viele Wörter in einer Zeile; der Rest wird übergangen.");
    report(c, WARN_TOKENS_CUT, dropped_at);
  }
  // Words grow in one buffer while the line is read; their views are taken
  // once it is done.
  for (int k = first + 1; k <= j; ++k) {
    Token& t = s.line.slot[k];
    if (t.kind == TOKEN_WORD) t.text = std::string_view(words.data() + word_start[k], word_len[k]);
  }
  if (nested) {
    s.line.nested_count = j;
  } else {
    s.line.main_count = j;
    s.line.nested_count = NESTED_FIRST - 1;
  }
}

bool LineReader::fill() {
  if (ended_ || in_ == nullptr) return false;
  constexpr std::size_t kBlock = 1 << 18;
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (buf_.size() < end_ + kBlock) buf_.resize(end_ + kBlock);
  errno = 0;
  in_->read(buf_.data() + end_, static_cast<std::streamsize>(kBlock));
  const std::size_t got = static_cast<std::size_t>(in_->gcount());
  end_ += got;
  if (in_->bad()) throw io_error(errno);
  if (got == 0) ended_ = true;
  return got > 0;
}

bool LineReader::next(std::string_view& line) {
  if (skip_lf_) {
    // CR LF is one line end; the LF may lie in the next block.
    skip_lf_ = false;
    if (pos_ == end_) fill();
    if (pos_ < end_ && buf_[pos_] == '\n') ++pos_;
  }
  std::size_t i = pos_;  // bytes before i are known to be no line stop
  for (;;) {
    i = find_line_stop(buf_.data(), i, end_);
    if (i < end_) break;
    const std::size_t searched = i - pos_;
    if (!fill()) {
      // The end of the file: a last line without line end is still a line.
      if (pos_ == end_) return false;
      line = std::string_view(buf_.data() + pos_, end_ - pos_);
      pos_ = end_;
      ++count_;
      return true;
    }
    i = pos_ + searched;
  }
  line = std::string_view(buf_.data() + pos_, i - pos_);
  if (buf_[i] == '\x1A') {
    // Ctrl-Z ends the file; nothing after it is read.
    ended_ = true;
    pos_ = end_ = i;
    if (line.empty()) return false;
    ++count_;
    return true;
  }
  skip_lf_ = buf_[i] == '\r';
  pos_ = i + 1;
  ++count_;
  return true;
}

Scanner::Segment Scanner::read_line(bool& at_end) {
  at_end = false;
  if (!rest_.empty()) {
    Segment seg = rest_at_;
    seg.raw = rest_;
    rest_ = {};
    return seg;
  }
  std::string_view l;
  if (!reader_.next(l)) {
    at_end = true;
    return {kEndLine, 0, 0};
  }
  // Trailing blanks go, judged on the raw bytes.
  std::size_t n = l.size();
  while (n > 0 && is_blank(static_cast<unsigned char>(l[n - 1]))) --n;
  return {l.substr(0, n), reader_.line_count(), 0};
}

unsigned char Scanner::convert_char(unsigned char b) const {
  return encoding == SourceEncoding::DOS && b >= 128 ? kDosLatin1Table[b - 128] : b;
}

std::string_view Scanner::decode(std::string_view raw) {
  if (encoding == SourceEncoding::LATIN1) return raw;
  decoded_.resize(raw.size());
  for (std::size_t k = 0; k < raw.size(); ++k) decoded_[k] = static_cast<char>(convert_char(static_cast<unsigned char>(raw[k])));
  return decoded_;
}

void TextPool::append(const char* p, std::size_t n) {
  if (n >= TEXT_POOL_SIZE - pos) throw Abort{1, "Fehler: Speicherüberlauf"};
  std::memcpy(bytes + pos, p, n);
  pos += static_cast<uint32_t>(n);
}

std::string_view TextPool::text_at(uint32_t offset) const {
  if (offset >= TEXT_POOL_SIZE) return {};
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

void scan_line(Context& c) {
  Scanner& s = c.scanner;
  if (s.repeat_line) {
    s.repeat_line = false;
    return;
  }
  bool at_end = false;
  Scanner::Segment first = s.read_line(at_end);
  s.pool.pos = 0;
  s.at_end_of_file = at_end;
  s.logical_line_ = first.line;
  LineScan scan(c, false);
  scan.run(first);
}

void scan_nested(Context& c, std::string_view text) {
  Scanner& s = c.scanner;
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
  scan.run({text, 0, 0});
}

}  // namespace quv
