// The translation's main loop and the dispatcher of declarations.
#pragma once

#include <cstdint>
#include <string_view>

#include "names/name_table.h"

namespace quv {

struct Context;

// Hands the current line to the translator of its first word.
void dispatch_declaration(Context& c);

// Whether a line that begins with this word begins a declaration.
bool starts_declaration(std::string_view word);
// The keyword that begins a declaration and is this word or one or two
// edits from it (see closest_word), else empty.
std::string_view closest_declaration_keyword(std::string_view word);

// What a line that begins with a word leaves for the lines after it,
// as the table of declarations marks it: the kind of the name that its
// second word registers, and the switch of the reading.
struct LineEffect {
  enum Switch : uint8_t { NO_SWITCH, READS_DOS, READS_ISO };
  NameKind registers = KIND_NONE;
  Switch reading = NO_SWITCH;
};
LineEffect line_effect(std::string_view word);
// Whether a word that begins with this byte (in either case) may have an
// effect: most lines begin otherwise.
bool may_have_line_effect(unsigned char first);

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
