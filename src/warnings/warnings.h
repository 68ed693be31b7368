// Findings of a translation: every place where the translation dropped, cut
// or changed something of the source, located at the token it concerns, so
// that a porting author learns what the target program lacks. Translators
// report them where they drop or change something; the driver writes them
// once the translation has ended, in source order. Reporting is off unless
// an option asks for it, and then a report point costs one test of a flag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "encoding/encoding.h"
#include "scanner/scanner.h"

namespace quv {

struct Context;

// What was lost. The comment names the detail (and hint) that the report
// point passes; the message around them is written here, not by the caller.
enum WarningKind : uint8_t {
  WARN_LINE_DROPPED,         // a top-level line whose first word is no keyword: the word; hint
  WARN_DECLARATION_ENDED,    // a property line that is no property ends a declaration: the word; hint
  WARN_PROPERTY_OUTSIDE,     // a property line where no declaration is open: the word
  WARN_STATEMENT_COMMENTED,  // a statement written as a "//" line: the keyword; hint
  WARN_UNSUPPORTED_NAME,     // a name written as nicht_unterstützt_...: the name
  WARN_BAD_CHARACTER,        // a byte that fits no rule of the tokenizer: the raw byte; hint (UTF-8)
  WARN_REPLACED_CHARACTER,   // a character the reader replaced: the character (UTF-8); hint (UTF-8)
  WARN_INVALID_UTF8,         // bytes of a UTF-8 line that form no UTF-8 sequence: the bytes in hex
  WARN_TEXT_UNCLOSED,        // a quoted text still open at the end of the source
  WARN_CODE_UNCLOSED,        // action code without "endeausf" up to the end of the source
  WARN_COMMENT_UNCLOSED,     // a "/*" comment still open at the end of the source
  WARN_INSERTION_UNCLOSED,   // a "[" insertion without "]": the insertion
  WARN_BLOCK_NOT_OPEN,       // "ende", "sonst" or "bis" with no open block: the word
  WARN_TOKENS_CUT,           // tokens beyond the slots of a line
  WARN_VAR_DROPPED,          // a "var" line beyond the eighth of an object
  WARN_DIRECTION_DROPPED,    // a room line in a declared direction beyond the eleventh: the direction
  WARN_SYNTAX_CUT,           // a syntax element beyond the eighth: the element
  WARN_ANSWER_DROPPED,       // an answer without its "besch" line: the answer's name
  WARN_WORDS_CUT,            // an object's combined words beyond the 1,000th: the first one left out
  WARN_NAMES_MERGED,         // two names that agree in their first 36 characters: the name; the other
  WARN_UNDECLARED,           // a note: a name the source never declares (see note_use)
  WARN_BLOCK_UNCLOSED,       // a block still open where its code ends: the keyword; related: the end
  WARN_CONDITION_UNCLOSED,   // a condition without ")": the tokens it took in
  WARN_CALL_WITHOUT_NAME,    // "ausf" without the name of a routine
  WARN_PROPERTY_REPEATED,    // a property given again: the word; related: the line that counts
  WARN_WRITES_NOTHING,       // an escape code or one-character insertion that writes nothing: it; hint
  WARN_DOS_BYTES,            // bytes 0x80-0x9F outside "#dos": the count and the first lines
  WARN_WRONG_ENCODING,       // a source plainly not in the encoding --encoding names: the count, the lines
  WARN_CODE_STILL_OPEN,      // a declaration keyword inside action code: the word; related: the code's start
  WARN_TEXT_RUNS_ON,         // a text that runs into a line that begins a property; related: where it ends
  WARN_KIND_COUNT
};

// What a name that must be declared in the source stands for where it is used.
enum NameUse : uint8_t {
  USE_EXIT,      // the target of an exit
  USE_LOCATION,  // the location of an object
  USE_CLASS,     // a class in parentheses
  USE_ROUTINE,   // a routine called with "ausf"
  USE_GO_TO,     // the target of "gehezu"
  USE_MOVE,      // an object or its target in "objnach"
  USE_INSERTION, // a name in a "[...]" insertion of a text
};

struct Finding {
  WarningKind kind;
  SourcePos pos;
  std::string detail;  // Latin-1, as in the source
  std::string hint;
  std::string within;  // the declaration a property line ended: keyword, blank, name
  // A second place the finding involves (where a block or a text began, the
  // line that counts for a repeated property); line 0 where there is none.
  SourcePos related{};
  std::string related_text;  // UTF-8: what that place is
  uint32_t length = 0;       // columns of the token concerned; 0 where unknown
  // The lines lost with this one, as one cause (the property lines after a
  // dropped declaration line); 0 where there are none.
  uint32_t lost_first = 0, lost_last = 0;
  // Findings counted in this one and not listed, where that is not one per
  // line (the findings that follow from the texts shifted by one missing
  // quote); 0 where there are none.
  uint32_t lost_count = 0;
};

// The findings listed one by one: the first ones reported up to this
// number. Every finding is still counted in the summary. A source of
// nothing but bad bytes would otherwise keep a finding for each byte, some
// hundred bytes of memory for every byte read.
constexpr std::size_t FINDINGS_LISTED = 10000;

// The property numbers of objects and rooms are below this.
constexpr int PROPERTIES_NOTED = 33;

// The findings of one translation, part of the context.
struct Warnings {
  bool on = false;
  std::vector<Finding> findings;  // at most FINDINGS_LISTED
  std::size_t counted[WARN_KIND_COUNT] = {};  // every finding reported, by kind
  // Kinds that --no-warn switched off: counted, never listed, no warnings
  // for --strict.
  bool off[WARN_KIND_COUNT] = {};
  std::string declaration;  // keyword and name of the declaration being read
  SourcePos declaration_at;  // where that declaration's head line starts
  // How the source was read from a line on, after each "#dos", "#iso" and
  // "#win": the excerpts of the findings read the source again the same
  // way. At most FINDINGS_LISTED switches are kept.
  struct Reading {
    uint32_t line;  // the switch's line; the lines after it are read so
    SourceEncoding encoding;
  };
  std::vector<Reading> readings;
  bool encoding_hinted = false;  // the hint on the source's encoding was given
  // The line that last ended a declaration, with the property word it
  // resembles; the dispatcher reports it if it is no keyword either.
  SourcePos ended_at;
  std::string ended_hint;
  // The listed finding of the last line that the dispatcher dropped, while
  // no declaration has begun since: the property lines dropped after it
  // are lost with it, and it lists them instead of a finding each.
  std::size_t dropped_finding = SIZE_MAX;
  std::size_t folded = 0;  // findings counted in such a finding, not listed

  // What the action code being read has opened and met (see
  // translate_statements): the blocks still open, the first of them, by
  // the statement that opened each; the last line whose first word is one
  // or two edits from "endeausf"; the listed finding of a declaration met
  // inside the code. Code does not nest, so one of each serves.
  struct OpenBlock {
    SourcePos pos;
    std::string_view keyword, closer;  // constants
  };
  std::vector<OpenBlock> open_blocks;
  SourcePos near_end;
  std::string near_end_word;
  std::size_t still_open = SIZE_MAX;
  // The line that last gave each property of the object or room being
  // read, by its number (see note_property_replaced); cleared at each
  // declaration head.
  struct GivenLine {
    SourcePos pos;
    std::string_view word;  // a constant of the property table
  };
  GivenLine given[PROPERTIES_NOTED] = {};
  // Where the parts of the current line's quoted texts begin in the source:
  // the pool position of a part's first byte and the place of that byte.
  // A text has a part for its first line and one for each line joined to
  // it; kept only while findings are on, cleared by the line's first text.
  struct TextPart {
    uint32_t pool;
    SourcePos pos;
  };
  std::vector<TextPart> text_parts;
  // The first text that ran over a line end into a line that begins like
  // a property: where the quotes first went wrong.
  SourcePos text_ran_on;
  uint32_t text_ran_into = 0;
  bool text_runs_quiet = false;  // no further such finding until a text closes on its own line
  // While texts are shifted so, the listed finding of the text that ran on:
  // the lines dropped and the characters rejected because a text's words
  // were read as the game's go into it (see report).
  std::size_t runs_on_finding = SIZE_MAX;
  uint32_t runs_on_scan = 0, runs_on_into = 0;  // the scan that made it, the line its text ran into
  // The logical line being scanned: a text ran over a line end ("joined"),
  // into line "into" that begins like a line of the game, from the text
  // that began "at".
  struct TextRun {
    uint32_t into = 0, end = 0;  // "end": the last line joined to that text
    SourcePos at;
    bool joined = false;
  };
  TextRun text_run;

  // Names a declaration defines, and the first use of each name that must
  // be declared; checked against each other at the end.
  struct Use {
    NameUse use;
    SourcePos pos;
    std::string name;
  };
  struct Declared {
    SourcePos pos;
    std::string_view keyword;  // a constant: the declaration's keyword, "lokal" for a local
  };
  std::unordered_map<std::string, Declared> declared;
  std::vector<Use> uses;
  std::unordered_set<std::string> first_use;
  // Full names longer than 36 characters by their cut, as registered
  // first, and where.
  struct LongName {
    std::string name;
    SourcePos pos;
  };
  std::unordered_map<std::string, LongName> long_names;
};

inline bool reporting(const Context& c);  // defined in context.h

// Records a finding. "detail" and "hint" are Latin-1 (source text) unless
// the kind says otherwise; a hint names what was probably meant. Returns the
// finding as listed, for a second place or a length; null when reporting is
// off or the list is full (the finding is still counted).
Finding* report(Context& c, WarningKind kind, SourcePos pos, std::string_view detail = {},
            std::string_view hint = {});

// The scan of the logical line that starts at "line" has ended, and the
// texts are still shifted by the quote that the text-laeuft-weiter finding
// names (this scan may have made it): the characters rejected and the
// tokens cut by the scan from line "from_line" on go into that finding, as
// the lines dropped while the texts stay shifted do when they are reported.
void fold_shifted_findings(Context& c, uint32_t line, uint32_t from_line);

// The position of a token of the current line whose text is the view
// "text" itself (or equals it), else the start of the current line. For
// report points that receive a name rather than a token index.
SourcePos locate(const Context& c, std::string_view text);

// The position of the quoted text of the current line whose contents start
// at "offset" in the pool, else the start of the current line.
SourcePos text_pos(const Context& c, uint32_t offset);
// The place of the bytes [at, at + n) of the pool text that starts at
// "offset", and in "length" the columns they take there: a doubled quote
// of the source is one byte of the text. Where they do not stand on one
// line (a line end joined the text), "length" is 1; where the parts of the
// text are not known, the place is text_pos and "length" 0.
SourcePos text_byte_pos(const Context& c, uint32_t offset, uint32_t at, uint32_t n, uint32_t& length);

// The current line ends the declaration being read; "hint" is a property
// word that its first word resembles. Reported by report_dropped_line if
// the line is no declaration either.
void note_declaration_end(Context& c, std::string_view hint);
// A line that the dispatcher drops: the declaration it ended, or a line
// that no keyword starts, with "hint" as the keyword it resembles;
// "property" when its first word is a property of some declaration.
void report_dropped_line(Context& c, std::string_view hint, bool property);

// The dispatcher begins a declaration or a switch: lines dropped after it
// are a cause of their own.
void note_declaration_begun(Context& c);
// A declaration head: "keyword name" is the declaration being read, and its
// name counts as declared for every use.
void note_declaration(Context& c, std::string_view keyword, std::string_view name);
// A local variable of action code, which counts as declared as well, or
// a name that a declaration inside open action code declares ("keyword",
// a constant).
void note_local(Context& c, std::string_view name, std::string_view keyword = "lokal");
// A name used where the source must declare it; at the end, a name neither
// declared nor predefined gets one note, at its first use.
void note_use(Context& c, NameUse use, SourcePos pos, std::string_view name);
// A name registered in the name table; two different names that agree in
// their first 36 characters are reported.
void note_registered(Context& c, std::string_view name);

// The findings gathered over the whole file (bytes 0x80-0x9F without
// "#dos", a source not in the encoding chosen), once the source is read.
void report_gathered(Context& c);

// Whether a source line begins like a line of the game rather than of the
// text of one: a property or declaration keyword and a "'" ("besch 'Ein
// Raum."), a line that begins or ends code alone ("vorausf", "endeausf"),
// a condition ("wenn (") or a declaration head ("raum flur"). A text that
// runs over a line end into such a line most likely lacks its "'".
bool begins_like_property(std::string_view line);

// The kind's stable ASCII name ("zeile-uebergangen").
std::string_view kind_id(WarningKind kind);
// The kind in German words ("Zeile übergangen"), UTF-8.
std::string_view kind_words(WarningKind kind);
// The kind whose name is "id"; WARN_KIND_COUNT for none.
WarningKind kind_by_id(std::string_view id);
// The name of the kind nearest to "id" by edits (the first of the nearest).
std::string_view nearest_kind_id(std::string_view id);
// Whether findings of the kind are notes ("Hinweis"), not warnings.
bool is_note(WarningKind kind);
// Whether the hint of the kind names what the token concerned should have
// been, so that putting it in place of the token is the fix.
bool hint_replaces(WarningKind kind);

// The finding's message without place and kind, UTF-8.
std::string finding_message(const Finding& f);
// The finding's hint in UTF-8; empty where there is none.
std::string finding_hint(const Finding& f);

// The switch of the reading that a "#dos", "#iso" or "#win" line made.
void note_reading(Context& c);

// The notes on undeclared names, once the translation has ended.
void finish_warnings(Context& c);

// The findings as listed: in source order, the notes after every warning,
// those without a position last.
std::vector<const Finding*> findings_in_order(const Warnings& w);
// The GNU line of one finding, UTF-8: "FILE:LINE:COLUMN: Warnung: text
// [kind]" (no column, or no line and column, where the finding has none).
std::string finding_line(const Finding& f, std::string_view file_name);
// The lines after the findings: the note that not all are listed, if so,
// and the summary, UTF-8.
std::vector<std::string> summary_lines(const Warnings& w);

// The lines to show: the finding lines in source order, then the summary
// lines (UTF-8).
std::vector<std::string> warning_lines(const Warnings& w, std::string_view file_name);
// Findings that count as warnings (the notes and the kinds switched off do
// not).
std::size_t warning_count(const Warnings& w);
// Findings of the kinds switched off.
std::size_t suppressed_count(const Warnings& w);

// Edits (insertion, deletion, replacement, swap of neighbours) from a to
// b, or limit + 1 when there are more than "limit".
int edit_distance(std::string_view a, std::string_view b, int limit);

// The word of "words" (read through word_of) nearest to "word": one edit
// away for words of up to three letters, two for longer ones, else empty.
// Only words with the same first letter count: typing errors rarely hit
// it, and without the rule "ende" would be hinted as "#end".
template <typename Range, typename WordOf>
std::string_view closest_word(std::string_view word, const Range& words, WordOf word_of) {
  if (word.empty()) return {};
  const int limit = word.size() <= 3 ? 1 : 2;
  std::string_view best;
  int best_distance = limit + 1;
  for (const auto& entry : words) {
    std::string_view w = word_of(entry);
    if (w.empty() || w == word || w.front() != word.front()) continue;
    const int d = edit_distance(word, w, limit);
    if (d < best_distance) {
      best = w;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace quv
