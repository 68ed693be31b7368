// The scanner takes words, texts and comments as runs and lines as views
// into its read buffer. It must split every source exactly as reading the
// rules one byte at a time does: this model does the latter, and random
// sources rich in every kind of token, line end and continuation are
// compared with it, scan by scan.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support.h"

namespace quv {
namespace {

using test::TestContext;

// Indexed by the byte less 128, so a caller must keep bytes below 128 away from it, as "conv"
// does.
constexpr unsigned char MODEL_DOS_TABLE[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0x7F, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x23, 0x23, 0x23, 0x7C, 0x2A, 0xC1, 0xC2, 0xC0, 0xA9, 0x2A, 0x7C, 0x2A, 0x2A, 0xA2, 0xA5, 0x2A,
    0x2A, 0x2A, 0x2A, 0x2A, 0x2D, 0x2A, 0xE3, 0xC3, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2D, 0x2A, 0xA4,
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x69, 0xCD, 0xCE, 0xCF, 0x2A, 0x2A, 0x23, 0x23, 0xA6, 0xCC, 0x23,
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0x60,
    0x2D, 0xB1, 0x5F, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0x95, 0x20,
};

bool blank(unsigned char b) { return b == 9 || b == 32 || b == 160; }
// Expects a byte already converted to Latin-1. Of the bytes from 128 up only the umlauts and ß
// count, so any other accented letter splits a word and is reported as not allowed.
bool identifier(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '#' ||
         b == '%' || b == '_' || b == 196 || b == 214 || b == 220 || b == 223 || b == 228 ||
         b == 246 || b == 252;
}
bool symbol(unsigned char b) { return std::string_view("$()*+-./:<=>").find(static_cast<char>(b)) != std::string_view::npos; }
// One source byte can give two characters: "Übel" becomes "uebel". Columns are therefore counted
// from the source index, not from the length of the word.
std::string normalized(unsigned char b) {
  switch (b) {
    case 196: case 228: return "ae";
    case 214: case 246: return "oe";
    case 220: case 252: return "ue";
    case 223: return "ss";
    default: return std::string(1, static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
  }
}

// Thrown by "store" when the pool is full; the test pairs it with the Abort of the real scanner.
struct ModelOverflow {};

// "offset" is the size of the pool when the token starts, which for a quoted text is where its
// first byte goes. Line and column are 0 for nested tokens and for "#end".
struct ModelToken {
  std::string text;
  TokenKind kind;
  uint32_t offset, line, column;
  bool operator==(const ModelToken&) const = default;
};
void PrintTo(const ModelToken& t, std::ostream* os) {
  *os << static_cast<int>(t.kind) << ":" << testing::PrintToString(t.text) << "@" << t.line << ":" << t.column
      << "+" << t.offset;
}

// The scanner's rules read one byte at a time over the whole source.
class Model {
 public:
  // Splits the source into lines up front; "a\r\n\nb" gives "a", "" and "b". The empty line must
  // be kept, as it counts for line numbers and puts a newline into an open text.
  Model(std::string_view src, bool dos_source) : dos(dos_source) {
    std::string cur;
    std::size_t i = 0;
    for (; i < src.size(); ++i) {
      const char b = src[i];
      // Ends the source even in the middle of a line; what stood before it on that line is still
      // kept as the last line.
      if (b == '\x1A') break;
      if (b == '\r' || b == '\n') {
        lines_.push_back(cur);
        cur.clear();
        if (b == '\r' && i + 1 < src.size() && src[i + 1] == '\n') ++i;
      } else {
        cur += b;
      }
    }
    if (!cur.empty()) lines_.push_back(cur);
  }

  bool dos;
  std::vector<ModelToken> tokens, nested;
  std::string pool, rest, console;
  uint32_t rest_line = 0, rest_column = 0, line_number = 0;
  bool at_end = false;

  void scan_main() {
    scan(false, "");
    // Marks the end of the main line's texts, so that each nested scan can cut the pool back to it
    // without losing them.
    main_end_ = pool.size();
  }
  // The texts of an insertion take the room of the insertion before, in a
  // second pool's worth of room.
  void scan_nested(const std::string& text) {
    pool.resize(main_end_);
    limit_ = 2 * TEXT_POOL_SIZE;
    scan(true, text);
    limit_ = TEXT_POOL_SIZE;
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  std::size_t main_end_ = 0;
  std::size_t limit_ = TEXT_POOL_SIZE;

  // The next line and where it starts; true at the end of the file.
  bool read(std::string& line, uint32_t& number, uint32_t& column) {
    // The rest after a ";" goes before the next line and keeps its place: in "a; b" the rest " b"
    // has column 2, so "b" at index 1 is reported at column 4. An empty rest falls through to the
    // next line.
    if (!rest.empty()) {
      line = rest;
      number = rest_line;
      column = rest_column;
      rest.clear();
      return false;
    }
    if (next_ == lines_.size()) {
      // Handed out again at every further read. A text still open at the end takes in "#end" over
      // and over until the pool overflows, which is what ends that scan.
      line = "#end";
      number = column = 0;
      return true;
    }
    // Trailing blanks are cut from the raw bytes, before any DOS conversion. A "\" followed by
    // blanks thus becomes the last byte and still continues the line.
    line = lines_[next_++];
    while (!line.empty() && blank(static_cast<unsigned char>(line.back()))) line.pop_back();
    number = static_cast<uint32_t>(next_);
    column = 0;
    return false;
  }

  void store(unsigned char b) {
    pool += static_cast<char>(b);
    // Checked after the byte is added, so a pool that goes on holds at most one byte less than the
    // limit.
    if (pool.size() == limit_) throw ModelOverflow{};
  }

  // A main scan goes on reading lines while a text, a comment or a continuation is open. A nested
  // scan sees only the text it is given and leaves "rest", "line_number" and "at_end" alone, but
  // shares the pool and the console.
  void scan(bool is_nested, const std::string& text) {
    std::vector<ModelToken>& out = is_nested ? nested : tokens;
    out.clear();
    const std::size_t room = is_nested ? 16 : 63;
    bool in_text = false, in_comment = false, continued = false, too_many = false;
    bool word_open = false, last_dropped = false;
    // Gathers the letters of a word that found no room, so that an "und" or "oder" at the end of
    // an overfull line still continues it.
    std::string dropped;
    std::size_t text_start = 0;
    unsigned char prev = ' ';
    std::string line = text;
    uint32_t number = 0, column = 0;
    if (!is_nested) {
      // Taken from the first read only: a statement that meets the end of the file while
      // continuing does not set "at_end", and "line_number" stays that of its first line.
      at_end = read(line, number, column);
      pool.clear();
      line_number = number;
    }
    // Nested text is left as it is because an insertion comes out of the pool, where the bytes are
    // stored already converted; a second pass through the table would garble them.
    auto conv = [&](unsigned char b) { return !is_nested && dos && b >= 128 ? MODEL_DOS_TABLE[b - 128] : b; };
    // Adds a token, or returns false once the room is used up. The warning comes once per scan,
    // however many tokens are dropped.
    auto start = [&](TokenKind kind, std::size_t i, std::string t) {
      if (out.size() == room) {
        if (!too_many) console += "// Fehler: Zu viele W\x94rter in einer Zeile; der Rest wird \x81" "bergangen.\r\n";
        too_many = last_dropped = true;
        dropped.clear();
        return false;
      }
      last_dropped = false;
      const bool placed = number != 0;
      out.push_back({t, kind, static_cast<uint32_t>(pool.size()), placed ? number : 0,
                     placed ? column + static_cast<uint32_t>(i) + 1 : 0});
      return true;
    };
    for (;;) {
      const std::size_t n = line.size();
      // Without this, a line after one ending in "und" would glue its first word to it, as "prev"
      // is still "d". Inside a comment "prev" must survive, so that a "*" at the end of a line and
      // a "/" at the start of the next close it.
      if (n > 0 && !in_text && !in_comment && identifier(conv(line[0]))) prev = ' ';
      for (std::size_t i = 0; i < n; ++i) {
        unsigned char ch = conv(line[i]);
        // Past the end of the line a blank stands in, so quotes on either side of a line end are
        // never taken as a doubled quote.
        const unsigned char next = i + 1 < n ? conv(line[i + 1]) : ' ';
        if (in_text) {
          if (ch == '\'' && next == '\'') {
            store('\'');
            ++i;
          } else if (ch == '\'') {
            store(0);
            in_text = false;
          } else {
            store(ch);
          }
          prev = ch;
          continue;
        }
        if (in_comment) {
          if (ch == '/' && prev == '*') in_comment = false;
          prev = ch;
          continue;
        }
        bool done = false;
        if (blank(ch) || ch == ',') {
        } else if (ch == '/' && next == '*') {
          ++i;
          in_comment = true;
          ch = ' ';
        } else if (ch == ';') {
          if (!is_nested) {
            rest = line.substr(i + 1);
            rest_line = number;
            rest_column = column + static_cast<uint32_t>(i) + 1;
          }
          done = true;
        } else if (ch == '\\' && i + 1 == n) {
          continued = true;
        } else if (ch == '\'') {
          // Even if the token is dropped, the text is read and stored, so it still uses up room in
          // the pool.
          start(TOKEN_TEXT, i, "'...'");
          in_text = true;
          text_start = pool.size();
        } else if (identifier(ch)) {
          if (!identifier(prev)) word_open = start(TOKEN_WORD, i, "");
          (word_open ? out.back().text : dropped) += normalized(ch);
        } else if (ch == '!' || ch == '|') {
          // What follows on this line is discarded, unlike after a ";", where a main scan keeps it
          // in "rest".
          done = true;
        } else if (symbol(ch)) {
          start(TOKEN_SYMBOL, i, std::string(1, static_cast<char>(ch)));
        } else {
          console += "// Fehler: Nicht erlaubtes Zeichen im Quelltext: ";
          console += static_cast<char>(ch);
          console += "\r\n";
        }
        prev = ch;
        if (done) break;
      }
      // Looks at the last token, whatever ended the line: in "a und ; b" the scan goes on with the
      // rest " b". A quoted 'und' does not continue, since its token text is "'...'".
      if (!continued && !out.empty()) {
        const std::string& w = last_dropped ? dropped : out.back().text;
        if (w == "und" || w == "oder") continued = true;
      }
      if (is_nested) {
        if (in_text) store(0);
        break;
      }
      if (!in_text && !in_comment && !continued) break;
      bool empty_met = false;
      for (;;) {
        const bool eof = read(line, number, column);
        continued = false;
        // A comment left open ends the scan quietly here; the "#end" token comes with the next
        // scan.
        if (eof && in_comment && !in_text) {
          line.clear();
          break;
        }
        if (!line.empty()) break;
        empty_met = true;
      }
      if (line.empty()) break;
      if (in_text) {
        const unsigned char last = pool.size() == text_start ? 0 : static_cast<unsigned char>(pool.back());
        // Lines of a text are joined by a newline if empty lines lay between them, otherwise by
        // one blank unless the text already ends in white space: "'a" and "  b'" give "a b".
        if (empty_met) store('\n');
        else if (pool.size() == text_start || !(blank(last) || last == '\n' || last == '\r')) store(' ');
        std::size_t k = 0;
        while (k < line.size() && blank(static_cast<unsigned char>(line[k]))) ++k;
        line.erase(0, k);
        // The leading blanks removed above still count, so tokens after the text keep their true
        // columns.
        column += static_cast<uint32_t>(k);
      }
    }
  }
};

std::vector<ModelToken> tokens_of(Context& c, int first, int last) {
  std::vector<ModelToken> out;
  for (int i = first; i <= last; ++i) {
    const Token& t = token(c, i);
    out.push_back({std::string(t.text), t.kind, t.offset, t.pos.line, t.pos.column});
  }
  return out;
}

// One random piece of a source line.
std::string piece(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto one_of = [&](std::string_view set) { return set[rng() % set.size()]; };
  const std::string_view ident = "abcxyzABCXYZ0189_#%\xC4\xD6\xDC\xDF\xE4\xF6\xFC";
  switch (pick(24)) {
    case 0: case 1: case 2: case 3: case 4: {
      std::string w;
      for (int k = 1 + pick(pick(5) == 0 ? 40 : 8); k > 0; --k) w += one_of(ident);
      return w;
    }
    case 5: return pick(2) ? "und" : "oder";
    case 6: case 7: return std::string(1, one_of("$()*+-./:<=>"));
    case 8: case 9: case 10: return std::string(1, one_of(" \t,\xA0"));
    case 11: return "  ";
    case 12: case 13: {
      std::string t = "'";
      for (int k = pick(12); k > 0; --k) t += one_of("ab '' \xE4\x84\x81;!/*");
      // One text in four stays open here, which lets texts run on into later pieces and lines.
      if (pick(4)) t += "'";
      return t;
    }
    case 14: return ";";
    case 15: return pick(2) ? "!" : "|";
    case 16: return pick(2) ? "/*" : "*/";
    case 17: return "*";
    case 18: return "\\";
    // The explicit length is needed because the set ends in a zero byte, which would otherwise be
    // cut off.
    case 19: return std::string(1, one_of(std::string_view("?&[]{}\"\x01\x7F\0", 10)));
    case 20: return std::string(1, static_cast<char>(128 + pick(128)));
    case 21: return "'";
    case 22: return pick(8) ? "x" : "\x1A";
    default: return "/";
  }
}

std::string random_source(std::mt19937& rng) {
  std::string src;
  const int lines = 1 + static_cast<int>(rng() % 12);
  for (int l = 0; l < lines; ++l) {
    // About one line in twenty gets 70 to 99 pieces, to reach the limit of 63 tokens.
    const int pieces = rng() % 20 == 0 ? 70 + static_cast<int>(rng() % 30) : static_cast<int>(rng() % 10);
    for (int p = 0; p < pieces; ++p) src += piece(rng);
    if (rng() % 6 == 0) src += " \t\xA0";
    static constexpr std::string_view LINE_ENDS[] = {"\r\n", "\n", "\r"};
    if (l + 1 < lines || rng() % 2) src += LINE_ENDS[rng() % 3];
  }
  return src;
}

TEST(ScannerModel, RandomSourcesScanAsByteByByte) {
  // The fixed seed makes a failure repeatable. Sources and test decisions draw from the same
  // generator, so one draw added or removed changes every later source.
  std::mt19937 rng(7031);
  for (int round = 0; round < 4000; ++round) {
    const std::string src = random_source(rng);
    bool dos = rng() % 4 == 0;
    TestContext tc(src, false);
    tc->scanner.encoding = dos ? SourceEncoding::DOS : SourceEncoding::LATIN1;
    Model m(src, dos);
    SCOPED_TRACE(testing::PrintToString(src));
    for (int scan = 0; scan < 40; ++scan) {
      bool real_over = false, model_over = false;
      try { scan_line(*tc); } catch (const Abort&) { real_over = true; }
      try { m.scan_main(); } catch (const ModelOverflow&) { model_over = true; }
      ASSERT_EQ(real_over, model_over) << "scan " << scan;
      ASSERT_EQ(tc.console(), m.console) << "scan " << scan;
      // After an overflow both sides hold a half-read line, so only the overflow itself and the
      // console are compared and the round ends.
      if (real_over) break;
      ASSERT_EQ(tokens_of(*tc, 1, token_count(*tc)), m.tokens) << "scan " << scan;
      ASSERT_EQ(std::string(tc->scanner.pool.bytes, tc->scanner.pool.pos), m.pool) << "scan " << scan;
      ASSERT_EQ(std::string(tc->scanner.pending_rest()), m.rest) << "scan " << scan;
      ASSERT_EQ(tc->scanner.at_end_of_file, m.at_end) << "scan " << scan;
      ASSERT_EQ(tc->scanner.line_number(), m.line_number) << "scan " << scan;
      if (rng() % 3 == 0) {
        // A nested line of a few pieces, scanned between the main lines.
        std::string nested;
        for (int p = static_cast<int>(rng() % 24); p > 0; --p) nested += piece(rng);
        try { scan_nested(*tc, nested); } catch (const Abort&) { real_over = true; }
        try { m.scan_nested(nested); } catch (const ModelOverflow&) { model_over = true; }
        ASSERT_EQ(real_over, model_over) << "nested " << testing::PrintToString(nested);
        ASSERT_EQ(tc.console(), m.console) << "nested " << testing::PrintToString(nested);
        if (real_over) break;
        ASSERT_EQ(tokens_of(*tc, NESTED_FIRST, nested_count(*tc)), m.nested) << testing::PrintToString(nested);
        ASSERT_EQ(std::string(tc->scanner.pool.bytes, tc->scanner.pool.pos), m.pool);
      }
      // A pending rest is still raw in the model, so it is read under the new encoding.
      if (rng() % 5 == 0) {
        // "#dos", "#iso" and "#win" switch between scans.
        dos = !dos;
        m.dos = dos;
        tc->scanner.encoding = dos ? SourceEncoding::DOS : SourceEncoding::LATIN1;
      }
      // Half the time the scans go on past the end, to check that "#end" keeps coming.
      if (m.at_end && rng() % 2) break;
    }
  }
}

}  // namespace
}  // namespace quv
