#include "app_config/permissions.h"

#include <gtest/gtest.h>

#include <string>

#include "app_config/permission_list.h"

namespace zorv::app_config {
namespace {

using nlohmann::json;

struct PermissionCase {
  std::string name;
  std::string command;
  json args;
  std::string window;
  bool permitted;
};
void PrintTo(const PermissionCase& c, std::ostream* os) {
  *os << c.name;
}

class CommandPermitted : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(CommandPermitted, FollowsTheList) {
  const PermissionCase& c = GetParam();
  EXPECT_EQ(command_permitted(c.command, c.args, c.window), c.permitted);
}

const json kNoArgs = json::object();
json url(const char* address) {
  return json{{"url", address}};
}

INSTANTIATE_TEST_SUITE_P(
    PermissionList, CommandPermitted,
    ::testing::Values(
        // What the page calls, from the main window.
        PermissionCase{
            "event_listen", "plugin:event|listen", {{"event", "menu-zoom-in"}}, "main", true},
        PermissionCase{"event_unlisten", "plugin:event|unlisten", kNoArgs, "main", true},
        PermissionCase{"webview_zoom",
                       "plugin:webview|set_webview_zoom",
                       {{"label", "main"}, {"value", 1.3}},
                       "main",
                       true},
        PermissionCase{"dialog_message", "plugin:dialog|message", kNoArgs, "main", true},
        PermissionCase{"dialog_ask", "plugin:dialog|ask", kNoArgs, "main", true},
        PermissionCase{"dialog_open", "plugin:dialog|open", kNoArgs, "main", true},
        PermissionCase{"dialog_save", "plugin:dialog|save", kNoArgs, "main", true},
        PermissionCase{"fs_read_text", "plugin:fs|read_text_file", kNoArgs, "main", true},
        PermissionCase{"fs_write_text", "plugin:fs|write_text_file", kNoArgs, "main", true},
        PermissionCase{"window_minimize", "plugin:window|minimize", kNoArgs, "main", true},
        // Outside the list.
        PermissionCase{"window_set_effects", "plugin:window|set_effects", kNoArgs, "main", false},
        PermissionCase{"login_item_enable", "plugin:autostart|enable", kNoArgs, "main", false},
        PermissionCase{"login_item_disable", "plugin:autostart|disable", kNoArgs, "main", false},
        PermissionCase{"login_item_query", "plugin:autostart|is_enabled", kNoArgs, "main", false},
        PermissionCase{"logging", "plugin:log|log", kNoArgs, "main", false},
        PermissionCase{"fs_remove", "plugin:fs|remove", kNoArgs, "main", false},
        PermissionCase{"own_command", "load_data", kNoArgs, "main", false},
        PermissionCase{"no_prefix", "window|minimize", kNoArgs, "main", false},
        PermissionCase{"upper_case_key", "plugin:Window|minimize", kNoArgs, "main", false},
        PermissionCase{"trailing_space", "plugin:window|minimize ", kNoArgs, "main", false},
        PermissionCase{"empty_command", "", kNoArgs, "main", false},
        // Any window but "main".
        PermissionCase{"warning_window", "plugin:event|listen", kNoArgs, "blocking-warning-1",
                       false},
        PermissionCase{"warning_window_opener", "plugin:opener|open_url",
                       url("https://example.com"), "warning", false},
        PermissionCase{"label_case", "plugin:window|minimize", kNoArgs, "Main", false},
        PermissionCase{"label_prefix", "plugin:window|minimize", kNoArgs, "main2", false},
        PermissionCase{"label_empty", "plugin:window|minimize", kNoArgs, "", false},
        // The opener's URL scopes.
        PermissionCase{"https", "plugin:opener|open_url", url("https://example.com/page?q=1"),
                       "main", true},
        PermissionCase{"http", "plugin:opener|open_url", url("http://example.com"), "main", true},
        PermissionCase{"mailto", "plugin:opener|open_url", url("mailto:someone@example.com"),
                       "main", true},
        PermissionCase{"tel", "plugin:opener|open_url", url("tel:+4512345678"), "main", true},
        PermissionCase{"second_grant_scope", "plugin:opener|open_url",
                       url("ms-settings:appsfeatures"), "main", true},
        PermissionCase{"file", "plugin:opener|open_url", url("file:///etc/passwd"), "main", false},
        PermissionCase{"javascript", "plugin:opener|open_url", url("javascript:alert(1)"), "main",
                       false},
        PermissionCase{"ftp", "plugin:opener|open_url", url("ftp://example.com"), "main", false},
        PermissionCase{"scheme_inside", "plugin:opener|open_url", url("file:///tmp/https://x"),
                       "main", false},
        PermissionCase{"other_settings_page", "plugin:opener|open_url", url("ms-settings:privacy"),
                       "main", false},
        PermissionCase{"url_missing", "plugin:opener|open_url", kNoArgs, "main", false},
        PermissionCase{"url_not_text", "plugin:opener|open_url", {{"url", 7}}, "main", false},
        PermissionCase{"args_not_object", "plugin:opener|open_url", json::array({"https://x"}),
                       "main", false},
        // Granted, but no scope names a program to run.
        PermissionCase{
            "shell_execute", "plugin:shell|execute", {{"program", "sh"}}, "main", false}),
    [](const ::testing::TestParamInfo<PermissionCase>& info) { return info.param.name; });

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};
void PrintTo(const GlobCase& c, std::ostream* os) {
  *os << c.pattern << " ~ " << c.text;
}

class Glob : public ::testing::TestWithParam<GlobCase> {};

TEST_P(Glob, Matches) {
  EXPECT_EQ(glob_matches(GetParam().pattern, GetParam().text), GetParam().matches)
      << GetParam().pattern << " ~ " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    PermissionList, Glob,
    ::testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "mai", false},
                      GlobCase{"https://*", "https://", true},
                      GlobCase{"https://*", "https://a/b/c", true},
                      GlobCase{"https://*", "http://a", false}, GlobCase{"*a*b", "xxaxxbxb", true},
                      GlobCase{"*a*b", "xxaxxbx", false}, GlobCase{"a?c", "abc", true},
                      GlobCase{"a?c", "ac", false}, GlobCase{"**", "", true}));

TEST(PermissionList, EveryPatternIsUnderstood) {
  EXPECT_TRUE(validate_permission_list().ok());
}

}  // namespace
}  // namespace zorv::app_config
