// Each writer over random bytes with random options: its output must be the slow, obvious
// reference writer's, and keep the layout rules that must always hold.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.hpp"
#include "fuzz_options.hpp"
#include "testing/conversion.hpp"
#include "testing/output_decoder.hpp"
#include "testing/reference_writers.hpp"

using namespace tolven;

namespace {

// What the string form keeps of the source when no tab stop is set.
std::string expectedStringBytes(const std::string& bytes, const ConversionRequest& options) {
  std::string kept;
  for (char c : bytes) {
    if (c == '\r' && !options.form.keepCR) continue;
    if (c == '\x1a' && !options.form.keepCtrlZ) continue;
    kept += (c == '\n' && !options.form.keepLF) ? ' ' : c;
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  ConversionRequest options = fuzzOptions(data[0], data[1]);
  std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  if (options.form.stringMode) {
    // tolven-embed's writer, which escapes the bidirectional controls, or the tool's. The
    // first drops no byte (a control whose bytes a dropped CR or Ctrl-Z parts is not one in
    // the source, and would be one in the output).
    const bool dropsBytes = !options.form.keepCR || !options.form.keepCtrlZ;
    const BidiControls bidi =
        data[0] & 64 && !dropsBytes ? BidiControls::kEscaped : BidiControls::kAsBytes;
    std::string output;
    CycleReport report = bidi == BidiControls::kEscaped
                             ? stringReportFor<BidiControls::kEscaped>(bytes, options, output)
                             : stringReportFor(bytes, options, output);
    const reference::StringResult slow =
        reference::stringForm(bytes, requestFor(options), kLineEnd, bidi);
    FUZZ_CHECK(output == slow.text);
    if (bidi == BidiControls::kEscaped) {
      for (std::size_t i = 0; i + 2 < output.size(); ++i) {
        FUZZ_CHECK(static_cast<std::uint8_t>(output[i]) != kBidiControlLead ||
                   !isBidiControl(static_cast<std::uint8_t>(output[i + 1]),
                                  static_cast<std::uint8_t>(output[i + 2])));
      }
    }
    FUZZ_CHECK(report.zeroSeen == slow.zeroSeen && report.literalLength == slow.literalLength);
    const std::string kDeclaration = "char szString[]=\n";
    FUZZ_CHECK(output.starts_with(kDeclaration));
    std::string_view literal = std::string_view(output).substr(kDeclaration.size());
    std::size_t lineEnds = std::count(literal.begin(), literal.end(), '\n');
    FUZZ_CHECK(report.literalLength == literal.size() - lineEnds);
    FUZZ_CHECK(report.zeroSeen == (bytes.find('\0') != std::string::npos));
    auto decoded = decodeStringLiteral(literal);
    FUZZ_CHECK(decoded.has_value());
    for (std::size_t i = 0; i + 1 < decoded->lineLengths.size(); ++i) {
      FUZZ_CHECK(decoded->lineLengths[i] >= 65 && decoded->lineLengths[i] <= 80);
    }
    if (options.form.tabStop == 0)
      FUZZ_CHECK(decoded->bytes == expectedStringBytes(bytes, options));
  } else {
    Conversion run = convert(bytes, options);
    FUZZ_CHECK(run.status == ExitStatus::kSuccess);
    std::string body = afterHeader(run.output);
    FUZZ_CHECK(body == reference::arrayForm(bytes, requestFor(options), kLineEnd));
    const std::string kDeclaration = "unsigned char ucharArray[]=\n";
    FUZZ_CHECK(body.starts_with(kDeclaration));
    auto decoded = decodeArrayInitializer(std::string_view(body).substr(kDeclaration.size()));
    FUZZ_CHECK(decoded.has_value());
    FUZZ_CHECK(decoded->bytes == bytes);
    for (std::size_t i = 0; i < decoded->itemsPerLine.size(); ++i) {
      bool last = i + 1 == decoded->itemsPerLine.size();
      FUZZ_CHECK(last ? decoded->itemsPerLine[i] >= 1 && decoded->itemsPerLine[i] <= 8
                      : decoded->itemsPerLine[i] == 8);
    }
  }
  return 0;
}
