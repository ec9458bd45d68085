// The escapes of generated text over any bytes: what a literal holds reads back as the bytes
// it was made of, and what goes into a comment can neither end it nor open another one.

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/c_text.hpp"
#include "embed/embed_text.hpp"
#include "fuzz_check.hpp"
#include "testing/output_decoder.hpp"

using namespace tolven;

namespace {

bool printableAsciiOnly(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  for (const std::string& literal : {cStringLiteral(bytes), assemblerString(bytes)}) {
    FUZZ_CHECK(printableAsciiOnly(literal));
    FUZZ_CHECK(decodeQuoted(literal) == bytes);
  }
  FUZZ_CHECK(cStringLiteral(bytes).find("??") == std::string::npos);

  const std::string tool = commentSafe(bytes, CommentBytes::kKept);
  FUZZ_CHECK(tool.find("*/") == std::string::npos);
  FUZZ_CHECK(tool.find_first_of("\r\n") == std::string::npos);
  const std::string ascii = commentSafe(bytes, CommentBytes::kAsciiOnly);
  FUZZ_CHECK(ascii.find("*/") == std::string::npos && ascii.find("/*") == std::string::npos);
  FUZZ_CHECK(printableAsciiOnly(ascii));

  // An input of any name gets a note of one line that closes its comment once, at its end.
  embed::EmbedDescription embed;
  embed.input = bytes;
  embed.name = "blob";
  const std::string note = embed::madeByNote(embed);
  FUZZ_CHECK(note.find('\n') == note.size() - 1);
  FUZZ_CHECK(note.find("*/") == note.size() - 3);
  return 0;
}
