/*
 * Spreads the low six bits of one byte over the conversion's form settings, the second byte giving
 * the tab width.
 */
#pragma once

#include <cstdint>

#include "convert/run_conversion.hpp"

// A request picked by two bytes of fuzz input.
inline tolven::ConversionRequest fuzzOptions(std::uint8_t flags, std::uint8_t tab) {
  tolven::ConversionRequest options;
  options.form.stringMode = flags & 1;
  options.form.hexAll = flags & 2;
  // Inverted, so a zero byte keeps all three.
  options.form.keepCR = !(flags & 4);
  options.form.keepLF = !(flags & 8);
  options.form.keepCtrlZ = !(flags & 16);
  // The remainder stays within 0 to 16: 40 gives 6.
  options.form.tabStop = (flags & 32) ? tab % 17u : 0;
  options.variableName = options.form.stringMode ? "szString" : "ucharArray";
  return options;
}
