#include "embed/generated_text.hpp"

#include "embed/variable_name.hpp"

namespace tolven::embed {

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
  const std::string type = embed.stringForm ? "char" : "unsigned char";
  std::string text = "/* Made by tolven-embed from " + commentLabel(embed.input) +
                     ". Do not edit. */\n"
                     "#ifndef TOLVEN_EMBED_" +
                     name +
                     "_H\n"
                     "#define TOLVEN_EMBED_" +
                     name +
                     "_H\n"
                     "\n"
                     "#ifdef __cplusplus\n"
                     "#include <cstddef>\n"
                     "extern \"C\" const " +
                     type + " " + name +
                     "[];\n"
                     "constexpr std::size_t " +
                     name + "_size = " + size + ";\n";
  if (embed.stringForm) {
    text +=
        "#if __cplusplus >= 201703L\n"
        "#include <string_view>\n"
        "inline constexpr std::string_view " +
        name + "_view{" + name + ", " + name +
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
        "inline constexpr std::span<const unsigned char> " +
        name + "_span{" + name + ", " + name +
        "_size};\n"
        "#endif\n"
        "#endif\n";
  }
  text +=
      "#else\n"
      "#include <stddef.h>\n"
      "extern const " +
      type + " " + name +
      "[];\n"
      "#define " +
      name + "_size ((size_t)" + size +
      ")\n"
      "#endif\n"
      "\n"
      "#endif\n";
  return text;
}

std::string sourcePreamble(const EmbedDescription& embed) {
  return "/* Made by tolven-embed from " + commentLabel(embed.input) +
         ". Do not edit. */\n"
         "#if defined(__clang__)\n"
         "#pragma clang diagnostic ignored \"-Winvalid-source-encoding\"\n"
         "#pragma clang diagnostic ignored \"-Woverlength-strings\"\n"
         "#elif defined(__GNUC__)\n"
         "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n"
         "#endif\n"
         "extern const " +
         std::string(embed.stringForm ? "char " : "unsigned char ") + std::string(embed.name) +
         "[];\n"
         "const ";
}

}  // namespace tolven::embed
