// Writes every resource of the bundle named BUNDLE to the file argv[1]: "PATH<tab>ENCODING
// <tab>SIZE<tab>STORED", a line end, the file's bytes as decompress() gives them, the bytes
// as stored and a line end; then each folder named after it as "list FOLDER:" and its
// entries' names ("/" after a folder's). The C interface writes the same resources to
// argv[1] with ".c" after it (dump_c.c).
#include <cstdio>
#include <string>
#include <vector>

#define TOLVEN_QUOTED(x) #x
#define TOLVEN_HEADER(x) TOLVEN_QUOTED(x.h)
#include TOLVEN_HEADER(BUNDLE)

extern "C" int tolven_dump_c(const char* file);

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  for (const auto& r : BUNDLE::all()) {
    std::vector<char> bytes(r.uncompressed_size() + 1);
    const std::size_t size = r.decompress(bytes.data(), r.uncompressed_size());
    if (size != r.uncompressed_size()) return 3;
    const std::string head = std::string(r.path()) + "\t" +
                             std::to_string(static_cast<int>(r.encoding())) + "\t" +
                             std::to_string(size) + "\t" + std::to_string(r.size()) + "\n";
    std::fwrite(head.data(), 1, head.size(), out);
    std::fwrite(bytes.data(), 1, size, out);
    std::fwrite(r.data(), 1, r.size(), out);
    std::fputc('\n', out);
  }
  for (int i = 2; i < argc; ++i) {
    std::string line = std::string("list ") + argv[i] + ":";
    for (const auto& entry : BUNDLE::list(argv[i])) {
      line += " " + std::string(entry.name()) + (entry.is_directory() ? "/" : "");
    }
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  if (std::fclose(out) != 0) return 1;
  return tolven_dump_c((std::string(argv[1]) + ".c").c_str());
}
