// The page refuses protected sites as they are typed and the core leaves them out of what it
// blocks: both must hold the same list.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/identity.h"

namespace zorv {
namespace {

using namespace std::chrono_literals;

TEST(ProtectedDomains, ThePageAndTheCoreHoldTheSameList) {
  const std::string script = std::string("import { PROTECTED_DOMAINS } from 'file://") +
                             ZORV_SOURCE_DIR +
                             "/frontend/src/blocklists/rules.js';\n"
                             "process.stdout.write(JSON.stringify(PROTECTED_DOMAINS));\n";
  testing::ChildProcess node({ZORV_NODE, "--input-type=module", "-e", script}, {});
  node.close_stdin();
  const std::string out = node.read_stdout_to_end(60s);
  ASSERT_EQ(node.wait(60s), 0) << out;
  auto page = nlohmann::json::parse(out).get<std::vector<std::string>>();
  std::vector<std::string> core(identity::kProtectedDomains.begin(),
                                identity::kProtectedDomains.end());
  std::sort(page.begin(), page.end());
  std::sort(core.begin(), core.end());
  EXPECT_EQ(page, core);
}

}  // namespace
}  // namespace zorv
