// libFuzzer entry: translates an arbitrary byte string as a whole K.O.B.
// source in memory. Every input must end in an orderly way (the console
// report of an overflow included); a crash, a hang or a sanitizer report is
// a fault of the translator. The same input is translated a second time
// with the warnings on, which must change nothing of the translation, and
// a third time read as UTF-8 throughout, broken sequences included.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const quv::MemoryResult plain = quv::translate_in_memory(source);
  const quv::MemoryResult reported = quv::translate_in_memory(source, "spiel", false, true);
  if (plain.main != reported.main || plain.proto != reported.proto || plain.console != reported.console ||
      plain.exit_code != reported.exit_code || reported.warnings.empty())
    __builtin_trap();
  quv::translate_in_memory(source, "spiel", false, true, quv::SourceEncoding::UTF8);
  return 0;
}
