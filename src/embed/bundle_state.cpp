/*
 * Writes a bundle's record as text, reads it back, and makes the digests that say whether the
 * record still applies. stateText() ends a record with the digest of all before it, and
 * readState() checks that digest before it parses a line. Both sides must agree on the order of
 * the fields, as a line holds values without names. Fields remembers the first failure, so
 * readState() reads a whole line and then asks once whether it was good. runKey() and fileKey()
 * join their parts into one text and keep only its digest.
 */
#include "embed/bundle_state.hpp"

#include <algorithm>
#include <charconv>

#include "embed/compress.hpp"
#include "embed/digest.hpp"
#include "embed/embed_text.hpp"
#include "embed/output_steps.hpp"

namespace tolven::embed {
namespace {

// Raised whenever the record's lines or what they mean change: a record of another format is
// none.
constexpr std::string_view kFirstLine = "tolven-embed bundle state 1\n";

std::string digestOf(std::string_view text) { return hexDigestOf(text); }

// `value` in decimal, then `end`: written in place, as a record has ten numbers a file.
void addNumber(std::string& text, std::uint64_t value, char end) {
  // The largest 64-bit number has 20 digits, so to_chars cannot run out of room, and the one byte
  // held back from it is for `end`.
  char digits[24];
  char* last = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
  *last++ = end;
  text.append(digits, last);
}

// The length in front keeps neighbouring fields apart: "ab" then "c" gives 2:ab1:c, while "a" then
// "bc" gives 1:a2:bc.
void addField(std::string& text, std::string_view field) {
  addNumber(text, field.size(), ':');
  text += field;
}

// Fields::stamp() reads these five numbers in this same order. The times are signed and go out as
// their unsigned 64-bit values, which the cast there turns back, so a negative time needs no sign.
void addStamp(std::string& line, const FileStamp& stamp) {
  for (const std::uint64_t value :
       {stamp.size, static_cast<std::uint64_t>(stamp.modified),
        static_cast<std::uint64_t>(stamp.changed), stamp.identity.volume, stamp.identity.index}) {
    addNumber(line, value, '\t');
  }
}

// Reads the fields of a line, split at tabs, one at a time; fails for good at the first
// that is wrong.
class Fields {
 public:
  explicit Fields(std::string_view line) : rest_(line) {}

  // A field counts only when a tab ends it, which is why every line of a record has a tab before
  // its newline. After a failure each call returns an empty field.
  std::string_view next() {
    if (!ok_) return {};
    const std::size_t tab = rest_.find('\t');
    if (tab == std::string_view::npos) {
      ok_ = false;
      return {};
    }
    const std::string_view field = rest_.substr(0, tab);
    rest_.remove_prefix(tab + 1);
    return field;
  }
  std::uint64_t number() {
    const std::string_view field = next();
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Each number has one spelling: "0" is read, but "07", "+7", "7x", an empty field and a value
    // over 64 bits all fail.
    if (field.empty() || error != std::errc() || end != field.data() + field.size() ||
        (field.size() > 1 && field[0] == '0')) {
      ok_ = false;
    }
    return value;
  }
  std::string hexDigest() {
    const std::string_view field = next();
    const auto isHexDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    // A digest of the wrong shape is still returned; the failure shows only in ended(), so callers
    // must ask it before they use the result.
    if (field.size() != 32 || !std::all_of(field.begin(), field.end(), isHexDigit)) ok_ = false;
    return std::string(field);
  }
  FileStamp stamp() {
    FileStamp stamp;
    stamp.size = number();
    stamp.modified = static_cast<std::int64_t>(number());
    stamp.changed = static_cast<std::int64_t>(number());
    stamp.identity.volume = number();
    stamp.identity.index = number();
    // Whether a stamp is known is not written: a modified time of 0 stands for an unknown one.
    stamp.identity.known = stamp.modified != 0;
    return stamp;
  }
  // True only when every read so far succeeded and no field is left over.
  bool ended() const { return ok_ && rest_.empty(); }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace

std::string runKey(const BundleRequest& request) {
  // Starting with the record's first line gives every key a new value when the format changes.
  std::string text(kFirstLine);
  const DataForm& data = request.data;
  const FormOptions& form = data.form;
  addField(text, request.bundle);
  addField(text, request.output.folder);
  // Six flags of one character each need no length in front. A new option that alters the data
  // source's text must be added to this key, or files converted without it would be kept.
  for (const bool flag :
       {form.stringMode, form.hexAll, form.keepCR, form.keepLF, form.keepCtrlZ, data.assembler}) {
    text += flag ? '1' : '0';
  }
  addField(text, std::to_string(form.tabStop));
  addField(text, std::to_string(data.align));
  addField(text, data.sharedMacro);
  // The text this build writes around and for every byte value: a build whose conversion
  // or templates write anything else has another key.
  std::string every;
  // The second round puts byte 0 after byte 255 and gives each value a second set of neighbours.
  for (int round = 0; round < 2; ++round) {
    for (int value = 0; value < 256; ++value) every += static_cast<char>(value);
  }
  // Sequences that a conversion may treat as a whole: a CR LF pair, U+202E and U+2066 in UTF-8, a
  // trigraph and the end of a comment. The backslash keeps this literal from holding a trigraph
  // itself.
  every += "\r\n\t\x1a\xe2\x80\xae\xe2\x81\xa6?\?=*/";
  MemorySource bytes(every);
  const std::string file = "probe";
  const InputSpan input{file, bytes, std::nullopt};
  EmbedDescription embed = describeBundleData(data, file, "tolven_probe", "probe.0");
  StringDestination written;
  if (!data.assembler && !convertInto(form, input, written, file, embed)) {
    addField(text, written.text);
  }
  return digestOf(text);
}

// The index belongs here because the generated names hold it: a file that moves to another place
// needs a new data source. The encoding and saving are arguments because the entry's own are
// optional.
std::string fileKey(std::size_t index, const BundleEntry& entry, Encoding encoding,
                    std::uint32_t minSaving) {
  std::string text = std::to_string(index);
  addField(text, entry.file);
  addField(text, entry.path);
  addField(text, encodingName(encoding));
  addField(text, std::to_string(minSaving));
  return digestOf(text);
}

std::string stateText(const BundleState& state) {
  // A line of a file takes some 200 bytes.
  constexpr std::size_t kLineRoom = 256;
  std::string text;
  text.reserve(kFirstLine.size() + (state.files.size() + 2) * kLineRoom);
  text += kFirstLine;
  text += "key\t" + state.key + "\t\n";
  for (const KeptFile& file : state.files) {
    text += file.key;
    text += '\t';
    addStamp(text, file.input);
    addStamp(text, file.source);
    const StoredFile& stored = file.stored;
    addNumber(text, stored.size, '\t');
    addNumber(text, stored.uncompressedSize, '\t');
    text += stored.digest;
    text += '\t';
    // The enum's number is what is stored, so renumbering Encoding changes what old records mean.
    addNumber(text, static_cast<std::uint64_t>(stored.encoding), '\t');
    text += file.cached ? "1\t\n" : "0\t\n";
  }
  // The digest is worked out before the append, so it covers everything up to the last file's
  // newline and not this line.
  text += "end\t" + digestOf(text) + "\t\n";
  return text;
}

std::optional<BundleState> readState(std::string_view text) {
  if (text.substr(0, kFirstLine.size()) != kFirstLine) return std::nullopt;
  // The last line holds the digest of all before it: a cut or edited record is none.
  constexpr std::size_t kEndLength = 4 + 32 + 2;
  // This length check also keeps the first line inside `body`, so the substr calls below stay in
  // range.
  if (text.size() < kFirstLine.size() + kEndLength || text.back() != '\n') return std::nullopt;
  const std::string_view body = text.substr(0, text.size() - kEndLength);
  if (text.substr(body.size()) != "end\t" + digestOf(body) + "\t\n") return std::nullopt;
  BundleState state;
  std::string_view rest = body.substr(kFirstLine.size());
  state.files.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')));
  bool first = true;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    Fields fields(rest.substr(0, end));
    rest.remove_prefix(end + 1);
    if (first) {
      first = false;
      if (fields.next() != "key") return std::nullopt;
      state.key = fields.hexDigest();
      if (!fields.ended()) return std::nullopt;
      continue;
    }
    KeptFile file;
    file.key = fields.hexDigest();
    file.input = fields.stamp();
    file.source = fields.stamp();
    file.stored.size = fields.number();
    file.stored.uncompressedSize = fields.number();
    file.stored.digest = fields.hexDigest();
    const std::uint64_t encoding = fields.number();
    const std::uint64_t cached = fields.number();
    // The range checks come before the cast, so no number but 0, 1 or 2 becomes an Encoding.
    if (!fields.ended() || encoding > 2 || cached > 1) return std::nullopt;
    file.stored.encoding = static_cast<Encoding>(encoding);
    file.cached = cached == 1;
    state.files.push_back(std::move(file));
  }
  // A record with a right digest but no key line is refused too.
  if (first) return std::nullopt;
  return state;
}

}  // namespace tolven::embed
