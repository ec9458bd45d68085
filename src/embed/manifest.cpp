#include "embed/manifest.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>

namespace tolven::embed {
namespace {

enum class Kind { kNone, kQt, kGtk };

// What an open element is to the manifest: only these three hold anything.
enum class Role { kRoot, kGroup, kFile, kOther };

struct Attribute {
  std::string name;
  std::string value;
};

struct Open {
  std::string name;
  Role role = Role::kOther;
  std::size_t line = 0;
  std::vector<Attribute> attributes;
  std::string text;  // a <file>'s content, entities and CDATA decoded
};

// Deeper than a manifest goes, more attributes than a tag of one holds: what only a hostile
// file holds.
constexpr std::size_t kDeepest = 32;
constexpr std::size_t kMostAttributes = 16;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameCharacter(char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

void appendUtf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

enum class Reference { kCharacter, kNone, kRefused };

// The character `reference` ("amp", "#38", "#x26") stands for, appended to `out`; kNone when
// it is no reference, kRefused when it stands for a character XML does not allow.
Reference appendReference(std::string_view reference, std::string& out) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [name, character] : kNamed) {
    if (reference == name) {
      out += character;
      return Reference::kCharacter;
    }
  }
  if (reference.size() < 2 || reference.front() != '#') return Reference::kNone;
  reference.remove_prefix(1);
  int base = 10;
  if (reference.front() == 'x') {
    base = 16;
    reference.remove_prefix(1);
  }
  std::uint32_t code = 0;
  const auto [end, error] =
      std::from_chars(reference.data(), reference.data() + reference.size(), code, base);
  if (reference.empty() || error != std::errc() || end != reference.data() + reference.size()) {
    return Reference::kNone;
  }
  // XML's characters: no NUL or other C0 control but tab and line ends, no surrogate.
  const bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                       (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
                       (code >= 0x10000 && code <= 0x10FFFF);
  if (!allowed) return Reference::kRefused;
  appendUtf8(code, out);
  return Reference::kCharacter;
}

std::string quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted += '"';
  return quoted;
}

class Reader {
 public:
  Reader(std::string_view name, std::string_view text, std::string_view compressed, Manifest& out)
      : name_(name), text_(text), compressed_(compressed), out_(out) {
#ifdef _WIN32
    const std::size_t last = name_.find_last_of("/\\:");
#else
    const std::size_t last = name_.find_last_of('/');
#endif
    if (last != std::string_view::npos) folder_ = name_.substr(0, last + 1);
  }

  void read() {
    if (text_.size() > kLargestManifest) {
      error(1, "is larger than 16 MiB, more than any manifest holds");
      return;
    }
    if (const std::optional<std::string> refused = firstRefusedCharacter()) return stop(*refused);
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    if (text_.substr(pos_).starts_with("<?xml") && pos_ + 5 < text_.size() &&
        (isSpace(text_[pos_ + 5]) || text_[pos_ + 5] == '?')) {
      const std::size_t end = text_.find("?>", pos_);
      if (end == std::string_view::npos) return stop("the <?xml prolog is not closed");
      moveTo(end + 2);
    }
    while (pos_ < text_.size() && !stopped_) {
      if (text_[pos_] != '<') {
        characters();
      } else if (at("<!--")) {
        const std::size_t end = text_.find("-->", pos_ + 4);
        if (end == std::string_view::npos) return stop("a comment that is not closed");
        // rcc ends a comment at any "--", so one inside or a '-' before the end is not XML.
        const std::string_view content = text_.substr(pos_ + 4, end - pos_ - 4);
        if (const std::size_t hyphens = content.find("--");
            hyphens != std::string_view::npos || content.ends_with('-')) {
          moveTo(pos_ + 4 + std::min(hyphens, content.size() - 1));
          return stop("a comment holding \"--\", which XML does not allow");
        }
        moveTo(end + 3);
      } else if (at("<![CDATA[")) {
        cdata();
      } else if (at("<!DOCTYPE")) {
        doctype();
      } else if (at("<?")) {
        return stop("a processing instruction, which only the <?xml prolog at the start may be");
      } else if (at("</")) {
        endTag();
      } else {
        startTag();
      }
    }
    if (stopped_) return;
    if (!open_.empty()) {
      error(line_, "the manifest ends inside <" + open_.back().name + "> of line " +
                       std::to_string(open_.back().line));
    } else if (kind_ == Kind::kNone) {
      error(line_, "holds no <RCC> or <gresources> element");
    }
  }

  // rcc makes one tree of a manifest's paths, where a file is no folder: of a file and one
  // inside its path, it keeps one. GTK keeps both, and Qt finds both when they are in two
  // manifests. Each is told once, with the nearest file it is inside.
  void checkFolders() {
    if (kind_ != Kind::kQt) return;
    std::vector<const ManifestEntry*> sorted;
    for (const ManifestEntry& entry : out_.entries) sorted.push_back(&entry);
    // With '/' before every other byte, the paths inside a file's come right after it.
    const auto slashFirst = [](char a, char b) {
      const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
      return rank(a) < rank(b);
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto* a, const auto* b) {
      return std::lexicographical_compare(a->path.begin(), a->path.end(), b->path.begin(),
                                          b->path.end(), slashFirst);
    });
    const auto isInside = [](std::string_view path, std::string_view folder) {
      return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
    };
    std::vector<const ManifestEntry*> folders;  // each inside the one before it
    for (const ManifestEntry* entry : sorted) {
      while (!folders.empty() && !isInside(entry->path, folders.back()->path)) folders.pop_back();
      if (!folders.empty()) {
        const ManifestEntry& folder = *folders.back();
        error(entry->line, "the path " + quoted(entry->path) + " is inside " + quoted(folder.path) +
                               ", the file of line " + std::to_string(folder.line) +
                               ", and rcc keeps one of the two");
      }
      folders.push_back(entry);
    }
  }

 private:
  // What XML (and so rcc) refuses in the whole text, before any of it is read: bytes that
  // are not UTF-8 (a Latin-1 name, an overlong '/'), C0 controls but tab and the line ends,
  // and the two characters U+FFFE and U+FFFF. The reading moves to the first, whose cause is
  // given; nothing when there is none.
  std::optional<std::string> firstRefusedCharacter() {
    for (std::size_t i = 0; i < text_.size();) {
      const auto byte = static_cast<unsigned char>(text_[i]);
      if (byte < 0x80) {
        if (byte < 0x20 && !isSpace(text_[i])) {
          moveTo(i);
          if (byte == 0) return "a NUL byte, which no manifest holds";
          static constexpr char kHex[] = "0123456789ABCDEF";
          return std::string("a control character (byte 0x") + kHex[byte >> 4] + kHex[byte & 15] +
                 "), which XML does not allow";
        }
        ++i;
        continue;
      }
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      std::uint32_t code = byte & (0x7F >> length);
      bool good = byte >= 0xC2 && byte <= 0xF4 && i + length <= text_.size();
      for (std::size_t k = 1; good && k < length; ++k) {
        const auto next = static_cast<unsigned char>(text_[i + k]);
        good = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
      }
      // The shortest form only, no surrogate, nothing past U+10FFFF.
      good = good &&
             code >= (length == 2   ? 0x80u
                      : length == 3 ? 0x800u
                                    : 0x10000u) &&
             !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
      if (!good) {
        moveTo(i);
        static constexpr char kHex[] = "0123456789ABCDEF";
        return std::string("a byte 0x") + kHex[byte >> 4] + kHex[byte & 15] +
               " that is not UTF-8, which XML does not allow";
      }
      if (code == 0xFFFE || code == 0xFFFF) {
        moveTo(i);
        return std::string("the character U+") + (code == 0xFFFE ? "FFFE" : "FFFF") +
               ", which XML does not allow";
      }
      i += length;
    }
    return std::nullopt;
  }

  bool at(std::string_view what) const { return text_.substr(pos_).starts_with(what); }

  // Moves the reading to `end`, counting the line ends passed (CR LF, LF or a lone CR).
  void moveTo(std::size_t end) {
    for (; pos_ < end; ++pos_) {
      const char c = text_[pos_];
      if (c == '\n' || (c == '\r' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '\n'))) {
        ++line_;
      }
    }
  }

  void error(std::size_t line, const std::string& cause) {
    out_.errors.push_back({line, std::string(name_) + ":" + std::to_string(line) + ": " + cause});
  }

  // A malformed piece: nothing after it can be read with certainty.
  void stop(const std::string& cause) {
    error(line_, cause);
    stopped_ = true;
  }

  // Decodes the reference whose '&' is at `at`, in a text or value that ends at `end`, into
  // `out`: the place of its ';', or with the reading stopped when it is none.
  std::size_t reference(std::size_t at, std::size_t end, std::string& out) {
    const std::size_t semicolon = text_.find(';', at);
    Reference found = Reference::kNone;
    if (semicolon < end && semicolon - at <= 12) {
      found = appendReference(text_.substr(at + 1, semicolon - at - 1), out);
    }
    if (found == Reference::kCharacter) return semicolon;
    moveTo(at);
    if (found == Reference::kRefused) {
      stop(std::string(text_.substr(at, semicolon + 1 - at)) +
           " stands for a character XML does not allow");
    } else {
      stop("a '&' that starts no reference (&lt; &gt; &amp; &quot; &apos; &#N;)");
    }
    return end;
  }

  // The text up to the next '<', with its references; XML's line ends become '\n'.
  void characters() {
    std::size_t end = text_.find('<', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string decoded;
    for (std::size_t i = pos_; i < end; ++i) {
      const char c = text_[i];
      if (c == '&') {
        i = reference(i, end, decoded);
        if (stopped_) return;
      } else if (c == '\r') {
        decoded += '\n';
        if (i + 1 < end && text_[i + 1] == '\n') ++i;
      } else if (c == '\0') {
        moveTo(i);
        return stop("a NUL byte, which no manifest holds");
      } else {
        decoded += c;
      }
    }
    if (!open_.empty() && open_.back().role == Role::kFile) {
      open_.back().text += decoded;
    } else if (open_.empty() || open_.back().role != Role::kOther) {
      // Reported at the line of its first character, not of the line end before it.
      std::size_t first = pos_;
      while (first < end && isSpace(text_[first])) ++first;
      if (first < end) {
        moveTo(first);
        error(line_, "text outside a <file> element");
      }
    }
    moveTo(end);
  }

  void cdata() {
    const std::size_t start = pos_ + 9;
    const std::size_t end = text_.find("]]>", start);
    if (end == std::string_view::npos) return stop("a CDATA section that is not closed");
    const std::size_t line = line_;
    const std::string_view content = text_.substr(start, end - start);
    moveTo(end + 3);
    if (open_.empty() || open_.back().role != Role::kFile) {
      error(line, "a CDATA section outside a <file> element");
      return;
    }
    for (std::size_t i = 0; i < content.size(); ++i) {
      if (content[i] == '\r') {
        open_.back().text += '\n';
        if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
      } else {
        open_.back().text += content[i];
      }
    }
  }

  void doctype() {
    if (kind_ != Kind::kNone || !open_.empty() || doctype_) {
      return stop("a <!DOCTYPE after the root element or a second one");
    }
    doctype_ = true;
    std::size_t i = pos_ + 9;
    const std::size_t spaces = i;
    while (i < text_.size() && isSpace(text_[i])) ++i;
    const std::size_t start = i;
    while (i < text_.size() && isNameCharacter(text_[i])) ++i;
    const std::string_view root = text_.substr(start, i - start);
    while (i < text_.size() && isSpace(text_[i])) ++i;
    if (i == spaces || root.empty() || i >= text_.size() || text_[i] != '>') {
      return stop("a <!DOCTYPE that holds more than the root's name");
    }
    if (root != "RCC") {
      return stop("<!DOCTYPE " + std::string(root) + ">: a manifest's is <!DOCTYPE RCC>");
    }
    moveTo(i + 1);
  }

  // A name at `i`, moving `i` past it; empty when none starts there.
  std::string_view nameAt(std::size_t& i) const {
    const std::size_t start = i;
    if (i < text_.size() && isNameStart(text_[i])) {
      while (i < text_.size() && isNameCharacter(text_[i])) ++i;
    }
    return text_.substr(start, i - start);
  }

  void endTag() {
    std::size_t i = pos_ + 2;
    const std::string_view name = nameAt(i);
    while (i < text_.size() && isSpace(text_[i])) ++i;
    if (name.empty() || i >= text_.size() || text_[i] != '>') return stop("a malformed end tag");
    if (open_.empty() || open_.back().name != name) {
      const bool outer = std::any_of(open_.begin(), open_.end(),
                                     [&](const Open& element) { return element.name == name; });
      if (outer) {
        return stop("</" + std::string(name) + "> before the end of <" + open_.back().name +
                    "> of line " + std::to_string(open_.back().line));
      }
      return stop("</" + std::string(name) + "> closes no open <" + std::string(name) + ">");
    }
    moveTo(i + 1);
    close();
  }

  void startTag() {
    std::size_t i = pos_ + 1;
    const std::size_t line = line_;
    Open element;
    element.name = nameAt(i);
    element.line = line;
    if (element.name.empty()) return stop("a '<' that starts no tag");
    bool selfClosing = false;
    for (;;) {
      const std::size_t spaces = i;
      while (i < text_.size() && isSpace(text_[i])) ++i;
      if (i >= text_.size()) return stop("<" + element.name + " is not closed");
      if (text_[i] == '>') break;
      if (text_.substr(i).starts_with("/>")) {
        selfClosing = true;
        ++i;
        break;
      }
      if (element.attributes.size() >= kMostAttributes) {
        return stop("more attributes in <" + element.name + "> than any manifest's");
      }
      Attribute attribute;
      attribute.name = nameAt(i);
      if (attribute.name.empty() || i == spaces) {
        return stop("a malformed attribute in <" + element.name + ">");
      }
      while (i < text_.size() && isSpace(text_[i])) ++i;
      if (i >= text_.size() || text_[i] != '=') {
        return stop("the attribute " + attribute.name + " has no value");
      }
      ++i;
      while (i < text_.size() && isSpace(text_[i])) ++i;
      if (i >= text_.size() || (text_[i] != '"' && text_[i] != '\'')) {
        return stop("the value of " + attribute.name + " is not quoted");
      }
      const char quote = text_[i++];
      const std::size_t end = text_.find(quote, i);
      if (end == std::string_view::npos)
        return stop("the value of " + attribute.name + " never ends");
      for (std::size_t k = i; k < end; ++k) {
        const char c = text_[k];
        if (c == '<' || c == '\0') {
          moveTo(k);
          return stop("the value of " + attribute.name + " holds a '<' or a NUL");
        }
        if (c == '&') {
          k = reference(k, end, attribute.value);
          if (stopped_) return;
        } else if (isSpace(c)) {
          // XML reads each line end and tab of a value as one space.
          attribute.value += ' ';
          if (c == '\r' && k + 1 < end && text_[k + 1] == '\n') ++k;
        } else {
          attribute.value += c;
        }
      }
      i = end + 1;
      for (const Attribute& other : element.attributes) {
        if (other.name == attribute.name) return stop("the attribute " + other.name + " twice");
      }
      element.attributes.push_back(std::move(attribute));
    }
    moveTo(i + 1);
    if (open_.size() >= kDeepest) return stop("elements nested deeper than any manifest's");
    element.role = roleOf(element);
    open_.push_back(std::move(element));
    if (selfClosing) close();
  }

  // Where `element` may stand, and which attributes it may have; every other is reported.
  Role roleOf(const Open& element) {
    const std::string& name = element.name;
    Role role = Role::kOther;
    std::vector<std::string_view> allowed;
    if (open_.empty()) {
      if (kind_ != Kind::kNone) {
        stop("a second root element <" + name + ">");
        return Role::kOther;
      }
      if (name == "RCC") {
        kind_ = Kind::kQt;
        allowed = {"version"};
      } else if (name == "gresources") {
        if (doctype_) error(element.line, "<!DOCTYPE RCC> before <gresources>");
        kind_ = Kind::kGtk;
      } else {
        stop("the root element <" + name + "> is neither <RCC> nor <gresources>");
        return Role::kOther;
      }
      role = Role::kRoot;
    } else {
      const Role parent = open_.back().role;
      const std::string_view group = kind_ == Kind::kQt ? "qresource" : "gresource";
      if (parent == Role::kRoot && name == group) {
        role = Role::kGroup;
        allowed = {"prefix"};
      } else if (parent == Role::kGroup && name == "file") {
        role = Role::kFile;
        if (kind_ == Kind::kQt) {
          allowed = {"alias", "compress", "threshold", "compress-algo"};
        } else {
          allowed = {"alias", "compressed", "preprocess"};
        }
      } else if (parent != Role::kOther) {
        error(element.line, "<" + name + "> is no element of <" + open_.back().name + ">");
        return Role::kOther;
      } else {
        return Role::kOther;  // inside an element already reported
      }
    }
    for (const Attribute& attribute : element.attributes) {
      if (std::find(allowed.begin(), allowed.end(), attribute.name) != allowed.end()) continue;
      // rcc reads an empty language as none: the file every language finds.
      const bool qtFile = kind_ == Kind::kQt && (role == Role::kGroup || role == Role::kFile);
      if (attribute.name == "lang" && attribute.value.empty() && qtFile) continue;
      if (attribute.name == "lang") {
        error(element.line,
              "lang=" + quoted(attribute.value) +
                  ": files for one language are not supported; a bundle holds one file a path");
      } else {
        error(element.line, "<" + name + "> takes no attribute " + attribute.name);
      }
    }
    return role;
  }

  static const std::string* attribute(const Open& element, std::string_view name) {
    for (const Attribute& attribute : element.attributes) {
      if (attribute.name == name) return &attribute.value;
    }
    return nullptr;
  }

  void close() {
    Open element = std::move(open_.back());
    open_.pop_back();
    if (element.role != Role::kFile) return;
    const Open& group = open_.back();
    const std::string* prefix = attribute(group, "prefix");
    addEntry(element, prefix ? *prefix : std::string());
  }

  // The settings of a Qt <file>: compress-algo and threshold as the list's; without an
  // algorithm, compress="0" is none and a higher level gzip (rcc's zlib), -1 the bundle's.
  bool qtSettings(const Open& file, std::string& settings) {
    bool good = true;
    if (const std::string* algorithm = attribute(file, "compress-algo")) {
      if (*algorithm == "zstd" || *algorithm == "best") {
        settings = "compress=zstd";
      } else if (*algorithm == "zlib") {
        settings = "compress=gzip";
      } else if (*algorithm == "none") {
        settings = "compress=none";
      } else {
        error(file.line, "compress-algo=" + quoted(*algorithm) + ": not zstd, zlib, best or none");
        good = false;
      }
    }
    int number = 0;
    if (const std::string* level = attribute(file, "compress")) {
      const auto [end, failed] =
          std::from_chars(level->data(), level->data() + level->size(), number);
      if (level->empty() || failed != std::errc() || end != level->data() + level->size() ||
          number < -1 || number > 22) {
        error(file.line, "compress=" + quoted(*level) + ": not a level from -1 to 22");
        good = false;
      } else if (settings.empty() && number != -1) {
        settings = number == 0 ? "compress=none" : "compress=gzip";
      }
    }
    if (const std::string* threshold = attribute(file, "threshold")) {
      const auto [end, failed] =
          std::from_chars(threshold->data(), threshold->data() + threshold->size(), number);
      if (threshold->empty() || failed != std::errc() ||
          end != threshold->data() + threshold->size() || number < 0 || number > 100) {
        error(file.line, "threshold=" + quoted(*threshold) + ": not a percentage from 0 to 100");
        good = false;
      } else if (number == 100) {
        // rcc keeps compressed bytes that save at least the threshold: all of them, never.
        settings = "compress=none";
      } else {
        if (!settings.empty()) settings += ',';
        settings += "min-saving=" + std::to_string(number);
      }
    }
    return good;
  }

  bool gtkSettings(const Open& file, std::string& settings) {
    bool good = true;
    if (const std::string* compressed = attribute(file, "compressed")) {
      if (*compressed == "true") {
        settings = "compress=" + std::string(compressed_);
      } else if (*compressed != "false") {
        error(file.line, "compressed=" + quoted(*compressed) + ": not true or false");
        good = false;
      }
    }
    if (const std::string* preprocess = attribute(file, "preprocess")) {
      for (std::size_t start = 0; start <= preprocess->size();) {
        std::size_t end = std::min(preprocess->find(',', start), preprocess->size());
        const std::string step = preprocess->substr(start, end - start);
        start = end + 1;
        if (step == "xml-stripblanks" || step == "json-stripblanks") {
          error(file.line, "preprocess=" + quoted(step) + " needs tolven_bundle(), which runs " +
                               (step == "xml-stripblanks" ? "xmllint" : "json-glib-format") +
                               " first");
        } else if (step == "to-pixdata") {
          error(file.line, "preprocess=\"to-pixdata\" is not supported; convert the image first");
        } else {
          error(file.line, "preprocess=" + quoted(step) + ": no such step");
        }
        good = false;
      }
    }
    return good;
  }

  // The path `name` in the group `prefix` gives, as each tool finds it. Empty, with the error
  // reported, when there is none.
  std::string pathOf(const Open& file, std::string_view prefix, std::string_view name) {
    return kind_ == Kind::kQt ? qtPathOf(file, prefix, name) : gtkPathOf(file, prefix, name);
  }

  // rcc cleans the name on its own (as QDir::cleanPath does), drops the "../" it then starts
  // with, and puts it under the prefix; empty parts fall away. A "." or ".." it leaves is
  // kept as a name, which Qt, cleaning the path it is asked for, never finds.
  std::string qtPathOf(const Open& file, std::string_view prefix, std::string_view name) {
    const bool absolute = name.starts_with('/');
    std::vector<std::string_view> cleaned;
    for (std::string_view part : partsOf(name)) {
      if (part == ".") continue;
      if (part == ".." && !cleaned.empty() && cleaned.back() != "..") {
        cleaned.pop_back();
      } else {
        cleaned.push_back(part);
      }
    }
    if (cleaned.empty()) cleaned.push_back(".");
    std::size_t climbs = 0;
    while (!absolute && cleaned.size() - climbs > 1 && cleaned[climbs] == "..") ++climbs;
    std::vector<std::string_view> parts = partsOf(prefix);
    parts.insert(parts.end(), cleaned.begin() + static_cast<std::ptrdiff_t>(climbs), cleaned.end());
    std::string path;
    bool dots = false;
    for (std::string_view part : parts) {
      path.append("/").append(part);
      dots = dots || part == "." || part == "..";
    }
    if (dots) {
      error(file.line, "the path " + quoted(path) +
                           " keeps a '.' or '..' part once rcc cleans it, and no Qt path finds it");
      return "";
    }
    return path;
  }

  // GTK's path, built as g_build_path does: the '/'s between prefix and name become one, and
  // those inside either (a doubled one, a trailing one) stay, as "." and ".." stay names;
  // a bundle path can hold none of them.
  std::string gtkPathOf(const Open& file, std::string_view prefix, std::string_view name) {
    const auto withoutLeading = [](std::string_view text) {
      return text.substr(std::min(text.find_first_not_of('/'), text.size()));
    };
    std::string_view group = withoutLeading(prefix);
    std::string path = "/";
    if (name.empty()) {
      path.append(group);
    } else {
      group = group.substr(0, group.find_last_not_of('/') + 1);
      path.append(group);
      // A name of '/'s only is kept whole after the prefix.
      const std::string_view rest = withoutLeading(name);
      if (!group.empty() && !rest.empty()) path += '/';
      path.append(rest.empty() ? name : rest);
    }
    if (path == "/") {
      error(file.line, "the path \"/\" names the root folder, not a file");
      return "";
    }
    for (std::size_t start = 1; start <= path.size();) {
      const std::size_t end = std::min(path.find('/', start), path.size());
      const std::string_view part = std::string_view(path).substr(start, end - start);
      start = end + 1;
      if (part.empty()) {
        error(file.line, "the path " + quoted(path) +
                             " has a doubled or trailing '/', which GTK keeps; a bundle path is "
                             "names joined by '/'");
        return "";
      }
      if (part == "." || part == "..") {
        error(file.line, "the path " + quoted(path) +
                             " has a '.' or '..' part, which GTK keeps as a name; give an alias");
        return "";
      }
    }
    return path;
  }

  // `name` with its "." parts and each ".." with the part before it taken away, as rcc opens
  // a file: the folder a linked folder's ".." reaches is not the one it reads.
  static std::string cleanedFileName(std::string_view name) {
#ifdef _WIN32
    constexpr std::string_view kSeparators = "/\\";
#else
    constexpr std::string_view kSeparators = "/";
#endif
    const bool absolute = !name.empty() && kSeparators.find(name.front()) != std::string::npos;
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; start <= name.size();) {
      const std::size_t end = std::min(name.find_first_of(kSeparators, start), name.size());
      const std::string_view part = name.substr(start, end - start);
      start = end + 1;
      if (part.empty() || part == ".") continue;
      if (part == ".." && !parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (part != ".." || !absolute) {
        parts.push_back(part);
      }
    }
    std::string cleaned = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) cleaned += '/';
      cleaned.append(parts[i]);
    }
    return cleaned.empty() ? "." : cleaned;
  }

  // The parts of `path` between its '/'s, empty ones left out.
  static std::vector<std::string_view> partsOf(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; start <= path.size();) {
      const std::size_t end = std::min(path.find('/', start), path.size());
      if (end > start) parts.push_back(path.substr(start, end - start));
      start = end + 1;
    }
    return parts;
  }

  void addEntry(const Open& file, const std::string& prefix) {
    if (file.text.empty()) {
      error(file.line, "a <file> that names no file");
      return;
    }
    if (file.text.find('\0') != std::string::npos) {
      error(file.line, "a file name with a NUL character, which no file name can hold");
      return;
    }
    std::string settings;
    const bool good = kind_ == Kind::kQt ? qtSettings(file, settings) : gtkSettings(file, settings);
    const std::string* alias = attribute(file, "alias");
    if (alias && alias->empty()) {
      // rcc makes it the prefix's folder and glib the prefix itself: no file's path.
      error(file.line, "alias=\"\" names no path; name one or drop the alias");
      return;
    }
    const std::string& name = alias ? *alias : file.text;
    std::string path = pathOf(file, prefix, name);
    if (!good || path.empty()) return;
    const bool absolute = file.text.front() == '/'
#ifdef _WIN32
                          || file.text.front() == '\\' ||
                          (file.text.size() > 1 && file.text[1] == ':')
#endif
        ;
    std::string source = absolute ? file.text : std::string(folder_) + file.text;
    if (kind_ == Kind::kQt) source = cleanedFileName(source);
    out_.entries.push_back({std::move(path), std::move(source), std::move(settings), file.line});
  }

  std::string_view name_;
  std::string_view folder_;
  std::string_view text_;
  std::string_view compressed_;
  Manifest& out_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  bool stopped_ = false;
  bool doctype_ = false;
  Kind kind_ = Kind::kNone;
  std::vector<Open> open_;
};

}  // namespace

Manifest readManifest(std::string_view name, std::string_view text, std::string_view compressed) {
  Manifest manifest;
  Reader reader(name, text, compressed, manifest);
  reader.read();
  reader.checkFolders();
  // A <file>'s own errors are found when it closes, after those of what it holds.
  std::stable_sort(manifest.errors.begin(), manifest.errors.end(),
                   [](const ManifestError& a, const ManifestError& b) { return a.line < b.line; });
  return manifest;
}

}  // namespace tolven::embed
