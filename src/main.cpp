#include <cstdio>

int main() {
  std::fputs("zorv-block: the desktop application is not built yet\n", stderr);
  return 1;
}
