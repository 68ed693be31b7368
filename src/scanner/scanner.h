// The scanner: the line reader with its DOS conversion, and the tokenizer
// that splits one logical line of K.O.B. source into tokens. Quoted texts go
// to the text pool; the token only points there.
#pragma once

#include <cstdint>
#include <istream>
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

// Reads physical lines from the source stream in large blocks. A line ends
// at CR, CR LF or a lone LF; a byte 26 or the end of the stream ends the file.
class LineSource {
 public:
  explicit LineSource(std::istream* in = nullptr) : in_(in) {}
  void attach(std::istream* in) { in_ = in; }
  // Fills "line" with the next physical line, without its line end; false
  // at the end of the file. A read error throws Abort.
  bool next(std::string& line);

 private:
  bool fill();
  std::istream* in_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

// Line reader: fills current_line from nested_line, pending_rest or the
// source file, in this order; "#end" at the end of the file.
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
