// The profile targets' home folder and system root: the tests' profile environment with the
// browsers' bundles in place, the fixtures' profiles copied in, and a process table of its own
// (the scans look for running browsers; /proc would cost each input a walk of every process).
#pragma once

#include <string>

#include "fakes/fake_process_table.h"
#include "support/profile_env.h"
#include "support/temp_dir.h"

namespace zorv::fuzz {

struct ProfileFuzzEnv {
  ProfileFuzzEnv() {
    env.install_app("Google Chrome.app");
    env.install_app("Firefox.app");
    testing::ProfileEnv::copy_fixture("chromium", env.chrome_data());
    testing::ProfileEnv::copy_fixture("firefox", env.firefox_data());
  }
  testing::FakeProcessTable processes;
  testing::ProfileEnv env;
};

inline ProfileFuzzEnv& profile_env() {
  static ProfileFuzzEnv env;
  return env;
}

}  // namespace zorv::fuzz
