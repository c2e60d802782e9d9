// A file written under a temporary name beside its destination and moved over it only once
// complete: a reader never sees half a file, and a failed write leaves whatever was at the
// destination as it was and no temporary behind. The temporary gets a fresh random name and is
// created exclusively without following links, so nothing planted beside the destination (a
// file, or a link to someone else's file) is ever opened or written through.
#pragma once

#include <string>

namespace nimbrel {

class PendingOutputFile {
 public:
  // Creates the temporary in the destination's folder; ok() tells whether that worked.
  explicit PendingOutputFile(std::string destination);
  // Removes the temporary unless it was committed.
  ~PendingOutputFile();
  PendingOutputFile(const PendingOutputFile&) = delete;
  PendingOutputFile& operator=(const PendingOutputFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The open temporary, for writing (and seeking); -1 when it could not be created.
  int fd() const { return fd_; }
  const std::string& temporaryPath() const { return temporary_; }
  const std::string& destination() const { return destination_; }

  // Flushes the data to the disk, closes the file and renames it over the destination. False
  // when any step fails; the temporary is then removed and error() says what went wrong.
  bool commit();
  // Closes and removes the temporary; the destination is left alone.
  void discard();

  // What went wrong, with the system's reason ("cannot put the finished file in place: Is a
  // directory"); empty while nothing has.
  const std::string& error() const { return error_; }

 private:
  void fail(const std::string& what, int errorNumber);

  std::string destination_;
  std::string temporary_;
  std::string error_;
  int fd_ = -1;
};

}  // namespace nimbrel
