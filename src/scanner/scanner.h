// The scanner: the line reader with its DOS conversion, and the tokenizer
// that splits one logical line of K.O.B. source into tokens. Quoted texts go
// to the text pool; the token only points there.
#pragma once

#include <bit>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace quv {

struct Context;

enum TokenKind : uint8_t {
  TOKEN_NONE = 0,  // an absent token
  TOKEN_WORD = 1,
  TOKEN_TEXT = 2,
  TOKEN_SYMBOL = 3,
};

struct Token {
  std::string text;  // Word: normalised; Symbol: the character; Text: "'...'"
  TokenKind kind = TOKEN_NONE;
  uint32_t offset = 0;  // Text only: where its contents start in the pool
};

constexpr int MAIN_TOKENS = 63;   // slots 1..63 for a main scan
constexpr int NESTED_FIRST = 65;  // slots 65..80 for a nested scan
constexpr int NESTED_LAST = 80;
constexpr int TEXT_POOL_SIZE = 4096;

struct TokenLine {
  Token slot[NESTED_LAST + 1];
  int token_count = 0;   // tokens of the last scan; 0 after a nested scan
  int nested_count = 64; // index of the last nested token
  int main_count = 0;    // tokens of the last main scan: slots 1..main_count are present
};

// What the tokenizer needs to know of 64 source bytes, one bit per byte.
struct ByteBlock {
  uint64_t stop;   // CR, LF and Ctrl-Z, where a physical line stops
  uint64_t word;   // ASCII identifier characters
  uint64_t blank;  // ASCII separators
  uint64_t high;   // bytes from 128 up, which the tokenizer looks at one by one
};

// Reads physical lines from the source stream in large blocks. A line ends
// at CR, CR LF or a lone LF; a byte 26 or the end of the stream ends the file.
// Each block is classified for the tokenizer as it comes in, in one pass,
// which also finds the line ends.
class LineSource {
 public:
  explicit LineSource(std::istream* in = nullptr);
  void attach(std::istream* in) { in_ = in; }
  // Points "line" at the next physical line, without its line end; false at
  // the end of the file. The view stays valid until the next call. A read
  // error throws Abort.
  bool next(std::string_view& line) {
    // Mostly the line ends with CR LF or LF within the bytes read.
    if (pos_ < end_) {
      std::size_t w = pos_ / 64;
      uint64_t m = blocks_[w].stop & (~uint64_t{0} << (pos_ % 64));
      while (m == 0) m = blocks_[++w].stop;
      const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(m));
      if (i < end_) {
        const char ch = buf_[i];
        if (ch == '\n' || (ch == '\r' && i + 1 < end_)) {
          line = std::string_view(buf_.get() + pos_, i - pos_);
          pos_ = i + 1 + (ch == '\r' && buf_[i + 1] == '\n');
          return true;
        }
      }
    }
    return next_slow(line);
  }
  // The same, copied into "line".
  bool next(std::string& line);
  // For a line delivered from the read buffer: the classes of the bytes
  // read (block k for bytes 64 k to 64 k + 63), with "lowered" the bytes
  // with "A" to "Z" in lower case and "offset" where the line starts; null
  // for a line that had to be kept apart. Valid until the next call of next.
  const ByteBlock* classes(std::string_view line, const char*& lowered, std::size_t& offset) const {
    if (line.data() == spill_.data()) return nullptr;
    lowered = lowered_.get();
    offset = static_cast<std::size_t>(line.data() - buf_.get());
    return blocks_.get();
  }

 private:
  bool next_slow(std::string_view& line);
  bool fill();
  std::size_t find_stop(std::size_t i) const;
  std::istream* in_;
  std::unique_ptr<char[]> buf_;      // bytes pos_..end_ are read but not yet delivered
  std::unique_ptr<char[]> lowered_;  // buf_ in lower case
  // The classes of buf_[0..end_); one more stop at end_ ends every search.
  std::unique_ptr<ByteBlock[]> blocks_;
  std::size_t cap_ = 0, pos_ = 0, end_ = 0;
  std::string spill_;  // a line whose CR ended the block, kept while the next block comes
  bool ended_ = false;
  bool avx2_ = false;  // the processor classifies 32 bytes a step
};

// Line reader: fills current_line from nested_line, pending_rest or the
// source file, in this order; "#end" at the end of the file. (scan_line reads
// source lines in place and leaves current_line alone for them.)
void read_line(Context& c);

// The Latin-1 byte for a source byte: the DOS code page 850 mapping while
// "#dos" is in force, the byte itself otherwise.
unsigned char convert_char(const Context& c, unsigned char b);

// Scans the next logical line into the token line (see TokenLine). A
// non-empty nested_line asks for a nested scan into slots 65 and up.
void scan_line(Context& c);

// Token i under the absent-token rule: a slot beyond the last scan that
// filled it reads as an empty token of kind TOKEN_NONE.
// The token that every absent slot reads as: empty, of kind TOKEN_NONE.
extern const Token ABSENT_TOKEN;
inline const Token& token(const Context& c, int i);  // defined in context.h
inline std::string_view token_text(const Context& c, int i) { return token(c, i).text; }
inline bool is_text(const Context& c, int i) { return token(c, i).kind == TOKEN_TEXT; }

// The contents of the pool text that starts at "offset" (up to its byte 0).
std::string_view pool_text(const Context& c, uint32_t offset);
// The contents of token i if it is a quoted text, else the empty text.
std::string_view quoted_text(const Context& c, int i);

}  // namespace quv
