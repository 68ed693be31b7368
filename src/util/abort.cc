/*
 * Turns an error number into an Abort; 0 becomes EIO first, so that a failed operation never ends
 * with exit code 0.
 */
#include "util/abort.h"

#include <cerrno>
#include <cstring>

namespace quv {

Abort io_error(int error_number, std::string_view file) {
  if (error_number == 0) error_number = EIO;
  std::string report = "Fehler bei der Ein- oder Ausgabe: ";
  if (!file.empty()) report.append(file).append(": ");
  report.append("Nr. ").append(std::to_string(error_number));
  report.append(" (").append(std::strerror(error_number)).append(")");
  return Abort{error_number, report};
}

}  // namespace quv
