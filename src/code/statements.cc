// The statement translator: reads the lines of action code up to "endeausf"
// and writes one target line per statement into the current chunk, blocks
// shown by braces and by one CHUNK_INDENT per open block.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "code/code.h"
#include "context.h"
#include "names/name_table.h"
#include "output/chunks.h"
#include "scanner/scanner.h"
#include "texts/texts.h"
#include "translation/translation.h"
#include "util/latin1.h"

namespace quv {

bool leave_end_of_source(Context& c) {
  if (!c.scanner.at_end_of_file) return false;
  append_byte(c, CHUNK_END);
  c.scanner.repeat_line = true;
  return true;
}

namespace {

// The open blocks listed one by one; deeper ones are only counted.
constexpr std::size_t OPEN_BLOCKS_LISTED = 64;

struct StatementState {
  int index = 1;
  int level = 0;
  int open_blocks = 0;       // blocks opened and not yet ended: only for the warnings
  SourcePos start;           // the line that opened the code: only for the warnings
  bool same_line = false;    // the next statement starts at "index" of this line
  bool first_label = true;   // no label line yet since the start or the last "jenach"
};

// The block just opened, for the warnings, while it is one of the first
// OPEN_BLOCKS_LISTED open ones.
[[gnu::noinline]] void note_open_block(Context& c, const StatementState& s, int at, std::string_view keyword,
                                        std::string_view closer) {
  std::vector<Warnings::OpenBlock>& opened = c.warnings.open_blocks;
  if (opened.size() < OPEN_BLOCKS_LISTED && static_cast<std::size_t>(s.open_blocks) == opened.size() + 1)
    opened.push_back({token_pos(c, at), keyword, closer});
}

// A block opens at the statement "keyword" (a constant), token "at".
inline void open_block(Context& c, StatementState& s, int at, std::string_view keyword, std::string_view closer) {
  ++s.open_blocks;
  if (reporting(c)) [[unlikely]] note_open_block(c, s, at, keyword, closer);
}

// The code ends at "end" (0/0 at the end of the source): each block still
// open there is reported at the statement that opened it.
void report_open_blocks(Context& c, SourcePos end) {
  if (!reporting(c)) return;
  for (const Warnings::OpenBlock& b : c.warnings.open_blocks) {
    if (Finding* f = report(c, WARN_BLOCK_UNCLOSED, b.pos, b.keyword, b.closer)) {
      f->length = static_cast<uint32_t>(b.keyword.size());
      f->related = end;
      f->related_text = end.line != 0 ? "hier endet der Aktionscode" : "";
    }
  }
}

// Reads the next line; false at the end of the source. K.O.B. code ends
// only at "endeausf", and the reader delivers "#end" again and again at the
// end of the file, so without this end the list would go on for ever,
// turning each "#end" into a comment line. It ends there instead, with the
// code read so far, and the "#end" is left for the driver, which ends the
// translation normally.
bool next_line(Context& c, StatementState& s) {
  scan_line(c);
  s.index = 1;
  if (!c.scanner.at_end_of_file) return true;
  report(c, WARN_CODE_UNCLOSED, s.start);
  report_open_blocks(c, {});
  leave_end_of_source(c);
  return false;
}

void newline(Context& c) { append_byte(c, CHUNK_NEWLINE); }

// The indentation bytes of "level", appended without building a string.
// The formatter writes no line deeper than 63 levels, so no more bytes are
// stored than that: the chunk stays proportional to the source however
// deep the blocks nest.
void indent(Context& c, int level) {
  for (int k = std::min(level, INDENT_MAX_LEVEL); k > 0; --k) append_byte(c, CHUNK_INDENT);
}

// Takes back the indentation byte of the line just begun at "level", so
// that it stands one level out; beyond the cap the line stays at the cap.
void step_out(Context& c, int level) {
  if (level > 0 && level <= INDENT_MAX_LEVEL) take_back_byte(c);
}

// A closing line stands one step further out than the block it closes.
void close_block(Context& c, StatementState& s) {
  if (s.level == 0) return;
  step_out(c, s.level);
  --s.level;
}

// ( LABEL ... ) [statement]: the last token of the line is never a label.
// A "jenach" opens no level of its own: its labels stand at its level and
// their statements one step in. So each label raises the level after it,
// and each label but the first of a switch first lowers it again, which
// closes the case before it; the "ende" of the switch closes the last one.
void label_line(Context& c, StatementState& s) {
  if (!s.first_label && s.level > 0) --s.level;
  indent(c, s.level);
  ++s.index;
  for (bool first = true; s.index < token_count(c) && token_text(c, s.index) != ")";
       first = false, ++s.index) {
    if (!first) append_text(c, ", ");
    append_name(c, token_text(c, s.index));
  }
  ++s.level;
  ++s.index;
  append_byte(c, ':');
  newline(c);
  s.first_label = false;
}

// wenn ( ... ) dann / wenn ( ... ) statement; false at the end of the source.
bool if_statement(Context& c, StatementState& s, int keyword_at) {
  append_text(c, "wenn (");
  translate_condition(c, s.index, false);
  append_byte(c, ')');
  if (token_text(c, s.index) == "dann") {
    append_text(c, " {");
    newline(c);
    ++s.level;
    open_block(c, s, keyword_at, "wenn", "ende");
    return true;
  }
  // A single statement at the same level: the rest of the line, or the next.
  newline(c);
  s.same_line = true;
  if (s.index > token_count(c)) return next_line(c, s);
  return true;
}

// bed ( ... ) ['Text']: stops the action unless the condition holds. The
// message may stand on the next line; false at the end of the source.
bool guard_statement(Context& c, StatementState& s) {
  append_text(c, "wenn (");
  translate_condition(c, s.index, true);
  bool read = false;
  if (s.index > token_count(c)) {
    read = true;
    scan_line(c);
    s.index = 1;
  }
  const bool at_end = read && c.scanner.at_end_of_file;
  append_byte(c, ')');
  newline(c);
  indent(c, s.level + 1);
  append_text(c, "stop ");
  bool message = !at_end && s.index <= token_count(c) && is_text(c, s.index);
  if (message) translate_text(c, false, token(c, s.index).offset);
  else append_byte(c, ';');
  newline(c);
  if (at_end) {
    report(c, WARN_CODE_UNCLOSED, s.start);
    report_open_blocks(c, {});
    leave_end_of_source(c);
    return false;
  }
  // A line read for a message that is not one is the next statement.
  if (read && !message) s.same_line = true;
  return true;
}

// schleife V A B [( ... )] / schleife V [( ... )]
void loop_statement(Context& c, StatementState& s) {
  int& i = s.index;
  const int keyword_at = i - 1;  // "schleife"
  std::string var = translate_name(c, token_text(c, i));
  if (i == token_count(c) || token_text(c, i + 1) == "(") {
    append_text(c, "alleObjekte ");
    append_text(c, var);
    append_byte(c, ' ');
    ++i;
  } else {
    ++i;
    std::string from = translate_reference(c, i);
    std::string to = translate_reference(c, i);
    append_text(c, "Schleife (");
    append_text(c, var);
    append_text(c, " = ");
    append_text(c, from);
    append_text(c, "; ");
    append_text(c, var);
    append_text(c, " <= ");
    append_text(c, to);
    append_text(c, "; ");
    append_text(c, var);
    append_text(c, "++) ");
  }
  if (token_text(c, i) == "(") {
    append_text(c, "wenn (");
    translate_condition(c, i, false);
    append_text(c, ") ");
  }
  ++s.level;
  open_block(c, s, keyword_at, "schleife", "ende");
  append_byte(c, '{');
  newline(c);
}

// An "ende", "sonst" or "bis" that no block is open for.
void count_closing(Context& c, StatementState& s, bool closes) {
  if (s.open_blocks == 0) {
    report(c, WARN_BLOCK_NOT_OPEN, token_pos(c, s.index - 1), token_text(c, s.index - 1));
    return;
  }
  if (!closes) return;
  --s.open_blocks;
  std::vector<Warnings::OpenBlock>& opened = c.warnings.open_blocks;
  if (static_cast<std::size_t>(s.open_blocks) < opened.size()) opened.pop_back();
}

// A statement keyword that is none. A word that begins a declaration, or
// is one or two edits from one and from no statement keyword, most likely
// does begin one: the "endeausf" before it is missing or mistyped, and the
// code runs on over the declaration. That is said, with the code's start
// and the nearest line before that looks like a mistyped "endeausf".
void report_unrecognised(Context& c, StatementState& s) {
  const Token& t = token(c, s.index - 1);
  Warnings& w = c.warnings;
  if (w.still_open < w.findings.size()) {
    // The code ran on over a declaration: what follows is the same cause.
    Finding& f = w.findings[w.still_open];
    if (f.lost_first == 0) f.lost_first = t.pos.line;
    f.lost_last = t.pos.line;
    ++w.counted[WARN_STATEMENT_COMMENTED];
    ++w.folded;
    if (t.kind == TOKEN_WORD && starts_declaration(t.text))
      note_local(c, token_text(c, s.index), closest_declaration_keyword(t.text));
    return;
  }
  const std::string_view keyword = t.text;
  const bool word = t.kind == TOKEN_WORD;
  std::string_view hint = word ? closest_statement_keyword(keyword) : "";
  const std::string_view declaration = word && (hint.empty() || starts_declaration(keyword))
                                           ? closest_declaration_keyword(keyword)
                                           : std::string_view();
  if (declaration.empty()) {
    if (word && edit_distance(keyword, "endeausf", 2) <= 2) {
      w.near_end = t.pos;
      w.near_end_word.assign(keyword);
    }
    if (Finding* f = report(c, WARN_STATEMENT_COMMENTED, t.pos, keyword, hint))
      f->length = static_cast<uint32_t>(keyword.size());
    return;
  }
  // The name it declares is declared, for the notes on undeclared names.
  if (starts_declaration(declaration)) note_local(c, token_text(c, s.index), declaration);
  std::string rest = " ist noch offen; als //-Zeile geschrieben";
  if (declaration != keyword) rest.append(" (").append(latin1_to_utf8(declaration)).append("?)");
  if (Finding* f = report(c, WARN_CODE_STILL_OPEN, t.pos, keyword, rest)) {
    if (w.near_end.line != 0) {
      f->within.assign("; fehlt »endeausf« oder ist »")
          .append(latin1_to_utf8(w.near_end_word))
          .append("« in Zeile ")
          .append(std::to_string(w.near_end.line))
          .append(" so gemeint?");
    }
    f->length = static_cast<uint32_t>(keyword.size());
    f->related = s.start;
    f->related_text = "hier beginnt der Aktionscode";
    w.still_open = static_cast<std::size_t>(f - w.findings.data());
  }
}

// The line comment for a statement that has no translation.
void unrecognised(Context& c, StatementState& s) {
  if (reporting(c)) report_unrecognised(c, s);
  append_text(c, "//");
  for (int i = s.index - 1; i <= token_count(c); ++i) {
    append_byte(c, ' ');
    append_text(c, token_text(c, i));
  }
  newline(c);
}

}  // namespace

// ausf / statement lines / endeausf
void translate_statements(Context& c) {
  StatementState s;
  s.start = token_pos(c, 1);
  if (reporting(c)) {
    Warnings& w = c.warnings;
    w.open_blocks.clear();
    w.near_end = {};
    w.still_open = SIZE_MAX;
  }
  for (;;) {
    if (s.same_line) s.same_line = false;
    else if (!next_line(c, s)) return;
    if (token_count(c) == 0) continue;
    mark_statement(c, s.index);
    if (token_text(c, s.index) == "(") {
      label_line(c, s);
      if (s.index > token_count(c)) continue;
    }
    indent(c, s.level);
    const int keyword_at = s.index;
    std::string_view keyword = token_text(c, s.index++);
    if (translate_simple_statement(c, keyword, s.index)) continue;
    if (keyword == "wenn") {
      if (!if_statement(c, s, keyword_at)) return;
    } else if (keyword == "bed") {
      if (!guard_statement(c, s)) return;
    } else if (keyword == "solange") {  // solange ( ... ) / ende
      append_text(c, "solange (");
      translate_condition(c, s.index, false);
      append_text(c, ") {");
      newline(c);
      ++s.level;
      open_block(c, s, keyword_at, "solange", "ende");
    } else if (keyword == "wiederhole") {  // wiederhole / bis ( ... )
      append_text(c, "wiederhole {");
      newline(c);
      ++s.level;
      open_block(c, s, keyword_at, "wiederhole", "bis");
    } else if (keyword == "bis") {
      count_closing(c, s, true);
      close_block(c, s);
      append_text(c, "} bis (");
      translate_condition(c, s.index, false);
      append_text(c, ");");
      newline(c);
    } else if (keyword == "schleife") {
      loop_statement(c, s);
    } else if (keyword == "sonst") {
      // "} sonst {" closes the one branch and opens the other on one line:
      // it stands one step out like a closing line, but the block stays
      // open at its level for the statements of the second branch.
      count_closing(c, s, false);
      step_out(c, s.level);
      append_text(c, "} sonst {");
      newline(c);
    } else if (keyword == "ende") {
      count_closing(c, s, true);
      close_block(c, s);
      append_byte(c, '}');
      newline(c);
    } else if (keyword == "jenach") {  // jenach R / ( LABEL ... ) ... / ende
      append_text(c, "jenach (");
      append_reference(c, s.index);
      append_text(c, ") {");
      newline(c);
      s.first_label = true;
      open_block(c, s, keyword_at, "jenach", "ende");
    } else if (keyword == "endeausf") {
      report_open_blocks(c, token_pos(c, s.index - 1));
      append_byte(c, CHUNK_END);
      return;
    } else {
      unrecognised(c, s);
    }
  }
}

}  // namespace quv
