// Writes each embedded array back out, one file per variable, in the given folder.
#include <cstdio>
#include <string>

#include "data_file_bin.h"
#include "payload_part.h"
#include "payload_text.h"

static bool save(const std::string& path, const void* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string folder = argv[1];
  bool ok = save(folder + "/array.out", data_file_bin, data_file_bin_size) &&
            save(folder + "/string.out", payload_text, payload_text_size) &&
            save(folder + "/part.out", payload_part, payload_part_size);
  return ok ? 0 : 1;
}
