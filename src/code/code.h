// Action code: references, conditions, state words and statements.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quv {

struct Context;

// name ["." member]: the target text of the reference at token "index";
// "index" moves past it (by 1, or by 3 for a member).
std::string translate_reference(Context& c, int& index);
// The same, appended to the current chunk.
void append_reference(Context& c, int& index);

// part {("und"|"oder") part}, part = ["/"] "(" simple ")": appends the
// target expression to the chunk. "negate" (for "bed") negates every part
// and exchanges the joiners.
void translate_condition(Context& c, int& index, bool negate);
std::string_view translate_operator(std::string_view op, bool negated);

// Reads statement lines up to and including "endeausf" and appends one
// target line per statement to the current chunk, then CHUNK_END.
void translate_statements(Context& c);
// At the end of the source: ends the current chunk and leaves the reader's
// "#end" for the driver (the next scan_line delivers it again), true.
// Anywhere else it does nothing, false.
bool leave_end_of_source(Context& c);
// The one-line statement "keyword" with its arguments from "index" on,
// ended by CHUNK_NEWLINE; false, with nothing appended, for any other word.
bool translate_simple_statement(Context& c, std::string_view keyword, int& index);
// The statement keyword nearest to a word that is none, for a hint; empty
// if none is close.
std::string_view closest_statement_keyword(std::string_view word);

// State words: "offen" 2, "geschlossen" 3, "abgeschlossen" 4, "ein" 5,
// "aus" 6, every other word 0. The codes 2 to 4 are for things that can be
// closed and locked, 5 and 6 for things that can be switched.
using StateCode = uint8_t;
constexpr StateCode STATE_NONE = 0, STATE_OPEN = 2, STATE_CLOSED = 3, STATE_LOCKED = 4,
                    STATE_ON = 5, STATE_OFF = 6;
StateCode state_code(std::string_view word);
// The Latin-1 target phrase of a state code 2..6.
std::string_view state_phrase(StateCode code);

int32_t parse_number(std::string_view text);
std::string format_number(int32_t value);

}  // namespace quv
