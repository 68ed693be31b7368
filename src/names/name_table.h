// The name table: source names of the K.O.B. game mapped to target names
// and kinds. The predefined vocabulary is registered at start-up; classes,
// states, directions and arrays that the game declares join it as they are met.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quv {

struct Context;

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

struct NameEntry {
  std::string target;  // Latin-1, cut to 36 characters
  NameKind kind = KIND_NONE;
};

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Keyed by the source name cut to 36 characters; a registration replaces
// the entry of the same name, so the name registered last decides.
struct NameTable {
  std::unordered_map<std::string, NameEntry, NameHash, std::equal_to<>> entries;
};

// The bucket number of the original 512-bucket table (kept for its values).
unsigned name_hash(std::string_view name);

void register_name(Context& c, std::string_view source, std::string_view target, NameKind kind);
std::string_view find_target(const Context& c, std::string_view name);
NameKind lookup_kind(const Context& c, std::string_view name);
// The target text of a source name: its registered target, or the name
// capitalised at its start and after each "_" when it has no entry.
std::string translate_name(const Context& c, std::string_view name);

// Empties the table and registers the source language's own vocabulary.
void register_predefined_names(Context& c);

}  // namespace quv
