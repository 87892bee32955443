#include "base/base64.h"

#include <gtest/gtest.h>

namespace karu {
namespace {

TEST(Base64, DecodesStrictly) {
  struct Case {
    std::string in;
    std::string out;    // expected bytes when ok
    std::string error;  // expected error otherwise
  } cases[] = {
      {"", "", ""},
      {"aGVsbG8=", "hello", ""},
      {"aGVs\r\nbG8=\n", "hello", ""},
      {"YQ==", "a", ""},
      {"Y\nQ\n=\n=", "a", ""},
      {"+/8=", "\xfb\xff", ""},
      {"aGVsbG8", "", "illegal base64 data at input byte 4"},
      {"aGVsbG8=x", "", "illegal base64 data at input byte 8"},
      {" aGVs", "", "illegal base64 data at input byte 0"},
      {"aGVs ", "", "illegal base64 data at input byte 4"},
      {"aGV-", "", "illegal base64 data at input byte 3"},
      {"a===", "", "illegal base64 data at input byte 1"},
      {"YQ=", "", "illegal base64 data at input byte 3"},
      {"YQ=x", "", "illegal base64 data at input byte 3"},
      {"Y", "", "illegal base64 data at input byte 0"},
  };
  for (const auto& c : cases) {
    auto r = DecodeBase64(c.in);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.in << ": " << r.error().Text();
      EXPECT_EQ(*r, c.out) << c.in;
    } else {
      ASSERT_FALSE(r) << c.in;
      EXPECT_EQ(r.error().Text(), c.error) << c.in;
    }
  }
}

TEST(Base64, UnpaddedKeyIsRejectedAtItsLastQuantum) {
  std::string key43(43, 'A');
  auto r = DecodeBase64(key43);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "illegal base64 data at input byte 40");
  EXPECT_EQ(DecodeBase64(key43 + "=")->size(), 32u);
}

}  // namespace
}  // namespace karu
