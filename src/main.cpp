#include <string>
#include <vector>

#include "lib/entry_mode.h"
#include "lib/setup.h"
#include "native_host/host.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  switch (zorv::lib::choose_mode(args)) {
    case zorv::lib::Mode::NativeHost:
      zorv::native_host::run(args);
    case zorv::lib::Mode::Uninstall:
      zorv::lib::run_cleanup();
      return 0;
    case zorv::lib::Mode::Desktop:
      return zorv::lib::run(args);
  }
  return 0;
}
