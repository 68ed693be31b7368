// How quv reads the bytes of a source. The language itself knows Latin-1
// and, after "#dos", code page 850; UTF-8 is how editors save files today.
#pragma once

#include <cstdint>

namespace quv {

enum class SourceEncoding : uint8_t {
  LATIN1,  // every byte as it is
  DOS,     // code page 850, converted to Latin-1 byte by byte
  UTF8,    // every line UTF-8; bytes that form no UTF-8 sequence read as Latin-1
  // Latin-1, except that a line whose bytes from 128 up are all UTF-8, and
  // decode to at least one character Latin-1 has or one with a plain form,
  // is read as UTF-8; a byte order mark makes the whole file UTF-8.
  AUTO,
};

}  // namespace quv
