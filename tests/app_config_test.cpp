#include "app_config/app_config.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include "support/identity.h"
#include "support/stack_thread.h"
#include "support/temp_dir.h"

namespace zorv::app_config {
namespace {

TEST(AppConfig, BuiltOnceOnItsOwnThread) {
  auto first = build_config_on_own_thread();
  ASSERT_TRUE(first.ok()) << first.error();
  auto second = build_config_on_own_thread();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*first, *second);

  const AppConfig& config = **first;
  EXPECT_EQ(config.identity.product_name, "Zorv Block");
  EXPECT_EQ(config.identity.identifier, "com.rarazivid");
  EXPECT_EQ(config.identity.plugin_settings, nlohmann::json::object());
  EXPECT_EQ(config.package.package_name, "zorv-block");
  const auto& version = config.package.version;
  EXPECT_EQ(fmt::format("{}.{}.{}", version.major, version.minor, version.patch),
            identity::kPackageVersion);
  EXPECT_EQ(config.build.development_url.scheme, "http");
  EXPECT_EQ(config.build.development_url.host, "127.0.0.1");
  EXPECT_EQ(config.build.development_url.port, 5173);
  EXPECT_EQ(config.build.development_url.path, "/");
  EXPECT_EQ(config.build.frontend_dist, "../dist");
  EXPECT_EQ(config.bundle_icons.front(), "icons/32x32.png");
}

// The drawing has transparent rounded corners and a white bar through the middle.
TEST(AppConfig, DefaultWindowIconIsTheDecodedFirstPng) {
  const RgbaImage& icon = default_window_icon_image();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  const auto pixel = [&](int x, int y) {
    return icon.rgba.substr(static_cast<std::size_t>((y * 32 + x) * 4), 4);
  };
  EXPECT_EQ(static_cast<unsigned char>(pixel(0, 0)[3]), 0);
  EXPECT_EQ(static_cast<unsigned char>(pixel(31, 31)[3]), 0);
  EXPECT_EQ(pixel(16, 16), std::string("\xff\xff\xff\xff", 4));
  EXPECT_EQ(static_cast<unsigned char>(pixel(4, 16)[3]), 255);
}

TEST(StackThread, RunsTheWorkWithTheRequestedStack) {
  std::size_t stack = 0;
  const Status status = run_on_thread_with_stack(8 * 1024 * 1024, [&stack] {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(stack, 8u * 1024 * 1024);
}

// The front end's package is versioned by hand beside the project's version.
TEST(AppConfig, FrontendPackageCarriesTheBuildsVersion) {
  const auto package =
      nlohmann::json::parse(testing::read_file(ZORV_SOURCE_DIR "/frontend/package.json"));
  EXPECT_EQ(package.value("version", ""), identity::kPackageVersion);
}

struct VersionCase {
  const char* text;
  bool valid;
};
void PrintTo(const VersionCase& c, std::ostream* os) {
  *os << c.text;
}

class SemanticVersionParse : public ::testing::TestWithParam<VersionCase> {};

TEST_P(SemanticVersionParse, AcceptsOnlyWellFormedVersions) {
  EXPECT_EQ(parse_semantic_version(GetParam().text).ok(), GetParam().valid) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    AppConfig, SemanticVersionParse,
    ::testing::Values(VersionCase{"3.2.0", true}, VersionCase{"0.0.0", true},
                      VersionCase{"1.2.3-rc.1+build.7", true}, VersionCase{"1.2.3-0a", true},
                      VersionCase{"", false}, VersionCase{"1.2", false},
                      VersionCase{"1.2.3.4", false}, VersionCase{"01.2.3", false},
                      VersionCase{"1.2.3-", false}, VersionCase{"1.2.3-01", false},
                      VersionCase{"1.2.3+", false}, VersionCase{"v1.2.3", false},
                      VersionCase{"1..3", false}));

struct UrlCase {
  const char* text;
  bool valid;
};
void PrintTo(const UrlCase& c, std::ostream* os) {
  *os << c.text;
}

class UrlParse : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlParse, AcceptsOnlyAbsoluteUrls) {
  EXPECT_EQ(parse_url(GetParam().text).ok(), GetParam().valid) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    AppConfig, UrlParse,
    ::testing::Values(UrlCase{"http://127.0.0.1:5173/", true}, UrlCase{"https://host", true},
                      UrlCase{"127.0.0.1:5173", false}, UrlCase{"http://:5173/", false},
                      UrlCase{"http://host:0/", false}, UrlCase{"http://host:65536/", false},
                      UrlCase{"http://host:x/", false}, UrlCase{"1http://host/", false}));

}  // namespace
}  // namespace zorv::app_config
