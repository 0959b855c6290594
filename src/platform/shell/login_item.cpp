#include "platform/shell/login_item.h"

#include <plist/plist.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/paths.h"
#include "support/fs.h"

namespace zorv::platform::shell {
LoginItem::LoginItem(std::string product_name, std::vector<std::string> args)
    : product_name_(std::move(product_name)), args_(std::move(args)) {}

std::optional<std::filesystem::path> LoginItem::plist_path() const {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / "Library" / "LaunchAgents" / (product_name_ + ".plist");
}

std::optional<std::string> LoginItem::executable_path() {
  std::error_code ec;
  auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.string();
}

Status LoginItem::enable() const {
  auto path = plist_path();
  if (!path) return make_error("the home folder cannot be found");
  auto exe = executable_path();
  if (!exe) return make_error("the executable's path cannot be read");
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  if (ec) return make_error("create " + path->parent_path().string() + ": " + ec.message());

  std::unique_ptr<void, void (*)(plist_t)> dict(plist_new_dict(), plist_free);
  plist_dict_set_item(dict.get(), "Label", plist_new_string(product_name_.c_str()));
  plist_t program_args = plist_new_array();
  plist_array_append_item(program_args, plist_new_string(exe->c_str()));
  for (const auto& arg : args_)
    plist_array_append_item(program_args, plist_new_string(arg.c_str()));
  plist_dict_set_item(dict.get(), "ProgramArguments", program_args);
  plist_dict_set_item(dict.get(), "RunAtLoad", plist_new_bool(1));

  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(dict.get(), &xml, &length);
  if (!xml) return make_error("the launch agent's property list cannot be written");
  std::string bytes(xml, length);
  plist_to_xml_free(xml);
  return files::write_file_atomic(*path, bytes, {.mode = 0644});
}

Status LoginItem::disable() const {
  auto path = plist_path();
  if (!path) return make_error("the home folder cannot be found");
  if (::unlink(path->c_str()) != 0 && errno != ENOENT)
    return make_error("remove " + path->string() + ": " + files::os_error_text(errno));
  return ok_status();
}

Result<bool> LoginItem::is_enabled() const {
  auto path = plist_path();
  if (!path) return make_error("the home folder cannot be found");
  std::error_code ec;
  bool exists = std::filesystem::exists(std::filesystem::symlink_status(*path, ec));
  if (ec && ec != std::errc::no_such_file_or_directory) return make_error(ec.message());
  return exists;
}

}  // namespace zorv::platform::shell
