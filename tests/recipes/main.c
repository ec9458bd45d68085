/* Writes both embedded files back, in order. */
#include <stdio.h>

#include "font_ttf.h"
#include "logo_png.h"

int main(void) {
  return fwrite(logo_png, 1, logo_png_size, stdout) == logo_png_size &&
                 fwrite(font_ttf, 1, font_ttf_size, stdout) == font_ttf_size
             ? 0
             : 1;
}
