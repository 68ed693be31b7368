// libFuzzer entry: translates an arbitrary byte string as a whole K.O.B.
// source in memory. Every input must end in an orderly way (the console
// report of an overflow included); a crash, a hang or a sanitizer report is
// a fault of the translator.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quv::translate_in_memory(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
