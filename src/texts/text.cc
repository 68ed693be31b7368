// Quoted game texts. A K.O.B. text is plain Latin-1 with escape codes ("/"
// and one character) and insertions in square brackets: accented letters
// written as two characters, formatting, and calls of the target library's
// text functions. The target writes a text as a list of string items in
// double quotes and call items, joined by ", " and ended by ";".
#include "texts/texts.h"

#include <array>
#include <bit>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "code/code.h"
#include "context.h"
#include "util/latin1.h"

namespace quv {

namespace {

// Two characters and the Latin-1 character they stand for; the pair may be
// written in either order. Entries 13, 14 and 17 pair their letters with
// "ø", a blank and "ï" rather than with the accent that their results
// suggest, and entries 32 and 91 give codes that print nothing in Latin-1;
// texts are translated with exactly these pairs all the same.
struct Digraph {
  std::string_view pair;
  uint8_t code;
};

constexpr Digraph TEXT_DIGRAPHS[91] = {
    {"C,", 199},  {"u\"", 252}, {"e.", 233},      {"a^", 226},  {"a\"", 228},  // Ç ü é â ä
    {"a`", 224},  {"ao", 229},  {"c,", 231},      {"e^", 234},  {"e\"", 235},  // à å ç ê ë
    {"e`", 232},  {"i\"", 239}, {"iø"_l1, 238},   {"i ", 236},  {"A\"", 196},  // è ï î ì Ä
    {"Ao", 197},  {"Eï"_l1, 201}, {"ae", 230},    {"AE", 198},  {"o^", 244},   // Å É æ Æ ô
    {"o\"", 246}, {"o`", 242},  {"u^", 251},      {"u`", 249},  {"y\"", 255},  // ö ò û ù ÿ
    {"O\"", 214}, {"U\"", 220}, {"o/", 248},      {"L=", 163},  {"O/", 216},   // Ö Ü ø £ Ø
    {"xx", 215},  {"ff", 131},  {"a.", 225},      {"i.", 237},  {"o.", 243},   // × -  á í ó
    {"u.", 250},  {"n~", 241},  {"N~", 209},      {"a-", 170},  {"o-", 186},   // ú ñ Ñ ª º
    {"??", 191},  {"RO", 174},  {"12", 189},      {"14", 188},  {"!!", 161},   // ¿ ® ½ ¼ ¡
    {"<<", 171},  {">>", 187},  {"A.", 193},      {"A^", 194},  {"A`", 192},   // « » Á Â À
    {"CO", 169},  {"c/", 162},  {"Y=", 165},      {"a~", 227},  {"A~", 195},   // © ¢ ¥ ã Ã
    {"ox", 164},  {"dt", 240},  {"DT", 208},      {"E^", 202},  {"E\"", 203},  // ¤ ð Ð Ê Ë
    {"E`", 200},  {"ii", 105},  {"I.", 205},      {"I^", 206},  {"I\"", 207},  // È i Í Î Ï
    {"--", 166},  {"I`", 204},  {"O.", 211},      {"ss", 223},  {"O^", 212},   // ¦ Ì Ó ß Ô
    {"O`", 210},  {"o~", 245},  {"O~", 213},      {"my", 181},  {"th", 254},   // Ò õ Õ µ þ
    {"TH", 222},  {"U.", 218},  {"U^", 219},      {"U`", 217},  {"y.", 253},   // Þ Ú Û Ù ý
    {"Y.", 221},  {"+-", 177},  {"34", 190},      {"IP", 182},  {"SS", 167},   // Ý ± ¾ ¶ §
    {"-:", 247},  {"oo", 176},  {"1^", 185},      {"3^", 179},  {"2^", 178},   // ÷ ° ¹ ³ ²
    {"::", 149},                                                               // -
};

// What an escape code writes after a "/", and what the same character
// writes as the only character of an insertion. A replacement that begins
// with a letter is a call of the target library and stands as a call item;
// every other one is string text, and an empty one writes nothing.
struct EscapeCode {
  char code;
  std::string_view after_slash;
  std::string_view alone;
};

constexpr EscapeCode TEXT_ESCAPE_CODES[] = {
    {'#', "\\p", "\\p"},  // paragraph
    {'x', "\\n", "\\n"},  // line break
    {':', "  - ", "  - "},  // list item
    {'_', " ", " "},
    {'^', "{e}", "{e}"},
    {'~', "{n}", "{n}"},
    {'/', "/", "/"},
    {'%', "%", "%"},
    {',', "'", "'"},
    {'"', "'", "'"},
    {'(', "[", ""},
    {')', "]", ""},
    {'[', "", "["},  // «[[» is a literal bracket
    {'f', "Schriftstil(fett)", "Schriftstil(fett)"},
    {'n', "Schriftstil(0)", "Schriftstil(0)"},
    {'&', "Taste()", "Taste()"},  // wait for a key
    {'t', "", "v_t()"},
};

// Head words of word insertions with a fixed target form. A complete form
// takes no arguments; the others still do, e.g. «[ist tisch]».
struct ReplacementWord {
  std::string_view word;
  std::string_view target;
  bool complete;
};

constexpr ReplacementWord TEXT_REPLACEMENT_WORDS[] = {
    {"ist", "v_ist", false},
    {"hat", "v_hat", false},
    {"wird", "v_wird", false},
    {"t", "v_t", false},
    {"absatz", "\\p", false},
    {"umbr", "\\n", false},
    {"aufz", "  - ", false},
    {"zust", "zeige_Zustand", false},
    {"fett", "Schriftstil(fett)", true},
    {"norm", "Schriftstil(0)", true},
};

// The bytes that end a run of plain text: codes, insertions and the bytes
// that the target writes differently.
constexpr auto TEXT_SPECIAL_BYTES = [] {
  std::array<bool, 256> t{};
  for (unsigned char b : std::string_view("/[%^~{}\"]")) t[b] = true;
  return t;
}();

bool is_special(char b) { return TEXT_SPECIAL_BYTES[static_cast<unsigned char>(b)]; }

}  // namespace

std::size_t plain_run_end(std::string_view text, std::size_t i) {
  const char* const p = text.data();
  const std::size_t n = text.size();
#if defined(__SSE2__)
  // Most bytes of a text are plain: sixteen of them are looked at at once.
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto is = [x](char b) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(b)); };
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(is('/'), is('[')), _mm_or_si128(is('%'), is('^'))),
        _mm_or_si128(_mm_or_si128(_mm_or_si128(is('~'), is('{')), _mm_or_si128(is('}'), is('"'))), is(']')));
    if (const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(special))) return i + std::countr_zero(m);
  }
#endif
  while (i < n && !is_special(p[i])) ++i;
  return i;
}

namespace {

bool is_ascii_letter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

enum CaseMark { CASE_NONE, CASE_CAPITAL, CASE_SMALL };

// The case that a letter gives an insertion; "ß" and non-letters give none.
CaseMark letter_case(unsigned char b) {
  if ((b >= 'A' && b <= 'Z') || b == 196 || b == 214 || b == 220) return CASE_CAPITAL;
  if ((b >= 'a' && b <= 'z') || b == 228 || b == 246 || b == 252) return CASE_SMALL;
  return CASE_NONE;
}

// Writes the items of one text expression into the current chunk and keeps
// the framing state: whether a string item is open, whether any item has
// been written (the next one is then preceded by ", ") and whether a call is
// among them.
struct ItemWriter {
  Context& c;
  bool string_open = false;
  bool any_item = false;
  bool has_call = false;

  void open_string() {
    if (string_open) return;
    if (any_item) append_text(c, ", ");
    append_byte(c, '"');
    string_open = any_item = true;
  }
  void string_text(std::string_view s) {
    open_string();
    append_text(c, s);
  }
  void string_byte(uint8_t b) {
    open_string();
    append_byte(c, b);
  }
  // Closes an open string item and starts a call item; the caller appends its text.
  void begin_call() {
    if (string_open) append_byte(c, '"');
    if (any_item) append_text(c, ", ");
    string_open = false;
    any_item = has_call = true;
  }
  void call(std::string_view s) {
    begin_call();
    append_text(c, s);
  }
  // A replacement from TEXT_ESCAPE_CODES: a call, or text inside a string item.
  void replacement(std::string_view s) {
    if (!s.empty() && is_ascii_letter(s[0])) call(s);
    else string_text(s);
  }
};

const EscapeCode* find_escape(unsigned char code) {
  for (const EscapeCode& e : TEXT_ESCAPE_CODES)
    if (static_cast<unsigned char>(e.code) == code) return &e;
  return nullptr;
}

// An escape code ("/" and "code") or a one-character insertion ("[code]")
// that writes nothing: an unknown code, or one that writes nothing in this
// form. Hinted: the code in the other case where that writes something
// ("/X" for "/x"), or the other form where that does ("[t]" for "/t").
void report_writes_nothing(Context& c, uint32_t offset, uint32_t at, uint32_t n, char code, bool after_slash) {
  // A "/" at the end of a line before an empty one takes the line feed
  // that joins the text: it is shown alone.
  std::string shown = !after_slash ? std::string{'[', code, ']'} : code == '\n' ? std::string("/") : std::string{'/', code};
  std::string hint;
  const unsigned char u = static_cast<unsigned char>(code);
  const char other_case = static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : u >= 'a' && u <= 'z' ? u - 32 : u);
  const EscapeCode* e = other_case != code ? find_escape(static_cast<unsigned char>(other_case)) : nullptr;
  if (e != nullptr && !(after_slash ? e->after_slash : e->alone).empty()) {
    hint = after_slash ? std::string{'/', other_case} : std::string{'[', other_case, ']'};
  } else if (const EscapeCode* same = find_escape(u); same != nullptr && !(after_slash ? same->alone : same->after_slash).empty()) {
    hint = code == '[' ? std::string("[[") : after_slash ? std::string{'[', code, ']'} : std::string{'/', code};
  }
  // At the code itself: its hint then stands under it as its replacement.
  uint32_t length = 0;
  const SourcePos pos = text_byte_pos(c, offset, at, n, length);
  if (Finding* f = report(c, WARN_WRITES_NOTHING, pos, shown, hint)) f->length = length;
}

// A word insertion: tokenised by a nested scan, it becomes a call of a text
// function («[der tisch]» gives «der(Tisch)», «[Der tisch]» «groß(der,
// Tisch)») or, for a head word such as "absatz", text inside a string item.
// The call is written straight into the chunk.
void word_insertion(ItemWriter& w, std::string_view text, CaseMark mark) {
  Context& c = w.c;
  if (text.empty()) {  // «[]» has no tokens at all
    w.open_string();
    return;
  }
  // The nested scan tokenises the insertion alone; the caller's line, and
  // a push-back of it, stay as they are.
  scan_nested(c, text);

  std::string_view t1 = token_text(c, NESTED_FIRST), t2 = token_text(c, NESTED_FIRST + 1);
  std::string_view t3 = token_text(c, NESTED_FIRST + 2);
  // [liste], [Liste %dat], [liste 1]: the list of the objects present, with
  // the article of the case that the second word names.
  if (t1 == "liste") {
    std::string_view article = (t2 == "1" || t2 == "%akk")   ? "einen"
                               : (t2 == "2" || t2 == "%dat") ? "einem"
                                                             : "ein";
    w.begin_call();
    if (mark == CASE_CAPITAL) {
      append_text(c, "groß("_l1);
      append_text(c, article);
      append_text(c, ", Liste)");
    } else {
      append_text(c, article);
      append_text(c, "(Liste)");
    }
    return;
  }
  // [ist/hat tisch]: the verb form by the number of the named object.
  if (t2 == "/") {
    w.begin_call();
    append_text(c, "v_allg(\"");
    append_text(c, t1);
    append_text(c, "\", \"");
    append_text(c, t3);
    append_byte(c, '"');
    if (token(c, NESTED_FIRST + 3).kind != TOKEN_NONE) {
      append_text(c, ", ");
      append_name(c, token_text(c, NESTED_FIRST + 3));
    }
    append_byte(c, ')');
    return;
  }
  std::string_view head = t1;
  bool complete = false;  // a complete head takes no arguments
  for (const ReplacementWord& r : TEXT_REPLACEMENT_WORDS) {
    if (head == r.word) {
      head = r.target;
      complete = r.complete;
      break;
    }
  }
  bool footnote = !head.empty() && head[0] >= '0' && head[0] <= '9';  // [12]: footnote 12
  if (t3 == "zust") {  // [tisch.zust]: the state of an object
    std::string object = footnote ? std::string("Fußnote("_l1).append(head).append(1, ')') : std::string(head);
    w.begin_call();
    append_text(c, "zeige_Zustand(");
    append_name(c, object);
    append_byte(c, ')');
    return;
  }
  if (footnote) {
    w.begin_call();
    append_text(c, "Fußnote("_l1);
    append_text(c, head);
    append_byte(c, ')');
    return;
  }
  if (head.empty() || !is_ascii_letter(head[0])) {
    w.string_text(head);
    return;
  }
  w.begin_call();
  if (complete || mark == CASE_NONE) {
    append_text(c, head);
    return;
  }
  // The words after the head are its arguments.
  bool capital = mark == CASE_CAPITAL;
  if (capital) append_text(c, "groß("_l1);
  append_text(c, head);
  if (!capital) append_byte(c, '(');
  bool first = !capital;
  for (int k = NESTED_FIRST + 1; k <= nested_count(c);) {
    if (!first) append_text(c, ", ");
    // An object named in an insertion must be declared as an exit's target must.
    if (reporting(c) && token(c, k).kind == TOKEN_WORD && token_text(c, k + 1) != ".")
      note_use(c, USE_INSERTION, token_pos(c, k), token_text(c, k));
    append_reference(c, k);
    first = false;
  }
  append_byte(c, ')');
}

// The insertion that begins after the "[" at text[i]; returns the position
// after it. It ends at the first "]" (consumed, not part of it), at a "["
// (consumed, its last character) or at the end of the text.
std::size_t insertion(ItemWriter& w, std::string_view text, std::size_t i, uint32_t offset) {
  const std::size_t start = i;
  std::size_t end = i;  // raw = text[start, end)
  bool closed = false;
  while (i < text.size()) {
    unsigned char b = text[i++];
    if (b == ']') {
      closed = true;
      break;
    }
    end = i;
    if (b == '[') break;
  }
  std::string_view raw = text.substr(start, end - start);
  // "[[" is a bracket; any other insertion that "]" does not end runs to
  // the next "[" or to the end of the text.
  if (!closed && raw != "[" && reporting(w.c)) report(w.c, WARN_INSERTION_UNCLOSED, text_pos(w.c, offset), raw);
  if (raw.size() == 2) {
    if (uint8_t code = digraph_char(raw[0], raw[1])) {
      w.string_byte(code);
      return i;
    }
  } else if (raw.size() == 1) {
    const EscapeCode* e = find_escape(raw[0]);
    const std::string_view r = e ? e->alone : std::string_view();
    if (r.empty() && reporting(w.c)) {
      const uint32_t bracket = static_cast<uint32_t>(start - 1);  // the "[" before the insertion
      report_writes_nothing(w.c, offset, bracket, static_cast<uint32_t>(i) - bracket, raw[0], false);
    }
    w.replacement(r);
    return i;
  }
  CaseMark mark = CASE_NONE;  // the case of the insertion's first letter
  for (std::size_t k = 0; k < raw.size() && mark == CASE_NONE; ++k) mark = letter_case(raw[k]);
  word_insertion(w, raw, mark);
  return i;
}

}  // namespace

uint8_t digraph_char(unsigned char first, unsigned char second) {
  for (const Digraph& d : TEXT_DIGRAPHS) {
    unsigned char a = d.pair[0], b = d.pair[1];
    if ((a == first && b == second) || (a == second && b == first)) return d.code;
  }
  return 0;
}

// 'text with /codes and [insertions]'  ->  "text", call(...), "...";
void translate_text(Context& c, bool with_mark, uint32_t offset) {
  std::string_view text = pool_text(c, offset);  // nested scans store behind it
  ItemWriter w{c};
  std::size_t mark_at = c.chunks.chunk_pos;
  if (with_mark) append_byte(c, CHUNK_INLINE);
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    // Plain bytes go into the string item as one run. Line feed, tab and
    // byte 160 are among them: they are the chunk's paragraph, indentation
    // and hard-space bytes.
    const std::size_t run = plain_run_end(text, i);
    if (run > i) {
      w.string_text(text.substr(i, run - i));
      if ((i = run) == n) break;
    }
    unsigned char b = text[i++];
    switch (b) {
      case '/':
        if (i == n) {  // a final "/" stands for nothing
          w.open_string();
        } else {
          const EscapeCode* e = find_escape(text[i]);
          const std::string_view r = e ? e->after_slash : std::string_view();
          if (r.empty() && reporting(c)) report_writes_nothing(c, offset, static_cast<uint32_t>(i - 1), 2, text[i], true);
          ++i;
          w.replacement(r);
        }
        break;
      case '[': i = insertion(w, text, i, offset); break;
      case '%': w.string_text("'"); break;
      case '^': w.string_text("{e}"); break;
      case '~': w.string_text("{n}"); break;
      case '{': w.string_text("\\{"); break;
      case '}': w.string_text("\\}"); break;
      case '"': w.string_text("\"\""); break;
      case ']':  // «]]» is a literal bracket as well
        if (i < n && text[i] == ']') ++i;
        w.string_byte(b);
        break;
    }
  }
  if (w.string_open) append_byte(c, '"');
  append_byte(c, ';');
  if (with_mark && w.has_call) c.chunks.bytes[mark_at] = static_cast<char>(CHUNK_BLOCK);
}

void translate_token_text(Context& c, bool with_mark, int i) {
  if (is_text(c, i)) {
    translate_text(c, with_mark, token(c, i).offset);
    return;
  }
  if (with_mark) append_byte(c, CHUNK_INLINE);
  append_byte(c, ';');
}

}  // namespace quv
