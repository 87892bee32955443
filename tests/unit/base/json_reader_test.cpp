#include "base/json_reader.h"

#include <gtest/gtest.h>

namespace karu {
namespace {

struct Rec {
  std::string name;
  uint64_t size = 0;
  int64_t delta = 0;
  int32_t small = 0;
  double ratio = 0;
  bool on = false;
  std::vector<std::string> tags;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("name", &Rec::name),   JsonField("size", &Rec::size),
                      JsonField("delta", &Rec::delta), JsonField("small", &Rec::small),
                      JsonField("ratio", &Rec::ratio), JsonField("on", &Rec::on),
                      JsonField("tags", &Rec::tags)};
  }
};

// What a successful read gives, written back out, so a case states the whole record.
std::string roundTrip(std::string_view text) {
  auto r = ReadJson<std::vector<Rec>>(text);
  if (!r) return "error: " + r.error().Text();
  return *EncodeJson(*r);
}

TEST(JsonReader, Rules) {
  constexpr std::string_view kZero = R"("size":0,"delta":0,"small":0,"ratio":0,"on":false,"tags":[]})";
  struct Case {
    std::string_view input;
    std::string want;
  } cases[] = {
      {R"([{"name":"a","size":5,"delta":-3,"small":7,"ratio":0.5,"on":true,"tags":["x"]}])",
       R"([{"name":"a","size":5,"delta":-3,"small":7,"ratio":0.5,"on":true,"tags":["x"]}])"},
      // Case-insensitive keys; an exact key beats a folded one wherever it stands.
      {R"([{"NAME":"a"}])", R"([{"name":"a",)" + std::string(kZero) + "]"},
      {R"([{"name":"exact","Name":"folded"}])", R"([{"name":"exact",)" + std::string(kZero) + "]"},
      {R"([{"Name":"folded","name":"exact"}])", R"([{"name":"exact",)" + std::string(kZero) + "]"},
      // Unknown keys ignored, missing keys and nulls stay zero.
      {R"([{"other":{"deep":[1,2]},"name":null,"size":null}])", R"([{"name":"",)" + std::string(kZero) + "]"},
      {"[]", "[]"},
      {"null", "[]"},
      // A whole float is an integer; doubles take integers.
      {R"([{"size":1e3,"ratio":2}])", R"([{"name":"","size":1000,"delta":0,"small":0,"ratio":2,"on":false,"tags":[]}])"},
      {R"([{"size":18446744073709551615}])",
       R"([{"name":"","size":18446744073709551615,"delta":0,"small":0,"ratio":0,"on":false,"tags":[]}])"},
      // Errors name where they sit.
      {R"([{"name":5}])", "error: [0].name: expected string, got number"},
      {R"([{}, {"on":"yes"}])", "error: [1].on: expected boolean, got string"},
      {R"([{"tags":[1]}])", "error: [0].tags[0]: expected string, got number"},
      {R"([{"size":-1}])", "error: [0].size: number -1 is negative for an unsigned field"},
      {R"([{"size":-0.5}])", "error: [0].size: number -0.5 is negative for an unsigned field"},
      {R"([{"size":1.5}])", "error: [0].size: number 1.5 is fractional for an integer field"},
      {R"([{"delta":-2.5}])", "error: [0].delta: number -2.5 is fractional for an integer field"},
      {R"([{"delta":4503599627370495.5}])",
       "error: [0].delta: number 4.5035996273704955e+15 is fractional for an integer field"},
      {R"([{"delta":-4503599627370496.0}])",
       R"([{"name":"","size":0,"delta":-4503599627370496,"small":0,"ratio":0,"on":false,"tags":[]}])"},
      {R"([{"delta":9223372036854775808}])", "error: [0].delta: number 9223372036854775808 is out of range"},
      {R"([{"small":4294967296}])", "error: [0].small: number 4294967296 is out of range"},
      {R"([{"size":1e20}])", "error: [0].size: number 1e+20 is out of range"},
      {R"({"name":"a"})", "error: expected array, got object"},
      {R"([1])", "error: [0]: expected object, got number"},
  };
  for (const auto& c : cases) EXPECT_EQ(roundTrip(c.input), c.want) << c.input;
}

TEST(JsonReader, MalformedTextIsAnError) {
  for (std::string_view bad : {"", "garbage", "[{\"name\":\"a\"}] trailing", "[{\"name\":\"\xff\"}]", "[{", "[1,]"}) {
    auto r = ReadJson<std::vector<Rec>>(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().Text().find("parse error"), std::string::npos) << r.error().Text();
    EXPECT_EQ(r.error().Text().find("json.exception"), std::string::npos) << r.error().Text();
  }
}

}  // namespace
}  // namespace karu
