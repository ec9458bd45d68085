#include "embed/embed_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/generated_c.hpp"

namespace tolven::embed {
namespace {

using tolven::testing::conditionalsBalance;
using tolven::testing::holds;

// Every combination of what changes the single embed's text.
struct OptionSet {
  bool stringForm;
  std::uint64_t size;
  std::uint32_t align;
  std::string_view section;
  std::string_view sharedMacro;
  bool ownHeader;
};

std::vector<OptionSet> everyOptionSet() {
  std::vector<OptionSet> sets;
  for (const bool stringForm : {false, true}) {
    for (const std::uint64_t size : {0, 3, 70000}) {
      for (const std::uint32_t align : {0, 16}) {
        for (const std::string_view section : {"", ".rodata.mine", "__TEXT,__mine"}) {
          for (const std::string_view sharedMacro : {"", "LIB_EXPORTS"}) {
            for (const bool ownHeader : {true, false}) {
              sets.push_back({stringForm, size, align, section, sharedMacro, ownHeader});
            }
          }
        }
      }
    }
  }
  return sets;
}

std::string describe(const OptionSet& set) {
  return std::string(set.stringForm ? "string" : "array") + " size " + std::to_string(set.size) +
         " align " + std::to_string(set.align) + " section '" + std::string(set.section) +
         "' shared '" + std::string(set.sharedMacro) + "'" + (set.ownHeader ? "" : " bundled");
}

// Each template through the function that fills it, under every option set: the text is
// whole (no hole left, no conditional left open, every refusal in tolven-embed's words), and
// each option shows where a user looks for it.
TEST(EmbedTextTest, EveryTemplateUnderEveryOptionSet) {
  for (const OptionSet& set : everyOptionSet()) {
    SCOPED_TRACE(describe(set));
    EmbedDescription embed;
    embed.input = "../in/logo.png";
    embed.name = "logo_png";
    embed.fileStem = "logo.png";
    embed.stringForm = set.stringForm;
    embed.size = set.size;
    embed.align = set.align;
    embed.section = set.section;
    embed.sharedMacro = set.sharedMacro;
    embed.ownHeader = set.ownHeader;
    embed.digest = "0123456789abcdef0123456789abcdef";
    const bool exported = !set.sharedMacro.empty();
    const bool placed = set.align != 0 || !set.section.empty() || exported;
    const bool machOSection = holds(set.section, ",");

    const std::string header = headerText(embed);
    const std::string placement = placementText(embed);
    const std::string preamble = sourcePreamble(embed);
    const std::string end = sourceEnd(embed);
    const std::string digest = digestLine(embed);
    const std::string assembler = assemblerSource(embed, "logo.png.0123.bin");
    const std::string source = preamble + "unsigned char logo_png[1] = {0};" + end + digest;
    const std::pair<const char*, const std::string&> texts[] = {
        {"header", header}, {"placement", placement}, {"source", source}, {"assembler", assembler}};
    for (const auto& [what, text] : texts) {
      SCOPED_TRACE(what);
      EXPECT_EQ(text.empty(), text.data() == placement.data() && !placed);
      EXPECT_FALSE(holds(text, "@")) << text;
      std::string why;
      EXPECT_TRUE(conditionalsBalance(text, why)) << why << "\n" << text;
      for (std::size_t at = text.find("#error "); at != std::string::npos;
           at = text.find("#error ", at + 1)) {
        EXPECT_EQ(text.compare(at, 21, "#error \"tolven-embed:"), 0) << text.substr(at, 60);
      }
    }
    EXPECT_EQ(header.rfind("/* Made by tolven-embed from logo.png. Do not edit. */\n", 0), 0u);
    EXPECT_TRUE(holds(header, "#define logo_png_size ((size_t)" + std::to_string(set.size) + ")"));
    EXPECT_TRUE(holds(header, "#define TOLVEN_CPLUSPLUS __cplusplus"));
    EXPECT_EQ(holds(header, "inline constexpr std::string_view logo_png_view{"),
              set.stringForm && !exported);
    EXPECT_TRUE(holds(header, "std::span<const unsigned char> logo_png_span{"));
    EXPECT_EQ(holds(header, "#define TOLVEN_EMBED_logo_png_H_IMPORT __declspec(dllimport)"),
              exported);
    EXPECT_EQ(holds(header, "#if defined(_WIN32) && !defined(LIB_EXPORTS)"), exported);

    EXPECT_EQ(holds(source, "#include \"logo.png.h\"\n"), set.ownHeader);
    EXPECT_EQ(holds(assembler, "#include \"logo.png.h\"\n"), set.ownHeader);
    EXPECT_TRUE(holds(source, "'\xE9' == '\\xE9' && sizeof(\"\xE9\") == 2"));
    EXPECT_TRUE(holds(source, "extern const " + std::string(dataType(embed)) + " logo_png[" +
                                  std::to_string(embed.length()) + "];\n"));
    EXPECT_EQ(holds(source, "cl takes a string literal of at most 65,535 bytes"),
              set.stringForm && set.size >= 65535);
    EXPECT_TRUE(holds(source, "[sizeof \"xxh3-128 0123456789abcdef0123456789abcdef\"];\n"));
    EXPECT_EQ(holds(source, "is a Mach-O segment,section name"), machOSection);
    EXPECT_EQ(holds(assembler, "is a Mach-O segment,section name"), machOSection);

    EXPECT_EQ(holds(placement, "aligned(16)"), set.align != 0);
    EXPECT_EQ(holds(placement, "__declspec(align(16))"), set.align != 0);
    EXPECT_EQ(holds(placement, "_Alignas(16)"), set.align != 0 && set.section.empty() && !exported);
    EXPECT_EQ(holds(placement, "__declspec(allocate(\"" + std::string(set.section) + "\"))"),
              !set.section.empty());
    EXPECT_EQ(holds(placement, "__attribute__((visibility(\"default\")))"), exported);
    EXPECT_EQ(holds(placement, "#if defined(__cplusplus) && !defined(__clang__)\nextern\n"),
              exported);
    EXPECT_TRUE(holds(preamble, placement + "const "));

    EXPECT_TRUE(holds(assembler, "    TOLVEN_EMBED_LABEL \":\\n\"\n"));
    // The snapshot by its bare name, the directive in two pieces, and the size held by the
    // .org between the whole file and the rest past the size.
    const std::string size = std::to_string(set.size);
    EXPECT_EQ(holds(assembler,
                    "    \".inc\" \"bin \\\"logo.png.0123.bin\\\"\\n\"\n"
                    "    \".org \" TOLVEN_EMBED_LABEL \" + " +
                        size + " /* "),
              set.size != 0);
    // gas reads the rest past the size; clang is spared the second read.
    EXPECT_EQ(holds(assembler, "    TOLVEN_EMBED_REST\n"), set.size != 0);
    EXPECT_EQ(holds(assembler,
                    "#if defined(__clang__)\n#define TOLVEN_EMBED_REST\n#else\n"
                    "#define TOLVEN_EMBED_REST \".inc\" \"bin \\\"logo.png.0123.bin\\\", " +
                        size + "\\n\"\n#endif\n"),
              set.size != 0);
    EXPECT_FALSE(holds(assembler, ".incbin"));
    EXPECT_EQ(snapshotFileName(embed),
              std::string(embed.fileStem) + ".0123456789abcdef0123456789abcdef.bin");
    EXPECT_FALSE(holds(assembler, "/build/"));
    EXPECT_EQ(holds(assembler, "    \".hidden \" TOLVEN_EMBED_LABEL \"\\n\"\n"), !exported);
    EXPECT_EQ(holds(assembler, "    \".private_extern \" TOLVEN_EMBED_LABEL \"\\n\"\n"), !exported);
    EXPECT_EQ(holds(assembler, "-export:"), exported);
    EXPECT_EQ(holds(assembler, ".balign " + std::to_string(set.align == 0 ? 16 : set.align)), true);
  }
}

}  // namespace
}  // namespace tolven::embed
