// Program entry of QV5.
#include <cstdio>

int main() {
  std::fprintf(stderr, "QV5: the start-up sequence is not built yet\n");
  return 1;
}
