/*
 * Widens every byte from 0x80 up to two UTF-8 bytes, e.g. 0xE4 to 0xC3 0xA4; ASCII bytes stay
 * single.
 */
#include "util/latin1.h"

namespace quv {

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (unsigned char b : latin1) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

}  // namespace quv
