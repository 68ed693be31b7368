// quv: translates a K.O.B. game (spiel.adv) into spiel.kmr and proto.kmi.
#include <malloc.h>

#include <string>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  std::vector<std::string> args(argv + 1, argv + argc);
  return quv::run_program(args);
}
