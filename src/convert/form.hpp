#pragma once

#include <cstdint>

namespace tolven {

// The output form and its switches: all that the writers read of a run. The tool's command
// line and tolven-embed's each fill one.
// What the string form makes of the bytes of a Unicode bidirectional control
// (isBidiControl): the tool writes them as themselves, tolven-embed as octal escapes, so that
// no compiler pass that runs without the generated pragmas warns of them. The controls are
// found in the source bytes: tolven-embed drops none (keepCR and keepCtrlZ), so none can
// form in the output between bytes a dropped one parted.
enum class BidiControls { kAsBytes, kEscaped };

struct FormOptions {
  bool stringMode = false;    // a string literal instead of an array initializer
  bool hexAll = false;        // array form: every byte as a hex item
  bool keepCR = true;         // string form: false drops CR bytes
  bool keepLF = true;         // string form: false writes each LF byte as a space
  bool keepCtrlZ = true;      // string form: false drops Ctrl-Z (0x1A) bytes
  std::uint32_t tabStop = 0;  // string form: expand TAB bytes to tab stops of this; 0 = none
};

}  // namespace tolven
