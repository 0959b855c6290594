// An application on the headless shell, its loop running on a thread of its own for the test.
#pragma once

#include <future>
#include <memory>
#include <thread>

#include "platform/shell/headless/headless.h"
#include "platform/shell/shell.h"

namespace zorv::testing {

platform::shell::AppConfig test_app_config();

class HeadlessApp {
 public:
  explicit HeadlessApp(platform::shell::AppConfig config = test_app_config(),
                       platform::shell::App::SetupFn setup = {},
                       platform::shell::RunEventHandler on_run_event = {});
  ~HeadlessApp();

  platform::shell::App& app() { return *app_; }
  platform::shell::HeadlessBackend& backend() { return *backend_; }
  // Waits for the loop to end and answers what run answered.
  Result<int> join();
  // A window with this label, created on the main thread.
  void open_window(const std::string& label);

 private:
  platform::shell::HeadlessBackend* backend_;
  std::unique_ptr<platform::shell::App> app_;
  std::promise<void> ready_;
  std::once_flag ready_once_;
  std::optional<Result<int>> result_;
  std::thread thread_;
};

}  // namespace zorv::testing
