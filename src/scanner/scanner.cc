#include "scanner/scanner.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUV_AVX2 1  // the line reader uses AVX2 where the processor has it
#include <immintrin.h>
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

// Classifies "count" blocks of 64 bytes from p into b[0..count) and
// writes the bytes in lower case to "low".
void classify_blocks(const char* p, char* low, ByteBlock* b, std::size_t count) {
  for (; count > 0; --count, p += 64, low += 64, ++b) {
    uint64_t stops = 0, words = 0, blanks = 0, highs = 0;  // not in *b, which the stores to "low" might alias
#ifdef __SSE2__
    const __m128i upper_bias = _mm_set1_epi8(static_cast<char>(0x80 - 'A'));
    const __m128i lower_bias = _mm_set1_epi8(static_cast<char>(0x80 - 'a'));
    const __m128i digit_bias = _mm_set1_epi8(static_cast<char>(0x80 - '0'));
    const __m128i letters = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i digits = _mm_set1_epi8(static_cast<char>(-128 + 10));
    for (int k = 0; k < 64; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      const auto eq = [v](char ch) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(ch)); };
      const __m128i upper = _mm_cmplt_epi8(_mm_add_epi8(v, upper_bias), letters);
      const __m128i lowered = _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
      const __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(lowered, lower_bias), letters);
      const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, digit_bias), digits);
      const __m128i word = _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(_mm_or_si128(eq('#'), eq('%')), eq('_')));
      const __m128i blank = _mm_or_si128(_mm_or_si128(eq(' '), eq('\t')), eq(','));
      const __m128i stop = _mm_or_si128(_mm_or_si128(eq('\r'), eq('\n')), eq('\x1A'));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(low + k), lowered);
      const auto bits = [k](__m128i m) { return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(m))} << k; };
      stops |= bits(stop);
      words |= bits(word);
      blanks |= bits(blank);
      highs |= bits(v);
    }
#else
    for (int k = 0; k < 64; ++k) {
      const unsigned char ch = static_cast<unsigned char>(p[k]);
      const CharClass cls = ch < 128 ? kClass[0].of[ch] : CLASS_OTHER;
      stops |= uint64_t{ch == '\r' || ch == '\n' || ch == 26} << k;
      words |= uint64_t{cls == CLASS_IDENTIFIER} << k;
      blanks |= uint64_t{cls == CLASS_SEPARATOR} << k;
      highs |= uint64_t{ch >= 128} << k;
      low[k] = kLower.of[ch];
    }
#endif
    *b = {stops, words, blanks, highs};
  }
}

#ifdef QUV_AVX2
// The same, 32 bytes a step, for processors with AVX2.
__attribute__((target("avx2"))) void classify_blocks_avx2(const char* p, char* low, ByteBlock* b, std::size_t count) {
  const __m256i upper_bias = _mm256_set1_epi8(static_cast<char>(0x80 - 'A'));
  const __m256i lower_bias = _mm256_set1_epi8(static_cast<char>(0x80 - 'a'));
  const __m256i digit_bias = _mm256_set1_epi8(static_cast<char>(0x80 - '0'));
  const __m256i letters = _mm256_set1_epi8(static_cast<char>(-128 + 26));
  const __m256i digits = _mm256_set1_epi8(static_cast<char>(-128 + 10));
  const __m256i case_bit = _mm256_set1_epi8(0x20);
  const __m256i hash = _mm256_set1_epi8('#'), percent = _mm256_set1_epi8('%'), underscore = _mm256_set1_epi8('_');
  const __m256i space = _mm256_set1_epi8(' '), tab = _mm256_set1_epi8('\t'), comma = _mm256_set1_epi8(',');
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n'), eof = _mm256_set1_epi8('\x1A');
  for (; count > 0; --count, p += 64, low += 64, ++b) {
    uint64_t stops = 0, words = 0, blanks = 0, highs = 0;
    for (int k = 0; k < 64; k += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
      const __m256i upper = _mm256_cmpgt_epi8(letters, _mm256_add_epi8(v, upper_bias));
      const __m256i lowered = _mm256_add_epi8(v, _mm256_and_si256(upper, case_bit));
      const __m256i letter = _mm256_cmpgt_epi8(letters, _mm256_add_epi8(lowered, lower_bias));
      const __m256i digit = _mm256_cmpgt_epi8(digits, _mm256_add_epi8(v, digit_bias));
      const __m256i extra = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, hash), _mm256_cmpeq_epi8(v, percent)),
                                            _mm256_cmpeq_epi8(v, underscore));
      const __m256i word = _mm256_or_si256(_mm256_or_si256(letter, digit), extra);
      const __m256i blank = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, space), _mm256_cmpeq_epi8(v, tab)),
                                            _mm256_cmpeq_epi8(v, comma));
      const __m256i stop = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, lf)),
                                           _mm256_cmpeq_epi8(v, eof));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(low + k), lowered);
      stops |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(stop))} << k;
      words |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(word))} << k;
      blanks |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(blank))} << k;
      highs |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(v))} << k;
    }
    *b = {stops, words, blanks, highs};
  }
}
#endif

// The classes of 64 bytes of a line from "base" on; bytes past the line
// end are none of these. Token boundaries then come from bit counts, not
// from a loop over the bytes.
struct Window {
  std::size_t base;
  uint64_t word, blank, high;
  const char* lowered;  // the bytes from "base" with "A" to "Z" in lower case
  alignas(16) char own[64];

  // From the classes the line reader keeps for the line u[0..n), which
  // starts at "offset" in its buffer.
  void take(const ByteBlock* blocks, const char* low, std::size_t offset, std::size_t n, std::size_t at) {
    base = at;
    const std::size_t pos = offset + at, k = pos / 64, shift = pos % 64;
    const ByteBlock& b0 = blocks[k];
    if (shift == 0) {
      word = b0.word, blank = b0.blank, high = b0.high;
    } else {
      const ByteBlock& b1 = blocks[k + 1];
      word = b0.word >> shift | b1.word << (64 - shift);
      blank = b0.blank >> shift | b1.blank << (64 - shift);
      high = b0.high >> shift | b1.high << (64 - shift);
    }
    lowered = low + pos;
    clip(n - at);
  }

  // By classifying u[at..] itself, for a line the reader keeps no classes of.
  void classify(const unsigned char* u, std::size_t n, std::size_t at) {
    base = at;
    alignas(16) char copy[64] = {};
    std::memcpy(copy, u + at, std::min<std::size_t>(n - at, 64));
    ByteBlock b;
    classify_blocks(copy, own, &b, 1);
    word = b.word, blank = b.blank, high = b.high;
    lowered = own;
    clip(n - at);
  }

  void clip(std::size_t len) {
    if (len >= 64) return;
    const uint64_t in_line = (uint64_t{1} << len) - 1;
    word &= in_line;
    blank &= in_line;
    high &= in_line;
  }
};

// Points "line" at the next line: nested_line and pending_rest are moved
// into current_line, a source line is read in place without its trailing
// blanks. True if it is the end-of-file "#end" that the reader delivers
// once the source is exhausted.
bool next_line(Context& c, std::string_view& line, bool& from_source) {
  from_source = false;
  if (!c.nested_line.empty()) {
    c.current_line.swap(c.nested_line);
    c.nested_line.clear();
    line = c.current_line;
    return false;
  }
  if (!c.pending_rest.empty()) {
    c.current_line.swap(c.pending_rest);
    c.pending_rest.clear();
    line = c.current_line;
    return false;
  }
  const bool at_end = !c.source.next(line);
  if (at_end) line = "#end";
  from_source = !at_end;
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

  template <bool Dos> void scan(const unsigned char* u, std::size_t n, const LineSource* source);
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
void LineScanner::scan(const unsigned char* u, std::size_t n, const LineSource* source) {
  std::size_t i = 0;
  if (in_text) i = text<Dos>(u, n, i);
  else if (in_comment) i = comment<Dos>(u, n, i);
  const char* lowered = nullptr;
  std::size_t offset = 0;
  const ByteBlock* blocks = source ? source->classes(std::string_view(reinterpret_cast<const char*>(u), n), lowered, offset) : nullptr;
  Window win;
  // Looks at the 64 bytes from u[at] on.
  const auto look = [&](std::size_t at) {
    if (blocks) win.take(blocks, lowered, offset, n, at);
    else win.classify(u, n, at);
  };
  win.base = n;  // none yet
  while (i < n) {
    if (i < win.base || i - win.base >= 64) look(i);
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
        look(i);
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

LineSource::LineSource(std::istream* in) : in_(in) {
#ifdef QUV_AVX2
  avx2_ = __builtin_cpu_supports("avx2");
#endif
}

bool LineSource::fill() {
  if (ended_ || in_ == nullptr) return false;
  constexpr std::size_t kBlock = 1 << 16;
  // The unread rest moves to the front; a line longer than the buffer
  // doubles it, so reading it stays linear.
  std::size_t known = end_ & ~std::size_t{63};  // the blocks before it keep their classes
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = known = 0;
  }
  if (cap_ - end_ < kBlock) {
    const std::size_t cap = std::max(2 * cap_, end_ + kBlock);  // a multiple of 64
    // 64 bytes more, so that the last block is whole.
    std::unique_ptr<char[]> buf(new char[cap + 64]()), lowered(new char[cap + 64]());
    std::unique_ptr<ByteBlock[]> blocks(new ByteBlock[cap / 64 + 2]());
    if (end_ > 0) std::memcpy(buf.get(), buf_.get(), end_);
    if (known > 0) {
      std::memcpy(lowered.get(), lowered_.get(), known);
      std::memcpy(blocks.get(), blocks_.get(), known / 64 * sizeof(ByteBlock));
    }
    buf_ = std::move(buf);
    lowered_ = std::move(lowered);
    blocks_ = std::move(blocks);
    cap_ = cap;
  }
  errno = 0;
  in_->read(buf_.get() + end_, static_cast<std::streamsize>(cap_ - end_));
  const std::size_t got = static_cast<std::size_t>(in_->gcount());
  end_ += got;
  const std::size_t from = known / 64, count = (end_ + 63) / 64 - from;
#ifdef QUV_AVX2
  if (avx2_) classify_blocks_avx2(buf_.get() + 64 * from, lowered_.get() + 64 * from, blocks_.get() + from, count);
  else
#endif
  classify_blocks(buf_.get() + 64 * from, lowered_.get() + 64 * from, blocks_.get() + from, count);
  ByteBlock& last = blocks_[end_ / 64];
  if (end_ % 64 == 0) last = {};
  last.stop &= (uint64_t{1} << (end_ % 64)) - 1;
  last.stop |= uint64_t{1} << (end_ % 64);
  if (in_->bad()) throw io_error(errno);
  if (got == 0) ended_ = true;
  return got > 0;
}

// The index of the first line end in buf_[i..end_), or end_.
std::size_t LineSource::find_stop(std::size_t i) const {
  std::size_t w = i / 64;
  uint64_t m = blocks_[w].stop & (~uint64_t{0} << (i % 64));
  while (m == 0) m = blocks_[++w].stop;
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
  bool from_source;
  next_line(c, line, from_source);
  if (line.data() != c.current_line.data()) c.current_line.assign(line);
}

unsigned char convert_char(const Context& c, unsigned char b) {
  return c.convert_dos ? conv<true>(b) : b;
}

const Token ABSENT_TOKEN{};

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
  bool from_source;
  const bool at_end = next_line(c, line, from_source);
  if (!s.nested) {
    c.pool_pos = 0;
    c.at_end_of_file = at_end;
  }
  for (;;) {
    const auto* u = reinterpret_cast<const unsigned char*>(line.data());
    const LineSource* source = from_source ? &c.source : nullptr;
    if (dos) s.scan<true>(u, line.size(), source);
    else s.scan<false>(u, line.size(), source);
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
      const bool eof = next_line(c, line, from_source);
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
