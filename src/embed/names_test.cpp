/*
 * Runs whyNameIsRefused() over refused and accepted names, so that the identifier rules and the
 * header rule it adds after them are tested through one call.
 */
#include "embed/names.hpp"

#include <gtest/gtest.h>

namespace tolven::embed {
namespace {

TEST(NamesTest, RefusesWhatAnIncluderCouldMeetElsewhere) {
  // Several rules refuse these: "_Bool" falls to its leading underscore before the reserved list
  // is searched, "tolven" to an exact match.
  for (const char* name : {"int",
                           "sizeof",
                           "_Bool",
                           "NULL",
                           "EOF",
                           "size_t",
                           "main",
                           "exit",
                           "linux",
                           "unix",
                           "class",
                           "new",
                           "this",
                           "std",
                           "__x",
                           "_Upper",
                           "errno",
                           "stdout",
                           "printf",
                           "time",
                           "read",
                           "_lower",
                           "lround",
                           "cabs",
                           "vfork",
                           "O_RDONLY",
                           "tolven",
                           "tolven_resource",
                           "TOLVEN_EMBED_LABEL"}) {
    EXPECT_NE(whyNameIsRefused(name), "") << name;
  }
  // The reason is matched too: "" has to stop at this first rule, because the next one reads
  // name.front().
  for (const char* name : {"", "9lives", "my-data", "a b", "caf\xC3\xA9"}) {
    EXPECT_NE(whyNameIsRefused(name).find("is not a C name"), std::string::npos) << name;
  }
  EXPECT_NE(whyNameIsRefused(std::string(100, 'a')), "");
  // These pass the identifier rules and fail only as headers; "String" is lowered to "string"
  // before the lookup.
  for (const char* name : {"string", "String", "math", "stdint", "unistd", "windows", "libintl"}) {
    EXPECT_NE(whyNameIsRefused(name).find("hides the standard"), std::string::npos) << name;
  }
  // Near misses: reserved names match whole and by case, so "Int" and "exit_code" pass, and
  // "Tolven" is neither "tolven" nor prefixed.
  for (const char* name : {"OFF", "N", "NO", "FALSE", "IGNORE", "logo_png", "x", "Int", "Tolven",
                           "exit_code", "stdout_log"}) {
    EXPECT_EQ(whyNameIsRefused(name), "") << name;
  }
  // The longest length accepted; 100 is refused above.
  EXPECT_EQ(whyNameIsRefused(std::string(99, 'a')), "");
}

}  // namespace
}  // namespace tolven::embed
