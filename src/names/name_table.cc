#include "names/name_table.h"

#include "context.h"
#include "output/latin1.h"

namespace quv {
namespace {

std::string_view cut(std::string_view s) { return s.substr(0, NAME_LENGTH); }

}  // namespace

unsigned name_hash(std::string_view name) {
  uint16_t sum = 0;
  for (unsigned char b : cut(name)) sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(b * 30011u));
  return sum & 511u;
}

void register_name(Context& c, std::string_view source, std::string_view target, NameKind kind) {
  // Most names that a game uses are in no declaration. With at most one
  // entry for four buckets, the lookup of such a name mostly ends at an
  // empty bucket instead of walking a chain through memory.
  if (c.names.entries.empty()) c.names.entries.max_load_factor(0.25f);
  NameEntry& e = c.names.entries[std::string(cut(source))];
  e.target.assign(cut(target));
  e.kind = kind;
}

std::string_view find_target(const Context& c, std::string_view name) {
  const auto& entries = c.names.entries;
  auto it = entries.find(cut(name));
  return it == entries.end() ? std::string_view() : std::string_view(it->second.target);
}

NameKind lookup_kind(const Context& c, std::string_view name) {
  const auto& entries = c.names.entries;
  auto it = entries.find(cut(name));
  return it == entries.end() ? KIND_NONE : it->second.kind;
}

std::string translate_name(const Context& c, std::string_view name) {
  std::string_view target = find_target(c, name);
  if (!target.empty()) {
    // A name the target system has no equivalent for keeps its source name
    // visible behind the marker, so an author can find it.
    if (target == "nicht_unterstützt"_l1) return std::string(target) + "_" + std::string(name);
    return std::string(target);
  }
  std::string result(name);
  if (result.size() > 2) {
    for (std::size_t i = 0; i < result.size(); ++i) {
      char& ch = result[i];
      if ((i == 0 || result[i - 1] == '_') && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    }
  }
  return result;
}

}  // namespace quv
