// quv: translates a K.O.B. game (spiel.adv) into spiel.kmr and proto.kmi.
#include <string>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return quv::run_program(args);
}
