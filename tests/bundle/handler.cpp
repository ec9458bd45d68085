/*
 * Prints one line for any bundle: its file count, the bytes under /js, whether /docs is a folder,
 * /index.html's size.
 */
#include "handler.hpp"
void describe(std::FILE* out, const tolven::bundle& files) {
  std::size_t bytes = 0;
  for (const tolven::resource& file : files.under("/js")) bytes += file.size();
  std::fprintf(out, "handler: %zu files, /js %zu bytes, /docs %d, /index.html %zu bytes\n",
               files.size(), bytes, files.is_directory("/docs") ? 1 : 0,
               files.find("/index.html").size());
}
