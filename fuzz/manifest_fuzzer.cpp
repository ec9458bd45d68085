// The manifest reader over any bytes: it ends, every error names the manifest and a line of
// it, and every file it gives has a path a bundle can hold. A name written into a manifest
// with XML's escapes reads back as the same file.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "embed/manifest.hpp"
#include "fuzz_check.hpp"

using namespace tolven::embed;

namespace {

// Names joined by '/' after one '/': what bundleEntries() takes.
bool isBundlePath(std::string_view path) {
  if (path.size() < 2 || path.front() != '/') return false;
  for (std::size_t start = 1;;) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

// `name` cleaned of "." parts, ".." parts after a name and doubled or trailing '/'s, as rcc
// opens it.
std::string cleaned(const std::string& name) {
  std::string text = std::filesystem::path(name).lexically_normal().generic_string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

void checkRead(std::string_view text) {
  const std::size_t lines = 1 +
                            static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                            static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
  const Manifest manifest = readManifest("dir/m.qrc", text);
  for (const ManifestError& error : manifest.errors) {
    FUZZ_CHECK(error.line >= 1 && error.line <= lines);
    FUZZ_CHECK(error.text.starts_with("dir/m.qrc:" + std::to_string(error.line) + ": "));
  }
  for (const ManifestEntry& entry : manifest.entries) {
    FUZZ_CHECK(entry.line >= 1 && entry.line <= lines);
    FUZZ_CHECK(isBundlePath(entry.path));
    FUZZ_CHECK(entry.file.find('\0') == std::string::npos);
    // GTK's: an absolute name as it is, any other under the manifest's folder; Qt's the same
    // cleaned of "." and "..". Never empty.
    FUZZ_CHECK(entry.file.starts_with("/") ||
               (entry.file.starts_with("dir/") && entry.file.size() > 4) ||
               (!entry.file.empty() && entry.file == cleaned(entry.file)));
  }
}

// Whether XML can hold `text` as it is: UTF-8 in its shortest form, no control character but
// tab and the line ends, no surrogate, U+FFFE or U+FFFF.
bool isXmlText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') return false;
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF) {
      return false;
    }
    i += length;
  }
  return true;
}

// `name` as a manifest's text holds it.
std::string escaped(std::string_view name) {
  std::string text;
  for (char c : name) {
    if (c == '&') {
      text += "&amp;";
    } else if (c == '<') {
      text += "&lt;";
    } else if (c == '\r') {
      text += "&#13;";
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkRead(bytes);
  // The bytes as one file's name, in each kind of manifest, under an alias every tool takes.
  if (bytes.empty() || !isXmlText(bytes)) return 0;
  for (const char* root : {"RCC><qresource", "gresources><gresource"}) {
    const std::string_view kind(root);
    const std::string group(kind.substr(kind.find('<') + 1));
    const std::string top(kind.substr(0, kind.find('>')));
    const std::string text = "<" + std::string(root) + " prefix=\"/p\"><file alias=\"a\">" +
                             escaped(bytes) + "</file></" + group + "></" + top + ">";
    const Manifest manifest = readManifest("dir/m.qrc", text);
    checkRead(text);
    FUZZ_CHECK(manifest.errors.empty());
    FUZZ_CHECK(manifest.entries.size() == 1);
    FUZZ_CHECK(manifest.entries[0].path == "/p/a");
    const std::string file =
        bytes.front() == '/' ? std::string(bytes) : "dir/" + std::string(bytes);
    FUZZ_CHECK(manifest.entries[0].file == (top == "RCC" ? cleaned(file) : file));
  }
  return 0;
}
