/* Every resource of webui, found again through the C API. */
#include <stdio.h>
#include <string.h>
#include "webui.h"
int dump_from_c(FILE* out) {
  size_t i;
  for (i = 0; i < webui_count; ++i) {
    const struct tolven_resource* r = webui_find(webui_resources[i].path);
    if (r != &webui_resources[i]) return 0;
    fprintf(out, "c: %s %lu\n", r->path, (unsigned long)r->size);
  }
  return webui_find("/nope") == NULL && webui_resources[webui_count].path == NULL;
}
