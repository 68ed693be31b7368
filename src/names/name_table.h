// The name table: source names of the K.O.B. game mapped to target names
// and kinds. The predefined vocabulary is registered at start-up; classes,
// states, directions and arrays that the game declares join it as they are met.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/latin1.h"

namespace quv {

struct Context;

// The target of a source name for which the target system has no
// equivalent; translate_name writes it with "_" and the source name behind.
constexpr std::string_view UNSUPPORTED = "nicht_unterstützt"_l1;

enum NameKind : uint8_t {
  KIND_NONE = 0,
  KIND_SYSTEM = 1,
  KIND_ACTOR = 3,
  KIND_ARRAY = 4,
  KIND_ATTRIBUTE = 5,
  KIND_STATE = 7,
  KIND_COMMAND = 8,
  KIND_PLACE = 9,
  KIND_DIRECTION = 10,
  KIND_CLASS = 11,
};

constexpr std::size_t NAME_LENGTH = 36;  // names are compared after this cut

// One registration of a name, as a table may log it: the name and target
// as the table keeps them (cut to 36 characters), views of its record,
// which stay valid as long as the table.
struct NameRegistration {
  std::string_view source, target;
  NameKind kind;
  bool operator==(const NameRegistration&) const = default;
};

// Open addressing with linear probing over a power-of-two slot array that is
// at most half full. A slot holds the top 24 bits of the name's hash and,
// below them, one more than the position of the name's record (0: empty).
// A record is the kind, the two lengths and the source and target bytes,
// cut to 36 characters; records lie one after another in blocks that never
// move, so the table stays small and a view of a target stays valid. A
// registration of a known name writes a new record for it: the one
// registered last decides. Most names that a game uses are in no
// declaration: a filter of four bits per slot, three of them set for each
// name, turns nearly all of them away before the slot array is read.
// With many declared names, K.O.B.'s 512 chains are far slower and the
// filter pays; on the usual mix, of a few hundred names, neither makes a
// measurable difference (bench/README.md has the figures).
struct NameTable {
  static constexpr std::size_t BLOCK = 65536;  // record bytes per block
  std::vector<uint64_t> slots;
  std::vector<uint64_t> filter;  // slots / 16 words
  std::vector<std::unique_ptr<char[]>> blocks;
  std::vector<uint32_t> block_ends;  // bytes used in each full block
  std::size_t block_used = BLOCK;  // bytes used in the last block
  std::size_t count = 0;           // names in the table
  // A table may lie over a base table that stays unchanged while it is in
  // use: a name it lacks is looked up there, and a name registered in it
  // hides the base's. And it may log its registrations, in order.
  const NameTable* base = nullptr;
  std::vector<NameRegistration>* log = nullptr;

  std::size_t size() const { return count; }
};

void register_name(Context& c, std::string_view source, std::string_view target, NameKind kind);
// The same on a table of its own, without the warnings.
void register_in(NameTable& t, std::string_view source, std::string_view target, NameKind kind);
// The registered target of a name, or the empty text; valid until the name
// is registered anew or the table is emptied.
std::string_view find_target(const Context& c, std::string_view name);
NameKind lookup_kind(const Context& c, std::string_view name);
// The target text of a source name: its registered target, or the name
// capitalised at its start and after each "_" when it has no entry.
// A name without equivalent ("nicht_unterstützt") is reported.
std::string translate_name(Context& c, std::string_view name);
// The same on a table of its own, without the warnings.
std::string translate_in(const NameTable& t, std::string_view name);
// Writes the bytes of a name without entry to dst, capitalised: for a name of
// three or more characters, a to z at its start and after each "_" become
// A to Z. dst holds name.size() bytes and lies apart from the name.
void copy_capitalised(char* dst, std::string_view name);
// Appends translate_name(c, name) to the current chunk without building a string.
void append_name(Context& c, std::string_view name);

// Empties the table and registers the source language's own vocabulary.
void register_predefined_names(Context& c);

}  // namespace quv
