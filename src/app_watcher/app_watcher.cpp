#include "app_watcher/app_watcher.h"

#include "support/log.h"

namespace zorv::app_watcher {

// No process is brought forward or asked to quit until the watcher's process control exists.
void user_request_activate_then_polite_quit_round(std::vector<std::uint32_t> pids) {
  log::info("zorv_block_lib::app_watcher", "bring-forward round for {} process(es) skipped",
            pids.size());
}

}  // namespace zorv::app_watcher
