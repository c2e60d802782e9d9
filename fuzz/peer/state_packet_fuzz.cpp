// Any byte string through the co-op packet decoder: it either rejects the bytes or yields a
// packet whose encoding gives the same 48 bytes back, and a session takes it in without harm.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "core/peer/nimbrel_zero_server_session.h"
#include "core/peer/zero_server_state_packet.h"

namespace {

class NullMatch : public nimbrel::Match {
 public:
  std::size_t playerCount() const override { return 1; }
  bool sendToAllUnreliable(std::span<const std::uint8_t>) override { return true; }
  void setDataHandler(DataHandler handler) override { handler_ = std::move(handler); }
  void deliver(std::span<const std::uint8_t> data) {
    if (handler_) handler_(*this, data);
  }

 private:
  DataHandler handler_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto packet = nimbrel::ZeroServerStatePacket::decodeBinary(bytes);
  if (packet) {
    if (size != nimbrel::ZeroServerStatePacket::expectedByteSize) std::abort();
    const auto again = packet->encodeBinary();
    if (std::memcmp(again.data(), data, size) != 0) std::abort();
  }

  static nimbrel::NimbrelZeroServerSession session(nimbrel::ZeroServerMatchMode::stormRescueCoop2P);
  static auto match = [] {
    auto m = std::make_shared<NullMatch>();
    session.attachMatch(m);
    return m;
  }();
  const auto before = session.packetsReceived();
  match->deliver(bytes);
  if (session.packetsReceived() != before + (packet ? 1 : 0)) std::abort();
  if (packet) (void)session.interpolator().samplePeer(packet->playerSlot, packet->timestampMs);
  return 0;
}
