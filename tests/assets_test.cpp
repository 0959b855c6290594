#include "app_config/assets.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_config/asset_table.h"
#include "support/temp_dir.h"

namespace zorv::app_config {
namespace {

std::string sha256_base64(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
  std::string out(4 * ((length + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest,
                                      static_cast<int>(length));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<std::string> header(const Response& response, const std::string& name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// The page names its module and style sheet by their hashed paths.
std::string referenced_path(const std::string& html, const std::string& pattern) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(html, match, std::regex(pattern))) << pattern;
  return match.size() > 1 ? match[1].str() : std::string();
}

// The entry module and every chunk it loads later (the emoji picker's) are allowed by their hashes,
// each once, and nothing else is.
TEST(AssetServer, PagePolicyCarriesExactlyTheHashesOfTheServedScripts) {
  const Response page = serve("/index.html");
  ASSERT_EQ(page.status, 200);
  const std::string module_path =
      referenced_path(page.body, R"re(<script type="module"[^>]* src="(/assets/[^"]+\.js)")re");
  const Response module = serve(module_path);
  ASSERT_EQ(module.status, 200);
  const std::string module_hash = "'sha256-" + sha256_base64(module.body) + "'";
  EXPECT_EQ(module_hash.size(), 53u);

  std::set<std::string> expected;
  for (const Asset& asset : asset_table().assets) {
    if (asset.content_type != "text/javascript") continue;
    const Response script = serve(asset.path);
    ASSERT_EQ(script.status, 200) << asset.path;
    expected.insert("'sha256-" + sha256_base64(script.body) + "'");
  }
  EXPECT_TRUE(expected.contains(module_hash));

  const std::string prefix = "default-src 'self'; script-src 'self' 'unsafe-inline' ";
  const std::string suffix =
      "; style-src 'self' 'unsafe-inline'; img-src 'self' asset: https://asset.localhost data:; "
      "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost https://ipc.localhost "
      "https://cdn.jsdelivr.net https://static.rarazivid.com";
  const std::string policy = header(page, "Content-Security-Policy").value_or("");
  ASSERT_GE(policy.size(), prefix.size() + suffix.size());
  EXPECT_EQ(policy.substr(0, prefix.size()), prefix);
  EXPECT_EQ(policy.substr(policy.size() - suffix.size()), suffix);
  std::vector<std::string> listed;
  std::istringstream sources(
      policy.substr(prefix.size(), policy.size() - prefix.size() - suffix.size()));
  for (std::string source; sources >> source;) listed.push_back(source);
  EXPECT_EQ(listed.size(), expected.size());
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
}

TEST(AssetServer, RootServesTheIndexPage) {
  const Response root = serve("/");
  const Response index = serve("/index.html");
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.headers, index.headers);
  EXPECT_EQ(root.body, index.body);
  EXPECT_NE(root.body.find("<title>Zorv Block</title>"), std::string::npos);
}

TEST(AssetServer, ContentTypeByKindAndPolicyOnlyOnPages) {
  const std::string html = serve("/index.html").body;
  const std::string module_path =
      referenced_path(html, R"re(<script type="module"[^>]* src="(/assets/[^"]+\.js)")re");
  const std::string style_path =
      referenced_path(html, R"re(<link rel="stylesheet"[^>]* href="(/assets/[^"]+\.css)")re");

  const struct {
    std::string path;
    std::string content_type;
    bool has_policy;
  } cases[] = {
      {"/index.html", "text/html", true},
      {module_path, "text/javascript", false},
      {style_path, "text/css", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Response response = serve(c.path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(header(response, "Content-Type"), c.content_type);
    EXPECT_EQ(header(response, "Content-Security-Policy").has_value(), c.has_policy);
  }
}

// The whole pipeline: every built file comes back byte for byte, and nothing else is in the table.
TEST(AssetServer, ServesEveryBuiltFileUnchanged) {
  const std::filesystem::path dist = std::filesystem::path(ZORV_BINARY_DIR) / "dist";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string path = "/" + entry.path().lexically_relative(dist).generic_string();
    SCOPED_TRACE(path);
    ASSERT_NE(find_asset(path), nullptr);
    const Response response = serve(path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, testing::read_file(entry.path()));
  }
  EXPECT_GT(files, 0u);
  EXPECT_EQ(asset_table().assets.size(), files);
}

class UnknownPath : public ::testing::TestWithParam<const char*> {};

TEST_P(UnknownPath, Answers404) {
  const Response response = serve(GetParam());
  EXPECT_EQ(response.status, 404);
  EXPECT_TRUE(response.body.empty());
  EXPECT_FALSE(header(response, "Content-Security-Policy").has_value());
  EXPECT_EQ(find_asset(GetParam()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(AssetServer, UnknownPath,
                         ::testing::Values("/missing.html", "", "index.html", "/index.html/",
                                           "//index.html", "/./index.html", "/assets/../index.html",
                                           "/INDEX.HTML", "/assets", "/assets/", "/index.htm"));

}  // namespace
}  // namespace zorv::app_config
