// The ways a reel export can fail, each with the description a user sees. Cancellation by the
// caller is a separate error, so it can be told apart from a real failure.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace nimbrel {

class NimbrelViralClipError : public std::exception {
 public:
  enum class Kind {
    finishFailed,            // the file could not be completed; carries the writer's message
    writerCreationFailed,    // the encoder, the muxer or the output file could not be opened
    pixelBufferPoolMissing,  // the frame memory could not be allocated
    invalidArgument,         // an argument outside its range; carries which and why
  };

  static NimbrelViralClipError finishFailed(const std::string& message);
  static NimbrelViralClipError writerCreationFailed();
  static NimbrelViralClipError pixelBufferPoolMissing();
  static NimbrelViralClipError invalidArgument(const std::string& problem);

  Kind kind() const { return kind_; }
  // The user-facing description, for example "Could not initialize hardware video writer.".
  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  NimbrelViralClipError(Kind kind, std::string description);

  Kind kind_;
  std::string description_;
};

// The export was stopped by its caller before it finished.
class NimbrelViralClipCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "Reel export cancelled."; }
};

// The first argument outside its range, as an invalidArgument error; none when all are valid.
// Ranges: width and height positive, fps from 1 to 2,147,483,647 (the 32-bit time scale of the
// presentation times), frameCount not negative.
std::optional<NimbrelViralClipError> reelArgumentError(std::int64_t width, std::int64_t height,
                                                       std::int64_t fps, std::int64_t frameCount);

}  // namespace nimbrel
