#include "support/headless_app.h"

#include <gtest/gtest.h>

namespace zorv::testing {

using namespace platform::shell;

AppConfig test_app_config() {
  AppConfig config;
  config.product_name = "Zorv Block";
  config.identifier = "com.rarazivid";
  config.login_item_args = {"--autostart"};
  return config;
}

HeadlessApp::HeadlessApp(AppConfig config, App::SetupFn setup, RunEventHandler on_run_event) {
  auto backend = std::make_unique<HeadlessBackend>();
  backend_ = backend.get();
  app_ = std::make_unique<App>(std::move(backend), std::move(config));
  auto ready_future = ready_.get_future();
  thread_ = std::thread(
      [this, setup = std::move(setup), on_run_event = std::move(on_run_event)]() mutable {
        auto result = app_->run(std::move(setup),
                                [this, on_run_event = std::move(on_run_event)](RunEvent& event) {
                                  if (on_run_event) on_run_event(event);
                                  if (event.kind == RunEvent::Kind::Ready)
                                    std::call_once(ready_once_, [&] { ready_.set_value(); });
                                });
        result_.emplace(std::move(result));
        std::call_once(ready_once_, [&] { ready_.set_value(); });
      });
  if (ready_future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    ADD_FAILURE() << "the headless loop did not start";
}

HeadlessApp::~HeadlessApp() {
  if (thread_.joinable()) {
    backend_->stop();
    thread_.join();
  }
}

Result<int> HeadlessApp::join() {
  if (thread_.joinable()) thread_.join();
  return result_ ? *result_ : Result<int>(make_error("the loop never ran"));
}

void HeadlessApp::open_window(const std::string& label) {
  WindowParams params;
  params.label = label;
  auto status = app_->create_window(params);
  ASSERT_TRUE(status) << status.error();
}

}  // namespace zorv::testing
