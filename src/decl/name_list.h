// A name list: the short words of one declaration in source order, each
// with a code byte whose meaning belongs to the declaration that uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quv {

constexpr std::size_t NAME_LIST_WORD = 18;  // words are cut to 18 characters

struct NameListEntry {
  std::string word;
  uint8_t code = 0;
};

using NameList = std::vector<NameListEntry>;

inline void name_list_append(NameList& list, std::string_view word, uint8_t code) {
  list.push_back({std::string(word.substr(0, NAME_LIST_WORD)), code});
}
inline void name_list_free(NameList& list) { list.clear(); }

}  // namespace quv
