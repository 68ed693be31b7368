#include "scanner/scanner.h"

#include <cerrno>
#include <cstring>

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

struct ClassTable {
  CharClass of[256] = {};
  constexpr ClassTable() {
    for (unsigned char ch : std::string_view("\t ,")) of[ch] = CLASS_SEPARATOR;
    of[160] = CLASS_SEPARATOR;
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

// ASCII lower case: "A" to "Z" become "a" to "z", every other byte stays.
struct LowerTable {
  char of[256] = {};
  constexpr LowerTable() {
    for (int ch = 0; ch < 256; ++ch) of[ch] = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  }
};
constexpr LowerTable kLower;

bool is_identifier(unsigned char ch) { return kClass.of[ch] == CLASS_IDENTIFIER; }

// Appends the normalised form of an identifier character: lower case,
// umlauts and "ß" spelled out, so keywords compare as plain ASCII.
void append_normalized(std::string& word, unsigned char ch) {
  switch (ch) {
    case 196: case 228: word += "ae"; return;
    case 214: case 246: word += "oe"; return;
    case 220: case 252: word += "ue"; return;
    case 223: word += "ss"; return;
    default:
      word.push_back(static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch));
  }
}

bool is_trailing_blank(unsigned char ch) { return ch == 9 || ch == 32 || ch == 160; }

void pool_append(Context& c, unsigned char b) {
  c.pool[c.pool_pos++] = static_cast<char>(b);
  if (c.pool_pos == TEXT_POOL_SIZE) throw Abort{1, "Fehler: Speicherüberlauf"};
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


// The bytes at which a physical line stops: CR, LF and Ctrl-Z.
struct LineStopTable {
  bool of[256] = {};
  constexpr LineStopTable() {
    for (unsigned char ch : std::string_view("\r\n\x1A")) of[ch] = true;
  }
};
constexpr LineStopTable kLineStop;

// Reads the next line into current_line; true if it is the end-of-file
// "#end" that the reader delivers once the source is exhausted.
bool read_line_from(Context& c) {
  if (!c.nested_line.empty()) {
    c.current_line.swap(c.nested_line);
    c.nested_line.clear();
    return false;
  }
  if (!c.pending_rest.empty()) {
    c.current_line.swap(c.pending_rest);
    c.pending_rest.clear();
    return false;
  }
  bool at_end = !c.source.next(c.current_line);
  if (at_end) c.current_line = "#end";
  std::string& s = c.current_line;
  std::size_t n = s.size();
  while (n > 0 && is_trailing_blank(static_cast<unsigned char>(s[n - 1]))) --n;
  s.resize(n);
  return at_end;
}

}  // namespace

bool LineSource::fill() {
  if (ended_ || in_ == nullptr) return false;
  constexpr std::size_t kBlock = 1 << 16;
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  std::size_t old = buf_.size();
  buf_.resize(old + kBlock);
  errno = 0;
  in_->read(buf_.data() + old, static_cast<std::streamsize>(kBlock));
  std::size_t got = static_cast<std::size_t>(in_->gcount());
  buf_.resize(old + got);
  if (in_->bad()) throw io_error(errno);
  if (got == 0) ended_ = true;
  return got > 0;
}

bool LineSource::next(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (pos_ >= buf_.size() && !fill()) {
      // The end of the file: a last line without line end is still a line.
      return any;
    }
    const char* data = buf_.data();
    std::size_t end = buf_.size();
    std::size_t i = pos_;
    while (i < end && !kLineStop.of[static_cast<unsigned char>(data[i])]) ++i;
    line.append(data + pos_, i - pos_);
    any = true;
    pos_ = i;
    if (i == end) continue;
    char ch = data[i];
    if (ch == '\x1A') {
      // Ctrl-Z ends the file; nothing after it is read.
      ended_ = true;
      buf_.clear();
      pos_ = 0;
      return !line.empty();
    }
    ++pos_;
    if (ch == '\r') {
      // CR LF is one line end; the LF may lie in the next block.
      if (pos_ >= buf_.size()) fill();
      if (pos_ < buf_.size() && buf_[pos_] == '\n') ++pos_;
    }
    return true;
  }
}

void read_line(Context& c) { read_line_from(c); }

unsigned char convert_char(const Context& c, unsigned char b) {
  return c.convert_dos && b >= 128 ? kDosLatin1Table[b - 128] : b;
}

const Token ABSENT_TOKEN{};

std::string_view pool_text(const Context& c, uint32_t offset) {
  if (offset >= TEXT_POOL_SIZE) return {};
  const char* p = c.pool + offset;
  std::size_t n = 0;
  while (offset + n < c.pool_pos && p[n] != '\0') ++n;
  return std::string_view(p, n);
}

std::string_view quoted_text(const Context& c, int i) {
  const Token& t = token(c, i);
  return t.kind == TOKEN_TEXT ? pool_text(c, t.offset) : std::string_view();
}

void scan_line(Context& c) {
  if (c.repeat_line) {
    c.repeat_line = false;
    return;
  }
  const bool nested = !c.nested_line.empty();
  const int first = nested ? NESTED_FIRST - 1 : 0;
  const int last = nested ? NESTED_LAST : MAIN_TOKENS;
  int j = first;
  bool in_text = false, in_comment = false, continued = false;
  bool too_many = false;  // tokens were dropped for want of slots
  bool word_open = false; // token j is the word being read (not dropped)
  // The last token met was dropped; "dropped" holds its text if it is a
  // word, so that a dropped "und" at the line end still continues the line
  // and a stored one before dropped tokens does not.
  bool last_dropped = false;
  std::string dropped;
  uint32_t text_start = 0; // pool position where the open text began
  unsigned char prev = ' ';
  // A nested line holds text from the pool, which is Latin-1 already.
  const bool convert = !nested && c.convert_dos;

  bool at_end = read_line_from(c);
  if (!nested) {
    c.pool_pos = 0;
    c.at_end_of_file = at_end;
  }

  // Starts token j + 1; false (and the token is dropped) when the line is full.
  auto new_token = [&](TokenKind kind) {
    if (j >= last) {
      too_many = last_dropped = true;
      dropped.clear();
      return false;
    }
    last_dropped = false;
    Token& t = c.line.slot[++j];
    t.kind = kind;
    t.text.clear();
    t.offset = c.pool_pos;
    return true;
  };
  auto conv = [&](unsigned char b) { return convert && b >= 128 ? kDosLatin1Table[b - 128] : b; };

  for (;;) {
    const std::string& s = c.current_line;
    const unsigned char* const u = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    // The converted character after position i, a blank after the last one.
    auto next_at = [&](std::size_t i) { return i + 1 < n ? conv(u[i + 1]) : static_cast<unsigned char>(' '); };
    bool line_done = false;
    std::size_t i = 0;
    if (n > 0 && !in_text && !in_comment) {
      // A word never continues across joined lines: the first character of a
      // physical line that is a letter starts a token of its own.
      unsigned char ch = conv(u[0]);
      if (is_identifier(ch)) prev = ' ';
    }
    while (i < n && !line_done) {
      if (in_text) {
        // The text runs up to the next quote; no DOS byte converts to one.
        const void* q = std::memchr(u + i, '\'', n - i);
        const std::size_t stop = q ? static_cast<std::size_t>(static_cast<const unsigned char*>(q) - u) : n;
        if (stop > i) {
          const std::size_t len = stop - i;
          if (c.pool_pos + len >= TEXT_POOL_SIZE) throw Abort{1, "Fehler: Speicherüberlauf"};
          char* dst = c.pool + c.pool_pos;
          if (convert) {
            for (std::size_t k = 0; k < len; ++k) dst[k] = static_cast<char>(conv(u[i + k]));
          } else {
            std::memcpy(dst, u + i, len);
          }
          c.pool_pos += static_cast<uint32_t>(len);
          prev = conv(u[stop - 1]);
          i = stop;
          if (i == n) break;
        }
        // u[i] is a quote: a doubled one stands for one quote, a single one
        // closes the text.
        if (i + 1 < n && u[i + 1] == '\'') {
          pool_append(c, '\'');
          i += 2;
        } else {
          pool_append(c, 0);
          in_text = false;
          ++i;
        }
        prev = '\'';
        continue;
      }
      unsigned char ch = conv(u[i]);
      if (in_comment) {
        if (ch == '/' && prev == '*') in_comment = false;
        prev = ch;
        ++i;
        continue;
      }
      switch (kClass.of[ch]) {
        case CLASS_SEPARATOR:
          break;
        case CLASS_IDENTIFIER: {
          // The whole run of identifier characters is one word.
          if (!is_identifier(prev)) word_open = new_token(TOKEN_WORD);
          // Source bytes below 128 are never converted; a run of them is
          // normalised by lower-casing alone.
          std::size_t e = i + 1;
          unsigned raw_bits = u[i];
          while (e < n && is_identifier(conv(u[e]))) raw_bits |= u[e++];
          prev = conv(u[e - 1]);
          if (word_open) {
            std::string& w = c.line.slot[j].text;
            if (raw_bits < 128) {
              const std::size_t old = w.size();
              w.append(reinterpret_cast<const char*>(u + i), e - i);
              char* p = w.data() + old;
              for (std::size_t k = 0, len = e - i; k < len; ++k) p[k] = kLower.of[static_cast<unsigned char>(p[k])];
            } else {
              for (std::size_t k = i; k < e; ++k) append_normalized(w, conv(u[k]));
            }
          } else {
            for (std::size_t k = i; k < e; ++k) append_normalized(dropped, conv(u[k]));
          }
          i = e;
          continue;
        }
        case CLASS_SYMBOL:
          if (ch == '/' && next_at(i) == '*') {
            ++i;
            in_comment = true;
            ch = ' ';  // a "/" right after "/*" does not close the comment
            break;
          }
          if (new_token(TOKEN_SYMBOL)) c.line.slot[j].text.assign(1, static_cast<char>(ch));
          break;
        case CLASS_SPLIT:
          if (!nested) c.pending_rest.assign(s, i + 1, std::string::npos);
          line_done = true;
          break;
        case CLASS_BACKSLASH:
          if (i + 1 == n) {
            continued = true;
          } else {
            warn_bad_char(c, ch);
          }
          break;
        case CLASS_QUOTE:
          if (new_token(TOKEN_TEXT)) c.line.slot[j].text = "'...'";
          in_text = true;  // a dropped text still goes to the pool
          text_start = c.pool_pos;
          break;
        case CLASS_LINE_COMMENT:
          line_done = true;
          break;
        default:
          warn_bad_char(c, ch);
          break;
      }
      prev = ch;
      ++i;
    }
    if (!continued && j > first) {
      const std::string& w = last_dropped ? dropped : c.line.slot[j].text;
      if (w == "und" || w == "oder") continued = true;
    }
    if (nested) {
      // A nested line ends with itself: an open text is closed here, an
      // open comment or a continuation is dropped.
      if (in_text) pool_append(c, 0);
      break;
    }
    if (!in_text && !in_comment && !continued) break;

    // Join the next physical line.
    bool empty_met = false;
    for (;;) {
      bool eof = read_line_from(c);
      continued = false;
      if (eof && in_comment && !in_text) {
        // A comment open at the end of the source closes there; the next
        // scan delivers the end-of-file "#end".
        c.current_line.clear();
        break;
      }
      if (!c.current_line.empty()) break;
      empty_met = true;
    }
    if (c.current_line.empty()) break;
    if (in_text) {
      const bool text_empty = c.pool_pos == text_start;
      const unsigned char last_byte = text_empty ? 0 : static_cast<unsigned char>(c.pool[c.pool_pos - 1]);
      if (empty_met) {
        pool_append(c, '\n');
      } else if (text_empty || !(last_byte == 9 || last_byte == 10 || last_byte == 13 ||
                                 last_byte == 32 || last_byte == 160)) {
        pool_append(c, ' ');
      }
      std::string& s2 = c.current_line;
      std::size_t k = 0;
      while (k < s2.size() && is_trailing_blank(static_cast<unsigned char>(s2[k]))) ++k;
      s2.erase(0, k);
    }
  }

  if (too_many) console_message(c, "// Fehler: Zu viele Wörter in einer Zeile; der Rest wird übergangen.");
  if (nested) {
    c.line.token_count = 0;
    c.line.nested_count = j;
  } else {
    c.line.token_count = j;
    c.line.main_count = j;
    c.line.nested_count = NESTED_FIRST - 1;
  }
}

}  // namespace quv
