// What a co-op session needs of a game match: how many other players there are, an unreliable
// send of one message to all of them, and a hook for the messages that arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace nimbrel {

class Match {
 public:
  // Called with the match that received the message and its bytes, exactly as they arrived.
  // It may run on whatever thread the match delivers on.
  using DataHandler = std::function<void(Match& from, std::span<const std::uint8_t> data)>;

  virtual ~Match() = default;

  virtual std::size_t playerCount() const = 0;
  // Best effort, no acknowledgement; false when the message could not be handed to every player.
  virtual bool sendToAllUnreliable(std::span<const std::uint8_t> data) = 0;
  // Replaces the handler; an empty handler stops delivery.
  virtual void setDataHandler(DataHandler handler) = 0;
};

}  // namespace nimbrel
