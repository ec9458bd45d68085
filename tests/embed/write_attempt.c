/* Must not compile: the embedded data is read-only. */
#include "data_file_bin.h"

int main(void) {
  data_file_bin[0] = 1;
  return 0;
}
