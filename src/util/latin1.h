// Target words are written in UTF-8 in the C++ source so that a reader sees
// "Ausgänge" and "Schlüssel_für"; the output files are Latin-1. The literal
// suffix _l1 converts such a word to Latin-1 at compile time, in this one
// place, so no scattered byte escapes are needed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quv {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N] = {};
  std::size_t size = 0;

  // Two-byte UTF-8 sequences for U+0080..U+00FF become one Latin-1 byte;
  // the C++ sources use no other non-ASCII characters in target words.
  constexpr Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i) {
      unsigned char b = static_cast<unsigned char>(s[i]);
      if ((b == 0xC2 || b == 0xC3) && i + 2 < N) {
        unsigned char c = static_cast<unsigned char>(s[i + 1]);
        bytes[size++] = static_cast<char>(((b & 0x03) << 6) | (c & 0x3F));
        ++i;
      } else {
        bytes[size++] = s[i];
      }
    }
  }
};

template <Utf8Literal L>
constexpr std::string_view operator""_l1() {
  return std::string_view(L.bytes, L.size);
}

// Latin-1 to UTF-8, for console output on UTF-8 terminals.
std::string latin1_to_utf8(std::string_view latin1);

}  // namespace quv
