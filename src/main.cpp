#include <cstdio>
#include <string>
#include <vector>

#include "lib/entry_mode.h"
#include "native_host/host.h"

namespace {

int not_built(const char* what) {
  std::fprintf(stderr, "zorv-block: %s is not built yet\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  switch (zorv::lib::choose_mode(args)) {
    case zorv::lib::Mode::NativeHost:
      zorv::native_host::run(args);
    case zorv::lib::Mode::Uninstall:
      return not_built("the clean-up run");
    case zorv::lib::Mode::Desktop:
      return not_built("the desktop application");
  }
  return 1;
}
