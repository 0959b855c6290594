#include "support/json.h"

#include <gtest/gtest.h>

namespace zorv::json {
namespace {

TEST(UntypedJson, ReadsWithTheDataFileRules) {
  auto value = parse(R"( {"b": [1, -2, 2.5, -0, 18446744073709551616], "a": null, "a": "later"} )"
                     "\n");
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_TRUE((*value)["b"][0].is_number_unsigned());
  EXPECT_TRUE((*value)["b"][1].is_number_integer());
  EXPECT_TRUE((*value)["b"][3].is_number_float());  // "-0" has a sign, so it is no integer
  EXPECT_TRUE((*value)["b"][4].is_number_float());
  EXPECT_EQ((*value)["a"], "later");

  EXPECT_EQ(parse("\xEF\xBB\xBF{}").error(), "expected value at line 1 column 1");
  EXPECT_EQ(parse("{} {}").error(), "trailing characters at line 1 column 4");
  EXPECT_EQ(parse("{\"a\":\n  [1,]}").error(), "trailing comma at line 2 column 6");
}

TEST(UntypedJson, NestsAtMost127Levels) {
  EXPECT_TRUE(parse(std::string(127, '[') + std::string(127, ']')).ok());
  EXPECT_EQ(parse(std::string(128, '[') + std::string(128, ']')).error(),
            "recursion limit exceeded at line 1 column 128");
}

TEST(UntypedJson, DumpsSortedWithTwoSpaces) {
  Json value = {{"z", 1.0}, {"a", {{"y", Json::array()}, {"x", Json::object()}}}, {"m", "\x01/"}};
  EXPECT_EQ(dump_pretty(value),
            "{\n  \"a\": {\n    \"x\": {},\n    \"y\": []\n  },\n  \"m\": \"\\u0001/\",\n  \"z\": "
            "1.0\n}");
}

}  // namespace
}  // namespace zorv::json
