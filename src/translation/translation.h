// The translation's main loop and the dispatcher of declarations.
#pragma once

#include <cstdint>
#include <string_view>

namespace quv {

struct Context;

// Hands the current line to the translator of its first word.
void dispatch_declaration(Context& c);

// Whether a line that begins with this word begins a declaration.
bool starts_declaration(std::string_view word);
// The keyword that begins a declaration and is this word or one or two
// edits from it (see closest_word), else empty.
std::string_view closest_declaration_keyword(std::string_view word);

// The steps of translate: registers the predefined names and writes the
// head of the main output file.
void begin_translation(Context& c);
// Translates declarations until the source ends (returns true) or until
// the dispatcher is about to take a line that starts at "stop" or after it
// (returns false); that line is then the first one the next call takes.
bool translate_until(Context& c, uint64_t stop = UINT64_MAX);

// Registers the predefined names, writes the head of the main output file
// and translates the whole source. Throws Abort on an I/O error or a text
// pool overflow; flushes both output files on an orderly end.
void translate(Context& c);

}  // namespace quv
