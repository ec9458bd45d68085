/* The Make recipe's program: writes logo.png and font.ttf back, in order; with an
   argument, the number of files in the bundle web instead. */
#include <stdio.h>

#include "1logo.png.h"
#include "font.ttf.h"
#include "logo.min.png.h"
#include "logo.png.h"
#include "my-logo.png.h"
#include "sub/note.txt.h"
#include "web.h"

int main(int argc, char** argv) {
  (void)argv;
  if (argc > 1) return printf("%u", (unsigned)web_count) < 0;
  /* Names no Make pattern could give as a C name, embedded all the same. */
  if (data_1logo_png_size != 5 || logo_min_png_size != 5 || my_logo_png_size != 5) return 1;
  /* A file of a sub folder, by its file name. */
  if (note_txt_size != 6) return 1;
  return fwrite(logo_png, 1, logo_png_size, stdout) == logo_png_size &&
                 fwrite(font_ttf, 1, font_ttf_size, stdout) == font_ttf_size
             ? 0
             : 1;
}
