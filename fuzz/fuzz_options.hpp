#pragma once

#include <cstdint>

#include "cli/options.hpp"

// Options picked by two bytes of fuzz input.
inline tolven::Options fuzzOptions(std::uint8_t flags, std::uint8_t tab) {
  tolven::Options options;
  options.stringMode = flags & 1;
  options.hexAll = flags & 2;
  options.keepCR = !(flags & 4);
  options.keepLF = !(flags & 8);
  options.keepCtrlZ = !(flags & 16);
  options.tabStop = (flags & 32) ? tab % 17u : 0;
  options.variableName = options.stringMode ? "szString" : "ucharArray";
  return options;
}
