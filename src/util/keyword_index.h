// Keyword tables (declarations, statements, property words) are looked up
// for every line, so each gets an index: an open-addressed hash of the
// word's length and its first and last byte, built at compile time from the
// table itself. A lookup compares one or two words instead of every keyword
// in turn; the table keeps its readable order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace quv {

template <typename Entry, std::size_t N>
class KeywordIndex {
 public:
  using WordOf = std::string_view (*)(const Entry&);

  // "table" must have static storage; entries with an empty word are not
  // indexed. Each word stands once in the table: the index is built while
  // compiling, and a word met a second time stops the build.
  consteval KeywordIndex(const Entry (&table)[N], std::type_identity_t<WordOf> word_of)
      : table_(table), word_of_(word_of) {
    static_assert(N < INDEX_SLOTS / 2, "the index stays at most half full");
    for (std::size_t k = 0; k < N; ++k) {
      std::string_view w = word_of(table[k]);
      if (w.empty()) continue;
      unsigned s = slot(w);
      for (; slots_[s] != 0; s = (s + 1) % INDEX_SLOTS) {
        if (word_of(table[slots_[s] - 1]) == w) throw "a keyword stands twice in its table";
      }
      slots_[s] = static_cast<uint8_t>(k + 1);
    }
  }

  // The position of "word" in the table, or -1.
  int find(std::string_view word) const {
    if (word.empty()) return -1;
    for (unsigned s = slot(word); slots_[s] != 0; s = (s + 1) % INDEX_SLOTS) {
      const int k = slots_[s] - 1;
      if (word_of_(table_[k]) == word) return k;
    }
    return -1;
  }

 private:
  static constexpr unsigned INDEX_SLOTS = 128;

  static constexpr unsigned slot(std::string_view w) {
    const uint64_t key = static_cast<unsigned char>(w.front()) |
                         static_cast<uint64_t>(static_cast<unsigned char>(w.back())) << 8 |
                         static_cast<uint64_t>(w.size()) << 16;
    return static_cast<unsigned>((key * 0x9E3779B97F4A7C15u) >> 57);  // the top 7 bits
  }

  const Entry* table_;
  WordOf word_of_;
  std::array<uint8_t, INDEX_SLOTS> slots_{};
};

}  // namespace quv
