// Writes every resource of the bundle named BUNDLE to the file argv[1], as "PATH<tab>SIZE",
// a line end, the bytes and a line end, then each folder named after it as "list FOLDER:"
// and its entries' names ("/" after a folder's).
#include <cstdio>
#include <string>

#define TOLVEN_QUOTED(x) #x
#define TOLVEN_HEADER(x) TOLVEN_QUOTED(x.h)
#include TOLVEN_HEADER(BUNDLE)

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  for (const auto& r : BUNDLE::all()) {
    const std::string head = std::string(r.path()) + "\t" + std::to_string(r.size()) + "\n";
    std::fwrite(head.data(), 1, head.size(), out);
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
  return std::fclose(out) == 0 ? 0 : 1;
}
