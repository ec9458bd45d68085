/* The resources of the bundle named BUNDLE through its C interface, as dump.cpp writes
   them: each through its decompress, then as stored. */
#include <stdio.h>
#include <stdlib.h>

#define TOLVEN_QUOTED(x) #x
#define TOLVEN_HEADER(x) TOLVEN_QUOTED(x.h)
#include TOLVEN_HEADER(BUNDLE)

#define TOLVEN_PASTE(a, b) a##b
#define TOLVEN_NAME(a, b) TOLVEN_PASTE(a, b)

int tolven_dump_c(const char* file);

int tolven_dump_c(const char* file) {
  const struct tolven_resource* r = TOLVEN_NAME(BUNDLE, _resources);
  FILE* out = fopen(file, "wb");
  size_t i;
  if (!out) return 1;
  for (i = 0; i < TOLVEN_NAME(BUNDLE, _count); ++i, ++r) {
    unsigned char* bytes = (unsigned char*)malloc(r->uncompressed_size + 1);
    size_t size;
    if (!bytes) return 4;
    size = r->decompress(r, bytes, r->uncompressed_size);
    if (size != r->uncompressed_size) return 5;
    fprintf(out, "%s\t%d\t%lu\t%lu\n", r->path, r->encoding, (unsigned long)size,
            (unsigned long)r->size);
    fwrite(bytes, 1, size, out);
    fwrite(r->data, 1, r->size, out);
    fputc('\n', out);
    free(bytes);
  }
  return fclose(out) == 0 ? 0 : 1;
}
