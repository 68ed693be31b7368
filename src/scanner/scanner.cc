#include "scanner/scanner.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "context.h"
#include "output/latin1.h"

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

template <bool Dos>
constexpr unsigned char conv(unsigned char b) {
  return Dos && b >= 128 ? kDosLatin1Table[b - 128] : b;
}

// Character classes of the tokenizer, one byte per Latin-1 character.
enum CharClass : unsigned char {
  CLASS_OTHER = 0,      // not allowed: warned about and dropped
  CLASS_SEPARATOR,      // tab, blank, "," and 160
  CLASS_IDENTIFIER,     // letters, digits, "#", "%", "_" and the German letters
  CLASS_SYMBOL,         // $ ( ) * + - . / : < = >
  CLASS_LINE_COMMENT,   // "!" and "|"
  CLASS_QUOTE,          // "'"
  CLASS_SPLIT,          // ";"
  CLASS_BACKSLASH,
};

// The class of each source byte; with "dos" the class of its converted
// character, so that the tokenizer looks up raw bytes in either mode.
struct ClassTable {
  CharClass of[256] = {};
  constexpr explicit ClassTable(bool dos) {
    CharClass latin1[256] = {};
    for (unsigned char ch : std::string_view("\t ,")) latin1[ch] = CLASS_SEPARATOR;
    latin1[160] = CLASS_SEPARATOR;
    for (int ch = '0'; ch <= '9'; ++ch) latin1[ch] = CLASS_IDENTIFIER;
    for (int ch = 'A'; ch <= 'Z'; ++ch) latin1[ch] = CLASS_IDENTIFIER;
    for (int ch = 'a'; ch <= 'z'; ++ch) latin1[ch] = CLASS_IDENTIFIER;
    for (unsigned char ch : std::string_view("#%_")) latin1[ch] = CLASS_IDENTIFIER;
    for (int ch : {196, 214, 220, 223, 228, 246, 252}) latin1[ch] = CLASS_IDENTIFIER;
    for (unsigned char ch : std::string_view("$()*+-./:<=>")) latin1[ch] = CLASS_SYMBOL;
    for (unsigned char ch : std::string_view("!|")) latin1[ch] = CLASS_LINE_COMMENT;
    latin1[static_cast<unsigned char>('\'')] = CLASS_QUOTE;
    latin1[static_cast<unsigned char>(';')] = CLASS_SPLIT;
    latin1[static_cast<unsigned char>('\\')] = CLASS_BACKSLASH;
    for (int b = 0; b < 256; ++b) of[b] = latin1[dos ? conv<true>(static_cast<unsigned char>(b)) : b];
  }
};
constexpr ClassTable kClass[2] = {ClassTable(false), ClassTable(true)};

// ASCII lower case: "A" to "Z" become "a" to "z", every other byte stays.
struct LowerTable {
  char of[256] = {};
  constexpr LowerTable() {
    for (int ch = 0; ch < 256; ++ch) of[ch] = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  }
};
constexpr LowerTable kLower;

// The normalised form of each identifier character: lower case, umlauts
// and "ß" spelled out, so keywords compare as plain ASCII.
struct NormalTable {
  struct Spelling {
    char ch[2];
    uint8_t len;
  } of[256] = {};
  constexpr NormalTable() {
    for (int ch = 0; ch < 256; ++ch) of[ch] = {{static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch), 0}, 1};
    for (int ch : {196, 228}) of[ch] = {{'a', 'e'}, 2};
    for (int ch : {214, 246}) of[ch] = {{'o', 'e'}, 2};
    for (int ch : {220, 252}) of[ch] = {{'u', 'e'}, 2};
    of[223] = {{'s', 's'}, 2};
  }
};
constexpr NormalTable kNormal;

// Sets "w" to the normalised form of the identifier characters s[0..len).
template <bool Dos>
void assign_normalized(std::string& w, const unsigned char* s, std::size_t len) {
  w.clear();
  char buf[128];
  for (std::size_t k = 0; k < len;) {
    char* p = buf;
    for (const std::size_t stop = std::min(len, k + 64); k < stop; ++k) {
      const NormalTable::Spelling& sp = kNormal.of[conv<Dos>(s[k])];
      p[0] = sp.ch[0];
      p[1] = sp.ch[1];
      p += sp.len;
    }
    w.append(buf, static_cast<std::size_t>(p - buf));
  }
}

// The text of a text token. Slots keep their texts from line to line, and
// a text often lands in a slot that holds this already.
constexpr std::string_view kTextMark = "'...'";

// "und" and "oder" at the end of a line join the next one.
bool is_joiner(const std::string& w) {
  return (w.size() == 3 && std::memcmp(w.data(), "und", 3) == 0) || (w.size() == 4 && std::memcmp(w.data(), "oder", 4) == 0);
}

bool is_trailing_blank(unsigned char ch) { return ch == 9 || ch == 32 || ch == 160; }

[[noreturn]] void pool_overflow() { throw Abort{1, "Fehler: Speicherüberlauf"}; }

void pool_append(Context& c, unsigned char b) {
  c.pool[c.pool_pos++] = static_cast<char>(b);
  if (c.pool_pos == TEXT_POOL_SIZE) pool_overflow();
}

void warn_bad_char(Context& c, unsigned char ch) {
  std::string msg = "// Fehler: Nicht erlaubtes Zeichen im Quelltext: ";
  if (c.console_utf8) {
    c.console.write(msg);
    c.console.line(latin1_to_utf8(std::string_view(reinterpret_cast<const char*>(&ch), 1)));
  } else {
    msg.push_back(static_cast<char>(ch));
    c.console.line(msg);
  }
}

const Token kAbsent{};

// The bytes at which a physical line stops: CR, LF and Ctrl-Z.
struct LineStopTable {
  bool of[256] = {};
  constexpr LineStopTable() {
    for (unsigned char ch : std::string_view("\r\n\x1A")) of[ch] = true;
  }
};
constexpr LineStopTable kLineStop;

// Bit k is set if d[k] is a CR, LF or Ctrl-Z, for k from 0 to 63.
uint64_t line_stop_mask(const char* d) {
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), eof = _mm_set1_epi8('\x1A');
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * k));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, eof));
    mask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * k);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) mask |= static_cast<uint64_t>(kLineStop.of[static_cast<unsigned char>(d[k])]) << k;
  return mask;
#endif
}

// Sixty-four bytes of a line from "base" classified at once, one bit per
// byte: ASCII identifier characters, ASCII separators, and bytes from 128
// up, which the tokenizer looks at one by one. Bytes past the line end are
// none of these. Token boundaries then come from bit counts, not from a
// loop over the bytes.
struct Window {
  std::size_t base;
  uint64_t word, blank, high;
  alignas(16) char lowered[64];  // the bytes with "A" to "Z" in lower case

  // Classifies u[at..at+64), as far as the line goes; "readable" bytes
  // from u may be read.
  void classify(const unsigned char* u, std::size_t n, std::size_t readable, std::size_t at) {
    base = at;
    const std::size_t len = std::min<std::size_t>(n - at, 64);
    const unsigned char* p = u + at;
    alignas(16) unsigned char copy[64];
    if (at + 64 > readable) {
      std::memset(copy, 0, 64);
      std::memcpy(copy, p, len);
      p = copy;
    }
    word = blank = high = 0;
#ifdef __SSE2__
    const __m128i upper_bias = _mm_set1_epi8(static_cast<char>(0x80 - 'A'));
    const __m128i lower_bias = _mm_set1_epi8(static_cast<char>(0x80 - 'a'));
    const __m128i digit_bias = _mm_set1_epi8(static_cast<char>(0x80 - '0'));
    const __m128i letters = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i digits = _mm_set1_epi8(static_cast<char>(-128 + 10));
    for (std::size_t k = 0; k < len; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      const auto eq = [v](char ch) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(ch)); };
      const __m128i upper = _mm_cmplt_epi8(_mm_add_epi8(v, upper_bias), letters);
      const __m128i low = _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
      const __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(low, lower_bias), letters);
      const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, digit_bias), digits);
      const __m128i ident = _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(_mm_or_si128(eq('#'), eq('%')), eq('_')));
      const __m128i sep = _mm_or_si128(_mm_or_si128(eq(' '), eq('\t')), eq(','));
      _mm_store_si128(reinterpret_cast<__m128i*>(lowered + k), low);
      word |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(ident))} << k;
      blank |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(sep))} << k;
      high |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(v))} << k;
    }
#else
    for (std::size_t k = 0; k < len; ++k) {
      const unsigned char b = p[k];
      const CharClass cls = b < 128 ? kClass[0].of[b] : CLASS_OTHER;
      word |= uint64_t{cls == CLASS_IDENTIFIER} << k;
      blank |= uint64_t{cls == CLASS_SEPARATOR} << k;
      high |= uint64_t{b >= 128} << k;
      lowered[k] = kLower.of[b];
    }
#endif
    if (len < 64) {
      const uint64_t in_line = (uint64_t{1} << len) - 1;
      word &= in_line;
      blank &= in_line;
      high &= in_line;
    }
  }
};

// Points "line" at the next line: nested_line and pending_rest are moved
// into current_line, a source line is read in place without its trailing
// blanks. True if it is the end-of-file "#end" that the reader delivers
// once the source is exhausted.
bool next_line(Context& c, std::string_view& line, const char*& readable_end) {
  if (!c.nested_line.empty()) {
    c.current_line.swap(c.nested_line);
    c.nested_line.clear();
    line = c.current_line;
    readable_end = line.data() + line.size();
    return false;
  }
  if (!c.pending_rest.empty()) {
    c.current_line.swap(c.pending_rest);
    c.pending_rest.clear();
    line = c.current_line;
    readable_end = line.data() + line.size();
    return false;
  }
  const bool at_end = !c.source.next(line);
  if (at_end) line = "#end";
  readable_end = at_end ? line.data() + line.size() : c.source.readable_end(line);
  std::size_t n = line.size();
  while (n > 0 && is_trailing_blank(static_cast<unsigned char>(line[n - 1]))) --n;
  line.remove_suffix(line.size() - n);
  return at_end;
}

// The tokenizer's state while it reads one logical line, which may run over
// several physical lines.
struct LineScanner {
  Context& c;
  const bool nested;
  const int first, last;  // tokens go to slots first+1..last
  int j;                  // the slot of the last token
  bool in_text = false, in_comment = false;
  bool continued = false;  // the physical line asks for the next one
  bool too_many = false;   // tokens were dropped for want of slots
  // The last token met was dropped; "dropped" holds its text if it is a
  // word, so that a dropped "und" at the line end still continues the line
  // and a stored one before dropped tokens does not.
  bool last_dropped = false;
  std::string dropped;
  uint32_t text_start = 0;  // pool position where the open text began
  unsigned char prev = ' '; // in a comment: the character before the next one

  LineScanner(Context& ctx, bool is_nested)
      : c(ctx), nested(is_nested), first(is_nested ? NESTED_FIRST - 1 : 0),
        last(is_nested ? NESTED_LAST : MAIN_TOKENS), j(first) {}

  // Starts the next token; null (and the token is dropped) when the line is full.
  Token* new_token(TokenKind kind) {
    if (j >= last) {
      too_many = last_dropped = true;
      dropped.clear();
      return nullptr;
    }
    last_dropped = false;
    Token& t = c.line.slot[++j];
    t.kind = kind;
    t.offset = c.pool_pos;
    return &t;
  }

  template <bool Dos> void scan(const unsigned char* u, std::size_t n, std::size_t readable);
  template <bool Dos> std::size_t text(const unsigned char* u, std::size_t n, std::size_t i);
  template <bool Dos> std::size_t comment(const unsigned char* u, std::size_t n, std::size_t i);
  template <bool Dos> std::size_t word(const unsigned char* u, std::size_t n, std::size_t i);
};

// Reads text contents from u[i] into the pool up to the closing quote;
// returns the index after it, or n if the text goes on in the next line.
template <bool Dos>
std::size_t LineScanner::text(const unsigned char* u, std::size_t n, std::size_t i) {
  while (i < n) {
    // The text runs up to the next quote; no DOS byte converts to one.
    const void* q = std::memchr(u + i, '\'', n - i);
    const std::size_t stop = q ? static_cast<std::size_t>(static_cast<const unsigned char*>(q) - u) : n;
    if (stop > i) {
      const std::size_t len = stop - i;
      if (c.pool_pos + len >= TEXT_POOL_SIZE) pool_overflow();
      char* dst = c.pool + c.pool_pos;
      if constexpr (Dos) {
        for (std::size_t k = 0; k < len; ++k) dst[k] = static_cast<char>(conv<Dos>(u[i + k]));
      } else {
        std::memcpy(dst, u + i, len);
      }
      c.pool_pos += static_cast<uint32_t>(len);
      if (stop == n) return n;
    }
    // u[stop] is a quote: a doubled one stands for one quote, a single one
    // closes the text.
    if (stop + 1 < n && u[stop + 1] == '\'') {
      pool_append(c, '\'');
      i = stop + 2;
      continue;
    }
    pool_append(c, 0);
    in_text = false;
    return stop + 1;
  }
  return n;
}

// Skips comment contents from u[i] up to the closing "*/"; returns the
// index after it, or n if the comment goes on in the next line.
template <bool Dos>
std::size_t LineScanner::comment(const unsigned char* u, std::size_t n, std::size_t i) {
  // No DOS byte converts to "/", but some convert to "*".
  while (const void* q = std::memchr(u + i, '/', n - i)) {
    const std::size_t p = static_cast<std::size_t>(static_cast<const unsigned char*>(q) - u);
    if ((p > i ? conv<Dos>(u[p - 1]) : prev) == '*') {
      in_comment = false;
      return p + 1;
    }
    prev = '/';
    i = p + 1;
  }
  if (n > i) prev = conv<Dos>(u[n - 1]);
  return n;
}

// Reads the run of identifier characters from u[i] as one word, byte by
// byte; returns the index after it.
template <bool Dos>
std::size_t LineScanner::word(const unsigned char* u, std::size_t n, std::size_t i) {
  const CharClass* cls = kClass[Dos].of;
  std::size_t e = i + 1;
  unsigned raw_bits = u[i];
  while (e < n && cls[u[e]] == CLASS_IDENTIFIER) raw_bits |= u[e++];
  Token* t = new_token(TOKEN_WORD);
  std::string& w = t ? t->text : dropped;
  if (raw_bits < 128) {
    // Source bytes below 128 are never converted; a run of them is
    // normalised by lower-casing alone.
    w.assign(reinterpret_cast<const char*>(u + i), e - i);
    for (char& ch : w) ch = kLower.of[static_cast<unsigned char>(ch)];
  } else {
    assign_normalized<Dos>(w, u + i, e - i);
  }
  return e;
}

// Tokenizes one physical line (without its line end), going on with a text
// or comment left open by the line before. Runs of ASCII letters and of
// separators are taken from a classified window; everything else goes
// byte by byte.
template <bool Dos>
void LineScanner::scan(const unsigned char* u, std::size_t n, std::size_t readable) {
  std::size_t i = 0;
  if (in_text) i = text<Dos>(u, n, i);
  else if (in_comment) i = comment<Dos>(u, n, i);
  Window win;
  win.base = n;  // none yet
  while (i < n) {
    if (i < win.base || i - win.base >= 64) win.classify(u, n, readable, i);
    const std::size_t off = i - win.base;
    if (win.word >> off & 1) {
      const std::size_t end = off + static_cast<std::size_t>(std::countr_zero(~(win.word >> off)));
      if (end < 64 && !(win.high >> end & 1)) {
        Token* t = new_token(TOKEN_WORD);
        (t ? t->text : dropped).assign(win.lowered + off, end - off);
        // Words are mostly followed by a blank.
        i = win.base + end + static_cast<std::size_t>(std::countr_zero(~(win.blank >> end)));
        continue;
      }
      if (end == 64 && off > 0) {
        // The word may go on past the window: look again from its start.
        win.classify(u, n, readable, i);
        continue;
      }
      i = word<Dos>(u, n, i);  // umlauts, DOS bytes or a very long word
      continue;
    }
    if (win.blank >> off & 1) {
      i += static_cast<std::size_t>(std::countr_zero(~(win.blank >> off)));
      continue;
    }
    const unsigned char b = u[i];
    switch (kClass[Dos].of[b]) {
      case CLASS_IDENTIFIER:
        i = word<Dos>(u, n, i);
        continue;
      case CLASS_SEPARATOR:
        ++i;
        continue;
      case CLASS_SYMBOL: {
        const unsigned char ch = conv<Dos>(b);
        if (ch == '/' && i + 1 < n && conv<Dos>(u[i + 1]) == '*') {
          prev = ' ';  // a "/" right after "/*" does not close the comment
          in_comment = true;
          i = comment<Dos>(u, n, i + 2);
          continue;
        }
        if (Token* t = new_token(TOKEN_SYMBOL); t && (t->text.size() != 1 || t->text[0] != static_cast<char>(ch)))
          t->text.assign(1, static_cast<char>(ch));
        ++i;
        continue;
      }
      case CLASS_QUOTE:
        if (Token* t = new_token(TOKEN_TEXT); t && t->text != kTextMark) t->text.assign(kTextMark);
        in_text = true;  // a dropped text still goes to the pool
        text_start = c.pool_pos;
        i = text<Dos>(u, n, i + 1);
        continue;
      case CLASS_SPLIT:
        if (!nested) c.pending_rest.assign(reinterpret_cast<const char*>(u + i + 1), n - i - 1);
        return;
      case CLASS_LINE_COMMENT:
        return;
      case CLASS_BACKSLASH:
        if (i + 1 == n) {
          continued = true;
        } else {
          warn_bad_char(c, conv<Dos>(b));
        }
        ++i;
        continue;
      default:
        warn_bad_char(c, conv<Dos>(b));
        ++i;
        continue;
    }
  }
}

}  // namespace

bool LineSource::fill() {
  if (ended_ || in_ == nullptr) return false;
  constexpr std::size_t kBlock = 1 << 16;
  // The unread rest moves to the front; a line longer than the buffer
  // doubles it, so reading it stays linear.
  std::size_t known = end_ & ~std::size_t{63};  // line ends found up to here stay valid
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = known = 0;
  }
  if (cap_ - end_ < kBlock) {
    const std::size_t cap = std::max(2 * cap_, end_ + kBlock);  // a multiple of 64
    std::unique_ptr<char[]> bigger(new char[cap + READ_MARGIN]());
    if (end_ > 0) std::memcpy(bigger.get(), buf_.get(), end_);
    std::unique_ptr<uint64_t[]> stops(new uint64_t[cap / 64 + 1]);
    if (known > 0) std::memcpy(stops.get(), stops_.get(), known / 64 * sizeof(uint64_t));
    buf_ = std::move(bigger);
    stops_ = std::move(stops);
    cap_ = cap;
  }
  errno = 0;
  in_->read(buf_.get() + end_, static_cast<std::streamsize>(cap_ - end_));
  const std::size_t got = static_cast<std::size_t>(in_->gcount());
  end_ += got;
  // The margin makes 64 bytes readable from each block start before end_.
  for (std::size_t w = known / 64; w * 64 < end_; ++w) stops_[w] = line_stop_mask(buf_.get() + 64 * w);
  if (end_ % 64) stops_[end_ / 64] &= (uint64_t{1} << (end_ % 64)) - 1;
  else stops_[end_ / 64] = 0;
  stops_[end_ / 64] |= uint64_t{1} << (end_ % 64);
  if (in_->bad()) throw io_error(errno);
  if (got == 0) ended_ = true;
  return got > 0;
}

// The index of the first line end in buf_[i..end_), or end_.
std::size_t LineSource::find_stop(std::size_t i) const {
  std::size_t w = i / 64;
  uint64_t m = stops_[w] & (~uint64_t{0} << (i % 64));
  while (m == 0) m = stops_[++w];
  return w * 64 + static_cast<std::size_t>(std::countr_zero(m));
}

bool LineSource::next_slow(std::string_view& line) {
  std::size_t i;
  for (;;) {
    i = pos_ < end_ ? find_stop(pos_) : end_;
    if (i < end_) break;
    if (!fill()) {
      // The end of the file: a last line without line end is still a line.
      if (pos_ == end_) return false;
      line = std::string_view(buf_.get() + pos_, end_ - pos_);
      pos_ = end_;
      return true;
    }
  }
  line = std::string_view(buf_.get() + pos_, i - pos_);
  const char ch = buf_[i];
  if (ch == '\x1A') {
    // Ctrl-Z ends the file; nothing after it is read.
    ended_ = true;
    pos_ = end_ = 0;
    return !line.empty();
  }
  pos_ = i + 1;
  if (ch == '\r') {
    // CR LF is one line end; the LF may lie in the next block, which moves
    // the buffer, so the line waits in spill_.
    if (pos_ == end_) {
      spill_.assign(line);
      line = spill_;
      fill();
    }
    if (pos_ < end_ && buf_[pos_] == '\n') ++pos_;
  }
  return true;
}

bool LineSource::next(std::string& line) {
  std::string_view v;
  const bool any = next(v);
  line.assign(v);
  return any;
}

void read_line(Context& c) {
  std::string_view line;
  const char* readable_end;
  next_line(c, line, readable_end);
  if (line.data() != c.current_line.data()) c.current_line.assign(line);
}

unsigned char convert_char(const Context& c, unsigned char b) {
  return c.convert_dos ? conv<true>(b) : b;
}

const Token& token(const Context& c, int i) {
  if (i >= 1 && i <= MAIN_TOKENS) return i <= c.line.main_count ? c.line.slot[i] : kAbsent;
  if (i >= NESTED_FIRST && i <= NESTED_LAST) return i <= c.line.nested_count ? c.line.slot[i] : kAbsent;
  return kAbsent;
}

std::string_view pool_text(const Context& c, uint32_t offset) {
  if (offset >= c.pool_pos) return {};
  const char* p = c.pool + offset;
  const void* z = std::memchr(p, '\0', c.pool_pos - offset);
  return std::string_view(p, z ? static_cast<std::size_t>(static_cast<const char*>(z) - p) : c.pool_pos - offset);
}

std::string_view quoted_text(const Context& c, int i) {
  const Token& t = token(c, i);
  return t.kind == TOKEN_TEXT ? pool_text(c, t.offset) : std::string_view();
}

// A logical line: physical lines join while a text or a comment is open,
// after a "\" at the line end and after a last word "und" or "oder".
void scan_line(Context& c) {
  if (c.repeat_line) {
    c.repeat_line = false;
    return;
  }
  LineScanner s(c, !c.nested_line.empty());
  // A nested line holds text from the pool, which is Latin-1 already.
  const bool dos = !s.nested && c.convert_dos;

  std::string_view line;
  const char* readable_end;
  const bool at_end = next_line(c, line, readable_end);
  if (!s.nested) {
    c.pool_pos = 0;
    c.at_end_of_file = at_end;
  }
  for (;;) {
    const auto* u = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t readable = static_cast<std::size_t>(readable_end - line.data());
    if (dos) s.scan<true>(u, line.size(), readable);
    else s.scan<false>(u, line.size(), readable);
    if (!s.continued && s.j > s.first && is_joiner(s.last_dropped ? s.dropped : c.line.slot[s.j].text)) s.continued = true;
    if (s.nested) {
      // A nested line ends with itself: an open text is closed here, an
      // open comment or a continuation is dropped.
      if (s.in_text) pool_append(c, 0);
      break;
    }
    if (!s.in_text && !s.in_comment && !s.continued) break;

    // Join the next physical line.
    bool empty_met = false;
    for (;;) {
      const bool eof = next_line(c, line, readable_end);
      s.continued = false;
      if (eof && s.in_comment && !s.in_text) {
        // A comment open at the end of the source closes there; the next
        // scan delivers the end-of-file "#end".
        line = {};
        break;
      }
      if (!line.empty()) break;
      empty_met = true;
    }
    if (line.empty()) break;
    if (s.in_text) {
      const bool text_empty = c.pool_pos == s.text_start;
      const unsigned char last_byte = text_empty ? 0 : static_cast<unsigned char>(c.pool[c.pool_pos - 1]);
      if (empty_met) {
        pool_append(c, '\n');
      } else if (text_empty || !(last_byte == 9 || last_byte == 10 || last_byte == 13 ||
                                 last_byte == 32 || last_byte == 160)) {
        pool_append(c, ' ');
      }
      std::size_t k = 0;
      while (k < line.size() && is_trailing_blank(static_cast<unsigned char>(line[k]))) ++k;
      line.remove_prefix(k);
    }
  }

  if (s.too_many) console_message(c, "// Fehler: Zu viele Wörter in einer Zeile; der Rest wird übergangen.");
  if (s.nested) {
    c.line.token_count = 0;
    c.line.nested_count = s.j;
  } else {
    c.line.token_count = s.j;
    c.line.main_count = s.j;
    c.line.nested_count = NESTED_FIRST - 1;
  }
}

}  // namespace quv
