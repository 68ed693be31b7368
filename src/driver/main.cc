// quv: translates a K.O.B. game (spiel.adv) into spiel.kmr and proto.kmi.
#include <malloc.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
  // A large source is translated in pieces on several threads, each
  // piece's translation in buffers of a few hundred kilobytes. Kept in the
  // heap and reused, not given back to the system and faulted in afresh,
  // they cost a fraction of the time; few arenas keep the heap small.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // Under a limit on the address space (ulimit -v) the arena of each
  // thread may find no room to be reserved, and then every allocation
  // becomes a mapping of its own: one arena for all.
  rlimit space{};
  const bool limited = getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY;
  mallopt(M_ARENA_MAX, limited ? 1 : 4);
  std::vector<std::string> args(argv + 1, argv + argc);
  return quv::run_program(args);
}
