#include "hub/frame.h"

#include <fmt/format.h>

namespace karu {

Result<Frame> DecodeFrame(std::span<const uint8_t> data, uint32_t maxPayload) {
  if (data.size() < kFrameHeaderSize) return Fail("unexpected EOF");
  uint32_t length = ReadBE32(data, 5);
  if (length > maxPayload) return Fail(fmt::format("frame payload {} exceeds max {}", length, maxPayload));
  if (data.size() - kFrameHeaderSize < length) return Fail("unexpected EOF");
  Frame f;
  f.ChannelID = ReadBE32(data, 0);
  f.Type = static_cast<FrameType>(data[4]);
  f.Payload.assign(data.begin() + kFrameHeaderSize, data.begin() + kFrameHeaderSize + length);
  return f;
}

std::vector<uint8_t> EncodeFrame(uint32_t channelID, FrameType type, std::span<const uint8_t> payload) {
  std::vector<uint8_t> out;
  out.reserve(kFrameHeaderSize + payload.size());
  auto id = BE32(channelID);
  out.insert(out.end(), id.begin(), id.end());
  out.push_back(static_cast<uint8_t>(type));
  auto len = BE32(static_cast<uint32_t>(payload.size()));
  out.insert(out.end(), len.begin(), len.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint8_t> EncodeFrame(const Frame& frame) {
  return EncodeFrame(frame.ChannelID, frame.Type, frame.Payload);
}

}  // namespace karu
