// The fast writers against the slow, obvious ones, byte for byte: random ranges of five
// kinds of data, every option set, both line ends, and blocks cut at random places (the
// fast paths work on windows and whole lines, which a block boundary can cut anywhere).

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "convert/array_writer.hpp"
#include "convert/string_writer.hpp"
#include "testing/reference_writers.hpp"

namespace tolven {
namespace {

// Hands `bytes` to `writer` as the byte cycle does: the first byte alone, then blocks of
// random sizes.
template <class Writer>
std::string drive(Writer& writer, const std::string& bytes, const std::string& name,
                  std::mt19937& random) {
  StringDestination destination;
  OutputBuffer out(destination);
  writer.prologue(out, name);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  out.makeRoom(Writer::kMaxOutputPerByte);
  out.advanceTo(writer.perByte(out.cursor(), data[0]));
  std::uniform_int_distribution<std::size_t> blockSize(1, 3000);
  for (std::size_t at = 1; at < bytes.size();) {
    std::size_t count = std::min(blockSize(random), bytes.size() - at);
    out.makeRoom(count * Writer::kMaxOutputPerByte + maxHeldOutputOf<Writer>());
    out.advanceTo(writer.writeBytes(out.cursor(), data + at, count));
    at += count;
  }
  writer.epilogue(out);
  out.flush();
  return destination.text;
}

enum class Kind { kRandom, kText, kZeros, kBinary, kLongRuns, kBidi };

// Text with bidirectional controls, the beginnings of ones, and the sequences beside them
// that are none.
std::string bidiText(std::size_t size, std::mt19937& random) {
  static const std::vector<std::string> kPieces = {
      "\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC",
      "\xE2\x80\xAD", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8",
      "\xE2\x81\xA9", "\xE2",         "\xE2\x80",     "\xE2\x81",     "\xE2\x80\xA9",
      "\xE2\x81\xAA", "\xE2\x82\xAC", "\xD8\x9C",     "\x80\xAB",     "abc",
      "\"",           "\t",           "\n\r",         "\x01",         "xyz 0123"};
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  std::string text;
  while (text.size() < size) text += kPieces[pick(random)];
  text.resize(size);
  return text;
}

std::string makeData(Kind kind, std::size_t size, std::mt19937& random) {
  if (kind == Kind::kBidi) return bidiText(size, random);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::string textBytes =
      "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ0123456789 \t\t\n\n\r\"'?\\{}();*/#<>";
  std::string data(size, '\0');
  for (char& c : data) {
    int r = byte(random);
    switch (kind) {
      case Kind::kRandom:
        c = static_cast<char>(r);
        break;
      case Kind::kText:
        c = textBytes[static_cast<std::size_t>(r) % textBytes.size()];
        break;
      case Kind::kZeros:
        c = r < 8 ? static_cast<char>(r) : '\0';
        break;
      case Kind::kBinary:
        c = static_cast<char>(r < 128 ? 0 : r < 192 ? r & 0x1F : r);
        break;
      case Kind::kLongRuns:
        c = r < 3 ? "\n\t\x1b"[r] : static_cast<char>('a' + r % 26);
        break;
      case Kind::kBidi:
        break;
    }
  }
  return data;
}

constexpr Kind kKinds[] = {Kind::kRandom, Kind::kText,     Kind::kZeros,
                           Kind::kBinary, Kind::kLongRuns, Kind::kBidi};

template <LineEnd kLineEnd>
void compareArrays(std::mt19937& random) {
  constexpr std::string_view lineEnd = lineEndText(kLineEnd);
  std::uniform_int_distribution<std::size_t> length(1, 20000);
  for (Kind kind : kKinds) {
    for (bool hexAll : {false, true}) {
      for (int round = 0; round < 3; ++round) {
        ConversionRequest options;
        options.form.hexAll = hexAll;
        options.variableName = "data";
        const std::string bytes = makeData(kind, length(random), random);
        ArrayInitializerWriter<kLineEnd> writer(hexAll);
        ASSERT_EQ(drive(writer, bytes, "data", random),
                  reference::arrayForm(bytes, options, lineEnd))
            << "kind " << static_cast<int>(kind) << ", " << bytes.size() << " bytes, hex "
            << hexAll;
      }
    }
  }
}

template <LineEnd kLineEnd, BidiControls kBidi>
void compareStrings(std::mt19937& random) {
  constexpr std::string_view lineEnd = lineEndText(kLineEnd);
  std::uniform_int_distribution<std::size_t> length(1, 20000);
  for (Kind kind : kKinds) {
    for (int drops = 0; drops < 8; ++drops) {
      for (std::uint32_t tabStop : {0u, 1u, 3u, 4u, 8u, 16u}) {
        ConversionRequest options;
        options.form.stringMode = true;
        options.variableName = "text";
        options.form.keepCR = !(drops & 1);
        options.form.keepLF = !(drops & 2);
        options.form.keepCtrlZ = !(drops & 4);
        options.form.tabStop = tabStop;
        const std::string bytes = makeData(kind, length(random), random);
        StringLiteralWriter<kLineEnd, kBidi> writer(options.form);
        const std::string fast = drive(writer, bytes, "text", random);
        const reference::StringResult slow = reference::stringForm(bytes, options, lineEnd, kBidi);
        const auto label = ::testing::Message()
                           << "kind " << static_cast<int>(kind) << ", " << bytes.size()
                           << " bytes, drops " << drops << ", tab stop " << tabStop;
        ASSERT_EQ(fast, slow.text) << label;
        EXPECT_EQ(writer.zeroSeen(), slow.zeroSeen) << label;
        EXPECT_EQ(writer.literalLength(), slow.literalLength) << label;
      }
    }
  }
}

// Inputs built to land on the edges of the string form's 64-byte walk, handed over as the
// byte cycle does with a single block, so that the chunks start where the case expects.
struct ChunkEdgeCase {
  const char* label;
  std::string bytes;
  bool keepCR = true;
};

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text.append(piece);
  return text;
}

std::vector<ChunkEdgeCase> chunkEdgeCases() {
  std::string sixteenEscapes = repeated("\"abc", 16);    // 64 bytes, 16 to escape
  std::string seventeenEscapes = repeated("\"abc", 15);  // 60 bytes ...
  seventeenEscapes += "\"\"a\"";                         // ... 17 to escape in 64
  std::string emptyPieces = repeated("abcdefgh", 8) + repeated("\r", 40);
  return {
      // After the first byte the line holds one character: the first chunk fills it to
      // 65 exactly at its end.
      {"split at a chunk's end", std::string(300, 'a')},
      {"split right before an escape", std::string(65, 'a') + "\"" + std::string(200, 'b')},
      {"escape that fills the line", std::string(63, 'a') + "\x01" + std::string(200, 'c')},
      {"longest escapes back to back", std::string(250, '\x7f')},
      {"sixteen escapes: walked", repeated(sixteenEscapes, 4)},
      {"seventeen escapes: piece by piece", repeated(seventeenEscapes, 4)},
      {"plain run longer than a chunk", "\n" + std::string(500, 'x') + "\n"},
      {"empty pieces at a line's start", repeated(emptyPieces, 3), false},
  };
}

template <LineEnd kLineEnd>
void compareChunkEdges() {
  constexpr std::string_view lineEnd = lineEndText(kLineEnd);
  for (const ChunkEdgeCase& edge : chunkEdgeCases()) {
    ConversionRequest options;
    options.form.stringMode = true;
    options.variableName = "text";
    options.form.keepCR = edge.keepCR;
    StringLiteralWriter<kLineEnd> writer(options.form);
    StringDestination destination;
    OutputBuffer out(destination);
    writer.prologue(out, "text");
    const auto* data = reinterpret_cast<const std::uint8_t*>(edge.bytes.data());
    out.makeRoom(edge.bytes.size() * decltype(writer)::kMaxOutputPerByte);
    char* cursor = writer.perByte(out.cursor(), data[0]);
    out.advanceTo(writer.writeBytes(cursor, data + 1, edge.bytes.size() - 1));
    writer.epilogue(out);
    out.flush();
    const reference::StringResult slow = reference::stringForm(edge.bytes, options, lineEnd);
    EXPECT_EQ(destination.text, slow.text) << edge.label;
    EXPECT_EQ(writer.literalLength(), slow.literalLength) << edge.label;
  }
}

TEST(WritersDifferentialTest, StringFormMatchesTheReferenceAtTheEdgesOfItsChunks) {
  compareChunkEdges<LineEnd::kLf>();
  compareChunkEdges<LineEnd::kCrLf>();
}

// A control at every place of the first chunks, among plain bytes (walked) and among bytes
// to escape (piece by piece), in one block and cut into two at each of its bytes: the walk
// reads past a chunk for it, and a block may end in its first or second byte. The same for
// the lead byte followed by what is no control (dashes, quotes, the thirds of the controls
// after the other second byte), and for such a sequence right beside a control.
template <LineEnd kLineEnd>
void compareControlsEverywhere() {
  constexpr std::string_view lineEnd = lineEndText(kLineEnd);
  using Writer = StringLiteralWriter<kLineEnd, BidiControls::kEscaped>;
  ConversionRequest options;
  options.form.stringMode = true;
  options.variableName = "text";
  const std::vector<std::string> sequences = {
      "\xE2\x81\xA7"
      "7",                         // a control, then an octal digit
      "\xE2\x80\x94",              // em dash
      "\xE2\x80\x9C\xE2\x80\x9D",  // curly quotes
      "\xE2\x80\xA6",              // ellipsis: the third byte of a control after 0x81
      "\xE2\x81\xAA",              // after 0x81, the third byte of a control after 0x80
      "\xE2\x80\x90",              // after 0x80, just past 0x8F
      "\xE2\xE2\x80\x8E",          // a lead byte, then a control
      "\xE2\x80\x94\xE2\x80\xAE",  // a dash, then a control
      "\xE2\x80\x8F\xE2\x80\x99",  // a control, then a quote
  };
  for (const std::string& sequence : sequences) {
    for (const char* background : {"a", "\x01"}) {
      for (std::size_t place = 0; place < 200; ++place) {
        const std::string bytes =
            std::string(place, background[0]) + sequence + std::string(150, background[0]);
        const std::string expected =
            reference::stringForm(bytes, options, lineEnd, BidiControls::kEscaped).text;
        // 0: one block after the first byte; else the second block starts at that byte.
        for (std::size_t cut : {std::size_t{0}, place + 1, place + 2, place + 3}) {
          if (cut == 1) continue;  // the first byte is a block of its own anyway
          Writer writer(options.form);
          StringDestination destination;
          OutputBuffer out(destination);
          writer.prologue(out, "text");
          const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
          out.makeRoom(bytes.size() * Writer::kMaxOutputPerByte + 2 * Writer::kMaxHeldOutput);
          char* cursor = writer.perByte(out.cursor(), data[0]);
          const std::size_t first = cut == 0 ? bytes.size() : cut;
          cursor = writer.writeBytes(cursor, data + 1, first - 1);
          if (first < bytes.size()) {
            cursor = writer.writeBytes(cursor, data + first, bytes.size() - first);
          }
          out.advanceTo(cursor);
          writer.epilogue(out);
          out.flush();
          ASSERT_EQ(destination.text, expected)
              << "place " << place << ", cut " << cut << ", background " << int{background[0]}
              << ", sequence " << testing::PrintToString(sequence);
        }
      }
    }
  }
}

TEST(WritersDifferentialTest, EscapedControlsMatchTheReferenceAtEveryPlace) {
  compareControlsEverywhere<LineEnd::kLf>();
  compareControlsEverywhere<LineEnd::kCrLf>();
}

TEST(WritersDifferentialTest, ArrayFormMatchesTheReferenceWithLfAndCrLf) {
  std::mt19937 random(20261224);
  compareArrays<LineEnd::kLf>(random);
  compareArrays<LineEnd::kCrLf>(random);
}

TEST(WritersDifferentialTest, StringFormMatchesTheReferenceWithLfAndCrLf) {
  std::mt19937 random(1224);
  compareStrings<LineEnd::kLf, BidiControls::kAsBytes>(random);
  compareStrings<LineEnd::kCrLf, BidiControls::kAsBytes>(random);
}

TEST(WritersDifferentialTest, StringFormWithBidiControlsEscapedMatchesTheReference) {
  std::mt19937 random(1225);
  compareStrings<LineEnd::kLf, BidiControls::kEscaped>(random);
  compareStrings<LineEnd::kCrLf, BidiControls::kEscaped>(random);
}

}  // namespace
}  // namespace tolven
