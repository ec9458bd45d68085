#include "embed/generated_text.hpp"

#include <algorithm>

#include "embed/variable_name.hpp"

namespace tolven::embed {
namespace {

std::string typeOf(const EmbedDescription& embed) {
  return embed.stringForm ? "char" : "unsigned char";
}

std::string note(const EmbedDescription& embed) {
  return "/* Made by tolven-embed from " + commentLabel(embed.input) + ". Do not edit. */\n";
}

}  // namespace

std::string placementText(const EmbedDescription& embed) {
  const bool exported = !embed.sharedMacro.empty();
  if (embed.align == 0 && embed.section.empty() && !exported) return "";
  const std::string align = std::to_string(embed.align);
  const std::string section(embed.section);
  std::string attributes;
  auto add = [&attributes](const std::string& attribute) {
    attributes += (attributes.empty() ? "" : ", ") + attribute;
  };
  if (embed.align != 0) add("aligned(" + align + ")");
  if (!section.empty()) add("section(\"" + section + "\")");
  std::string text = "#if defined(__GNUC__) || defined(__TINYC__)\n";
  if (!attributes.empty()) text += "__attribute__((" + attributes + "))\n";
  if (exported) {
    text +=
        "#ifdef _WIN32\n__declspec(dllexport)\n#else\n"
        "__attribute__((visibility(\"default\")))\n#endif\n";
  }
  text += "#elif defined(_MSC_VER)\n";
  if (!section.empty()) text += "#pragma section(\"" + section + "\", read)\n";
  if (embed.align != 0) text += "__declspec(align(" + align + "))\n";
  if (!section.empty()) text += "__declspec(allocate(\"" + section + "\"))\n";
  if (exported) text += "__declspec(dllexport)\n";
  if (section.empty() && !exported) {
    text +=
        "#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L\n"
        "_Alignas(" +
        align + ")\n";
  }
  text +=
      "#else\n"
      "#error \"tolven-embed: this compiler has no known way to align, place or export the "
      "data; embed it without ALIGN, SECTION or a shared library\"\n"
      "#endif\n";
  return text;
}

std::string octalQuoted(std::string_view text, std::string_view escaped) {
  std::string quoted = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E && escaped.find(c) == std::string_view::npos) {
      quoted += c;
    } else {
      quoted += '\\';
      quoted += static_cast<char>('0' + (byte >> 6));
      quoted += static_cast<char>('0' + ((byte >> 3) & 7));
      quoted += static_cast<char>('0' + (byte & 7));
    }
  }
  return quoted + "\"";
}

std::string commentLabel(std::string_view path) {
  std::string label;
  for (char c : fileNameOf(path)) {
    const bool printable = c >= 0x20 && c <= 0x7E;
    const char previous = label.empty() ? '\0' : label.back();
    if (printable && ((previous == '*' && c == '/') || (previous == '/' && c == '*'))) label += ' ';
    label += printable ? c : '?';
  }
  return label;
}

std::string headerText(const EmbedDescription& embed) {
  const std::string name(embed.name);
  const std::string size = std::to_string(embed.size);
  const std::string length = std::to_string(embed.length());
  const std::string type = typeOf(embed);
  const std::string guard = "TOLVEN_EMBED_" + name + "_H";
  // Data in a DLL is imported by its users; the address of imported data is no constant.
  std::string import, constant = "constexpr";
  std::string text = note(embed) + "#ifndef " + guard + "\n#define " + guard + "\n\n";
  if (!embed.sharedMacro.empty()) {
    import = guard + "_IMPORT ";
    constant = guard + "_CONSTEXPR";
    text += "#if defined(_WIN32) && !defined(" + std::string(embed.sharedMacro) +
            ")\n"
            "#define " +
            guard +
            "_IMPORT __declspec(dllimport)\n"
            "#define " +
            guard +
            "_CONSTEXPR const\n"
            "#else\n"
            "#define " +
            guard +
            "_IMPORT\n"
            "#define " +
            guard +
            "_CONSTEXPR constexpr\n"
            "#endif\n\n";
  }
  text +=
      "#ifdef __cplusplus\n"
      "#include <cstddef>\n"
      "extern \"C\" " +
      import + "const " + type + " " + name + "[" + length +
      "];\n"
      "constexpr std::size_t " +
      name + "_size = " + size + ";\n";
  if (embed.stringForm) {
    text +=
        "#if __cplusplus >= 201703L\n"
        "#include <string_view>\n"
        "inline " +
        constant + " std::string_view " + name + "_view{" + name + ", " + name +
        "_size};\n"
        "#endif\n"
        "#if __cplusplus >= 202002L && defined(__has_include)\n"
        "#if __has_include(<span>)\n"
        "#include <span>\n"
        "inline const std::span<const unsigned char> " +
        name +
        "_span{\n"
        "    reinterpret_cast<const unsigned char*>(" +
        name + "), " + name +
        "_size};\n"
        "#endif\n"
        "#endif\n";
  } else {
    text +=
        "#if __cplusplus >= 202002L && defined(__has_include)\n"
        "#if __has_include(<span>)\n"
        "#include <span>\n"
        "inline " +
        constant + " std::span<const unsigned char> " + name + "_span{" + name + ", " + name +
        "_size};\n"
        "#endif\n"
        "#endif\n";
  }
  text +=
      "#else\n"
      "#include <stddef.h>\n"
      "extern " +
      import + "const " + type + " " + name + "[" + length +
      "];\n"
      "#define " +
      name + "_size ((size_t)" + size +
      ")\n"
      "#endif\n"
      "\n"
      "#endif\n";
  return text;
}

std::string sourcePreamble(const EmbedDescription& embed) {
  const std::string name(embed.name);
  return note(embed) +
         "#if defined(__clang__)\n"
         "#pragma clang diagnostic ignored \"-Winvalid-source-encoding\"\n"
         "#pragma clang diagnostic ignored \"-Woverlength-strings\"\n"
         "#pragma clang diagnostic ignored \"-Wconversion\"\n"
         "#pragma clang diagnostic ignored \"-Wsign-conversion\"\n"
         "#elif defined(__GNUC__)\n"
         "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n"
         "#pragma GCC diagnostic ignored \"-Wconversion\"\n"
         "#pragma GCC diagnostic ignored \"-Wsign-conversion\"\n"
         "#pragma GCC diagnostic ignored \"-Wredundant-decls\"\n"
         "#if __GNUC__ >= 12\n"
         "#pragma GCC diagnostic ignored \"-Wbidi-chars\"\n"
         "#endif\n"
         "#if __GNUC__ >= 13\n"
         "#pragma GCC diagnostic ignored \"-Winvalid-utf8\"\n"
         "#endif\n"
         "#endif\n"
         "/* Bytes from 0x80 up stand for themselves below: a compiler told to read or write\n"
         "   another character set (-finput-charset, -fexec-charset) would change them. */\n"
         "extern char tolven_embed_needs_the_default_character_sets[\n"
         "    'A' == 0x41 && '\xE9' == '\\xE9' && sizeof(\"\xE9\") == 2 ? 1 : -1];\n"
         "extern const " +
         typeOf(embed) + " " + name + "[];\n" + placementText(embed) + "const ";
}

namespace {

// `text` as a string of the assembler: printable ASCII but '"' and '\' as itself.
std::string assemblerString(std::string_view text) { return octalQuoted(text, "\"\\"); }

// `line` as one line of a C string literal for __asm__: its '\' and '"' escaped, '?' too.
std::string asmLine(std::string_view line) {
  std::string text = "    \"";
  for (char c : line) {
    if (c == '\\' || c == '"' || c == '?') text += '\\';
    text += c;
  }
  return text + "\\n\"\n";
}

}  // namespace

std::string assemblerSource(const EmbedDescription& embed, std::string_view snapshot) {
  const std::string name(embed.name);
  const std::string size = std::to_string(embed.size);
  const std::string align = std::to_string(std::max<std::uint32_t>(embed.align, 16));
  const std::string file = assemblerString(snapshot);
  // The count caps the bytes at the header's size whatever the snapshot holds later.
  std::string data = asmLine(".balign " + align) + "    TOLVEN_EMBED_LABEL \":\\n\"\n";
  if (embed.size > 0) data += asmLine(".incbin " + file + ", 0, " + size);
  if (embed.stringForm || embed.size == 0) data += asmLine(".byte 0");
  const std::string elfSection =
      embed.section.empty() ? ".rodata." + name : std::string(embed.section);
  const std::string coffSection = embed.section.empty() ? ".rdata" : std::string(embed.section);
  const std::string machoSection =
      embed.section.empty() ? "__TEXT,__const" : std::string(embed.section);
  std::string text =
      note(embed) +
      "#if !defined(__GNUC__) || defined(__TINYC__)\n"
      "#error \"tolven-embed: the assembler form needs gcc or clang; embed with the array or "
      "STRING form\"\n"
      "#endif\n"
      "#define TOLVEN_EMBED_TEXT_(x) #x\n"
      "#define TOLVEN_EMBED_TEXT(x) TOLVEN_EMBED_TEXT_(x)\n"
      "#define TOLVEN_EMBED_LABEL TOLVEN_EMBED_TEXT(__USER_LABEL_PREFIX__) \"" +
      name +
      "\"\n"
      "#if defined(__ELF__)\n"
      "__asm__(\n" +
      asmLine(".pushsection " + elfSection + ",\"a\"") +
      "    \".globl \" TOLVEN_EMBED_LABEL \"\\n\"\n" + data +
      "    \".type \" TOLVEN_EMBED_LABEL \", %object\\n\"\n"
      "    \".size \" TOLVEN_EMBED_LABEL \", . - \" TOLVEN_EMBED_LABEL \"\\n\"\n" +
      asmLine(".popsection") +
      ");\n"
      "#elif defined(_WIN32)\n"
      "/* COFF: the section is left for .text, which the compiler expects after this file's\n"
      "   only statement. */\n"
      "__asm__(\n" +
      asmLine(".section " + coffSection + ",\"dr\"") +
      "    \".globl \" TOLVEN_EMBED_LABEL \"\\n\"\n" + data;
  if (!embed.sharedMacro.empty()) {
    text += asmLine(".section .drectve") +
            "    \".ascii \\\" -export:\\\\\\\"\" TOLVEN_EMBED_LABEL \"\\\\\\\",data\\\"\\n\"\n";
  }
  text += asmLine(".text") +
          ");\n"
          "#elif defined(__APPLE__)\n"
          "__asm__(\n" +
          asmLine(".pushsection " + machoSection) + "    \".globl \" TOLVEN_EMBED_LABEL \"\\n\"\n" +
          data + asmLine(".popsection") +
          ");\n"
          "#else\n"
          "#error \"tolven-embed: the assembler form knows ELF, COFF and Mach-O only; embed with "
          "the array or STRING form\"\n"
          "#endif\n"
          "extern const " +
          typeOf(embed) + " " + name + "[" + std::to_string(embed.length()) + "];\n";
  return text;
}

std::string sourceEnd(const EmbedDescription& embed) {
  return "\nextern const " + typeOf(embed) + " " + std::string(embed.name) + "[" +
         std::to_string(embed.length()) + "];\n";
}

}  // namespace tolven::embed
