/* The C side: the same data through the C declarations. */
#include <stdio.h>

#include "data_file_bin.h"
#include "one_bin.h"
#include "payload_asm.h"
#include "payload_text.h"

/* The sizes are constant expressions. */
_Static_assert(data_file_bin_size >= 256, "size known at compile time");
/* _Static_assert takes a constant expression alone, so a size that were a const variable would not
   compile here. */
_Static_assert(one_bin_size == 1, "a one-byte file");
/* A static array needs a constant bound, one more use of the size as one. */
static unsigned char copy[data_file_bin_size];

int save_from_c(const char* folder);

/* Returns 1 when the whole file was written, else 0. */
static int save(const char* folder, const char* name, const void* data, size_t size) {
  char path[4096];
  FILE* file;
  int written;
  snprintf(path, sizeof path, "%s/%s", folder, name);
  file = fopen(path, "wb");
  if (!file) return 0;
  /* The result is kept, not returned, so that the file is closed after a short write too. */
  written = fwrite(data, 1, size, file) == size;
  return fclose(file) == 0 && written;
}

int save_from_c(const char* folder) {
  size_t i;
  /* Byte by byte, to read each element through the C array declaration. */
  for (i = 0; i < data_file_bin_size; ++i) copy[i] = data_file_bin[i];
  return save(folder, "array_c.out", copy, sizeof copy) &&
         save(folder, "string_c.out", payload_text, payload_text_size) &&
         save(folder, "one_c.out", one_bin, one_bin_size) &&
         save(folder, "asm_c.out", payload_asm, sizeof payload_asm);
}
