// Writes each named resource as "<path>\t<size>\t<bytes>\n", found through the C++ find(),
// then the /js/ folder through under(), the bundle through code that knows no bundle's name,
// then each again through the C <bundle>_find().
#include <cstdio>
#include <cstring>
#include <string>
// <tolven/bundle.hpp> first, then the bundle headers that hold the same types.
#include "handler.hpp"
#include "webtext.h"
#include "webui.h"
extern "C" int dump_from_c(FILE* out);
static_assert(webui::contains("/js/app.js"), "a path that is there");
static_assert(!webui::contains("/js/missing.js"), "a path that is not");
static_assert(webui::count == webui_count && webui_count == webtext_count, "counts");
static void put(std::FILE* out, tolven::resource r) {
  std::fprintf(out, "%s\t%zu\t", std::string(r.path()).c_str(), r.size());
  std::fwrite(r.bytes().data(), 1, r.bytes().size(), out);
  std::fputc('\n', out);
}
int main(int argc, char** argv) {
  std::FILE* out = std::fopen(argv[1], "wb");
  for (int i = 2; i < argc; ++i) {
    if (auto r = webui::find(argv[i]))
      put(out, r);
    else
      std::fprintf(out, "missing %s\n", argv[i]);
    auto t = webtext::find(argv[i]);
    if (!t ||
        t.text() != std::string_view(reinterpret_cast<const char*>(webui::find(argv[i]).data()),
                                     webui::find(argv[i]).size()) ||
        t.data()[t.size()] != 0)
      std::fprintf(out, "text differs %s\n", argv[i]);
  }
  for (auto r : webui::under("/js/"))
    std::fprintf(out, "under /js/: %s\n", std::string(r.path()).c_str());
  std::fprintf(out, "all: %zu\n", webui::all().size());
  std::fprintf(out, "absent: %d\n", webui::find("/nope") ? 1 : 0);
  describe(out, webui::bundle());
  return dump_from_c(out) && std::fclose(out) == 0 ? 0 : 1;
}
