// The application handle seen through the small interfaces that the data and settings commands
// take, so those modules need no window system.
#pragma once

#include <string>

#include "commands/data.h"
#include "platform/shell/shell.h"

namespace zorv::lib {

class ShellDataDir final : public commands::data::AppDataDirResolver {
 public:
  explicit ShellDataDir(const platform::shell::App& app) : app_(app) {}
  std::optional<std::filesystem::path> app_data_dir() const override { return app_.app_data_dir(); }

 private:
  const platform::shell::App& app_;
};

// One window of the application, by its label.
class ShellWindowSizing final : public commands::data::WindowSizing {
 public:
  ShellWindowSizing(platform::shell::App& app, std::string label)
      : app_(app), label_(std::move(label)) {}
  Status set_inner_size(double width, double height) override {
    return app_.set_inner_size(label_, {width, height});
  }
  Status center() override { return app_.centre(label_); }

 private:
  platform::shell::App& app_;
  std::string label_;
};

}  // namespace zorv::lib
