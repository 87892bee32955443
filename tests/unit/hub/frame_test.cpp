#include "hub/frame.h"

#include <gtest/gtest.h>

namespace karu {
namespace {

std::vector<uint8_t> header(uint32_t id, uint8_t type, uint32_t len) {
  auto out = BE32(id);
  out.push_back(type);
  auto l = BE32(len);
  out.insert(out.end(), l.begin(), l.end());
  return out;
}

std::vector<uint8_t> withBody(std::vector<uint8_t> head, size_t body) {
  head.resize(head.size() + body, 0xAB);
  return head;
}

TEST(DecodeFrame, Cases) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    std::string error;  // empty: decodes
    size_t payload = 0;
  };
  const Case cases[] = {
      {"empty payload", header(1, 2, 0), "", 0},
      {"payload at the limit", withBody(header(1, 7, 65536), 65536), "", 65536},
      {"one over the limit", withBody(header(1, 7, 65537), 65537), "frame payload 65537 exceeds max 65536"},
      {"over the limit, short message", header(1, 7, 65537), "frame payload 65537 exceeds max 65536"},
      {"huge length", header(1, 7, 0xFFFFFFFF), "frame payload 4294967295 exceeds max 65536"},
      {"eight bytes", std::vector<uint8_t>(8, 0), "unexpected EOF"},
      {"nothing", {}, "unexpected EOF"},
      {"declared 10, carries 5", withBody(header(1, 2, 10), 5), "unexpected EOF"},
      {"three spare bytes", withBody(header(1, 2, 4), 7), "", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = DecodeFrame(c.data, 65536);
    if (c.error.empty()) {
      ASSERT_TRUE(f) << f.error().Text();
      EXPECT_EQ(f->ChannelID, 1u);
      EXPECT_EQ(f->Payload.size(), c.payload);
      EXPECT_EQ(std::vector<uint8_t>(c.data.begin() + 9, c.data.begin() + 9 + c.payload), f->Payload);
    } else {
      ASSERT_FALSE(f);
      EXPECT_EQ(f.error().Text(), c.error);
    }
  }
}

TEST(DecodeFrame, ReadsFieldsBigEndianAndOwnsPayload) {
  std::vector<uint8_t> data = {0x01, 0x02, 0x03, 0x04, 0x10, 0, 0, 0, 2, 'h', 'i'};
  auto f = DecodeFrame(data, 65536);
  data.assign(data.size(), 0);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->ChannelID, 0x01020304u);
  EXPECT_EQ(f->Type, FrameType::FramePing);
  EXPECT_EQ(f->Payload, (std::vector<uint8_t>{'h', 'i'}));
}

TEST(EncodeFrame, WireBytes) {
  EXPECT_EQ(EncodeFrame(7, FrameType::FrameExit, BE32(1)),
            (std::vector<uint8_t>{0, 0, 0, 7, 5, 0, 0, 0, 4, 0, 0, 0, 1}));
  EXPECT_EQ(EncodeFrame(258, FrameType::FramePong, {}), (std::vector<uint8_t>{0, 0, 1, 2, 0x11, 0, 0, 0, 0}));
  // No limit on the sending side.
  Frame big{1, FrameType::FrameScreenData, std::vector<uint8_t>(70000, 1)};
  auto bytes = EncodeFrame(big);
  ASSERT_EQ(bytes.size(), 70009u);
  auto back = DecodeFrame(bytes, 70000);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Payload, big.Payload);
}

}  // namespace
}  // namespace karu
