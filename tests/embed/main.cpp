// Writes each embedded array back out, one file per variable, in the given folder, through
// the C++ views, then the C side's copies.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "data_file_bin.h"
#include "empty_asm.h"
#include "empty_bin.h"
#include "one_bin.h"
#include "payload_asm.h"
#include "payload_asm_text.h"
#include "payload_part.h"
#include "payload_text.h"
#include "text_empty_bin.h"
#include "text_one_bin.h"

// C linkage, to match the definition compiled as C; with C++ name mangling the program would not
// link.
extern "C" int save_from_c(const char* folder);

// The sizes and views are compile-time constants.
static_assert(data_file_bin_size >= 256);
static_assert(data_file_bin_span.size() == data_file_bin_size);
static_assert(payload_text_view.size() == payload_text_size);
static_assert(payload_part_size == 3);
static_assert(empty_bin_size == 0 && empty_bin_span.empty());
static_assert(one_bin_size == 1);
static_assert(text_empty_bin_view.empty() && text_one_bin_view.size() == 1);
// sizeof needs the array's bound in the header, so this also holds the declarations to complete
// array types, not pointers or unsized arrays.
static_assert(sizeof(payload_asm) == data_file_bin_size && empty_asm_size == 0);
// The extra byte is the zero after the text, which the size constant leaves out.
static_assert(sizeof(payload_asm_text) == payload_asm_text_size + 1);

// Binary mode keeps line ends as they are. A file that does not open leaves the stream failed, so
// the write does nothing and the result is false.
static bool save(const std::string& path, std::span<const unsigned char> bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Flushing before the test brings out errors still held in the buffer; the destructor would drop
  // them without a word.
  return static_cast<bool>(file.flush());
}

// Takes the text views, and also the std::string built for sizes.out, which converts to a view but
// not to a span of unsigned char.
static bool save(const std::string& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(file.flush());
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  // The chain stops at the first false, so the files after a failed step are not written. Two
  // links write nothing: they check the zero after the assembled text and that its address is a
  // multiple of 64.
  const bool ok = save(folder + "/array.out", data_file_bin_span) &&
                  save(folder + "/string.out", payload_text_view) &&
                  save(folder + "/string_span.out", payload_text_span) &&
                  save(folder + "/part.out", payload_part_span) &&
                  save(folder + "/asm.out", payload_asm_span) &&
                  save(folder + "/asm_text.out", payload_asm_text_view) &&
                  payload_asm_text[payload_asm_text_size] == 0 &&
                  reinterpret_cast<std::uintptr_t>(payload_asm_text) % 64 == 0 &&
                  save(folder + "/asm_empty.out", empty_asm_span) &&
                  save(folder + "/empty.out", empty_bin_span) &&
                  save(folder + "/one.out", one_bin_span) &&
                  save(folder + "/text_empty.out", text_empty_bin_view) &&
                  save(folder + "/text_one.out", text_one_bin_view) &&
                  save(folder + "/sizes.out", std::to_string(data_file_bin_size) + " " +
                                                  std::to_string(payload_text_size)) &&
                  save_from_c(folder.c_str());
  return ok ? 0 : 1;
}
