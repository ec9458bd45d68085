/*
 * Supplies the program's usage text as one constant block, ready to be written out as it stands.
 */
#include "cli/options.hpp"

namespace tolven {

// The view points at a string literal, so it stays valid for the whole run.
std::string_view usageText() {
  // Adjacent literals join into one, so a line ends only where a piece has its own \n. The first
  // has none, which puts the asterisks on the title's line, and the last has none, so the caller
  // gets text without a final line end. Doubled backslashes print as a backslash and a letter, not
  // as the control character.
  return "TOLVEN 1.2 - file to C source converter "
         "*****************************************\n"
         "TOLVEN utility converts a binary or text file to C-style initializer list\n"
         "for an array of characters or C-style zero-terminated string literal.\n"
         "Usage: tolven source [output] [/s:nn] [/e:nn] [/d] [/v:name] [/x]\n"
         "or:    tolven source [output] /z [/s:nn] [/e:nn] [/d] [/v:name] [switches2...]\n"
         "If output filename is not given, it will be produced from the source filename\n"
         "by changing the extension to '.C'.\n"
         "/z - make C-style zero-terminated string literal rather than array initializer.\n"
         "/d - override an existing file with the same name as output filename.\n"
         "/s:nn - start source file offset (default -- 0). nn denotes a decimal constant.\n"
         "/e:nn - end source file offset (default -- EOF).\n"
         "/v:name - give the name 'name' to the array or string variable. 'name' must\n"
         " be a valid C name; defaults are 'ucharArray' and 'szString', respectively.\n"
         "/x - represent all characters with their hex codes (has no effect with /z).\n"
         "********** switches2 (have no effect without /z) are:\n"
         "/r - exclude CR characters ('\\r');\n"
         "/n - replace each LF character ('\\n') with the Space character ('\\x20');\n"
         "/f - exclude Ctrl-Z characters ('\\x1A' -- DOS EOF marker);\n"
         "/t:nn -- set the Tab stop to replace TAB character with Spaces (by default,\n"
         " TABs not replaced). Do NOT use this switch if the source file contains non-\n"
         " printable characters other than '\\t', '\\n' and '\\r' in one line with '\\t'!";
}

}  // namespace tolven
