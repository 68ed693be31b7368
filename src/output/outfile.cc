#include "output/outfile.h"

#include <cerrno>
#include <cstring>

namespace quv {

Abort io_error(int error_number) {
  if (error_number == 0) error_number = EIO;
  return Abort{error_number, "Fehler bei der Ein- oder Ausgabe: Nr. " + std::to_string(error_number) +
                                 " (" + std::strerror(error_number) + ")"};
}

void OutFile::flush() {
  if (os_ == nullptr) {
    buf_.clear();
    throw io_error(errno);
  }
  errno = 0;
  if (!buf_.empty()) os_->write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
  buf_.clear();
  os_->flush();
  if (!*os_) throw io_error(errno);
}

}  // namespace quv
