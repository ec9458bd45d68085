// tolven-embed's command lines made from the input, split at zero bytes: parsed, and when
// they ask for a run, run on the in-memory disk, whose every file holds its own name's
// bytes. A run either succeeds with a header whose size is the bytes taken, or fails with
// one message, and refused names never reach a file. A bundle that succeeds finds each of its
// files through the index it wrote, as the C lookup does, with that file's bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/c_text.hpp"
#include "embed/bundle_entries.hpp"
#include "embed/digest.hpp"
#include "embed/embed_options.hpp"
#include "embed/names.hpp"
#include "embed/output_steps.hpp"
#include "embed/run_bundle.hpp"
#include "embed/run_embed.hpp"
#include "fuzz_check.hpp"
#include "fuzz_words.hpp"
#include "testing/fake_embed_disk.hpp"
#include "testing/output_decoder.hpp"
#include "tolven/bundle.hpp"

using namespace tolven::embed;

namespace {

std::uint64_t expectedSize(const EmbedRequest& request) {
  if (request.range) return request.range->end - request.range->start + 1;
  return request.input.size();
}

void checkSingleEmbed(const EmbedRequest& request, FakeEmbedDisk& disk, EmbedStatus status) {
  const std::string name = variableNameFor(request.input, request.name, request.prefix);
  if (!whyNameIsRefused(name).empty()) {
    FUZZ_CHECK(status == EmbedStatus::kBadArguments);
    FUZZ_CHECK(disk.staged.empty());
    return;
  }
  if (status != EmbedStatus::kSuccess) {
    FUZZ_CHECK(disk.committed.empty());
    return;
  }
  const std::string& outputDir = request.output.folder;
  const std::string folder = outputDir.back() == '/' ? outputDir : outputDir + "/";
  // --stem names the files; the variable keeps its own name.
  const std::string stem = request.stem.empty() ? name : request.stem;
  auto header = disk.files.find(folder + stem + ".h");
  FUZZ_CHECK(header != disk.files.end());
  FUZZ_CHECK(disk.files.count(folder + stem + ".c") == 1);
  const std::string size = name + "_size = " + std::to_string(expectedSize(request)) + ";";
  FUZZ_CHECK(header->second.find(size) != std::string::npos);
  // A snapshot of a fixed name holds the bytes taken, and the source names it alone.
  if (!request.snapshot.empty() && expectedSize(request) > 0) {
    auto snapshot = disk.files.find(folder + request.snapshot);
    FUZZ_CHECK(snapshot != disk.files.end());
    FUZZ_CHECK(snapshot->second.size() == expectedSize(request));
    const std::string& source = disk.files.find(folder + stem + ".c")->second;
    FUZZ_CHECK(source.find("bin \\\"" + tolven::asmText(request.snapshot) + "\\\"") !=
               std::string::npos);
  }
}

// One row of the index's resources:
// {PATH, SYMBOL, SIZE, "DIGEST", UNCOMPRESSED_SIZE, ENCODING, tolven_decompress},
struct IndexRow {
  std::string path;
  std::string symbol;
  std::uint64_t size = 0;
  std::string digest;
  std::uint64_t uncompressedSize = 0;
  int encoding = 0;
};

// The rows of NAME_resources and the numbers of the slot table, read back from the index.
void readIndex(const std::string& index, std::vector<IndexRow>& rows,
               std::vector<std::uint32_t>& slots) {
  std::size_t at = index.find("_resources[");
  FUZZ_CHECK(at != std::string::npos);
  at = index.find('\n', at) + 1;
  for (;;) {
    const std::size_t end = index.find('\n', at);
    FUZZ_CHECK(end != std::string::npos);
    const std::string_view line = std::string_view(index).substr(at, end - at);
    at = end + 1;
    if (line.starts_with("    {TOLVEN_NULL")) break;
    FUZZ_CHECK(line.starts_with("    {") && line.ends_with("},"));
    // The six fields after the path hold no ", "; the path's literal may. Each field
    // begins after one of the last six ", " and ends at the next (the last at "},").
    std::size_t starts[6];
    std::size_t from = line.size() - 2;
    for (int i = 5; i >= 0; --i) {
      const std::size_t comma = line.rfind(", ", from - 1);
      FUZZ_CHECK(comma != std::string_view::npos && comma > 5);
      starts[i] = comma + 2;
      from = comma;
    }
    const auto field = [&](int i) {
      const std::size_t end = i == 5 ? line.size() - 2 : starts[i + 1] - 2;
      return std::string(line.substr(starts[i], end - starts[i]));
    };
    const std::optional<std::string> path = tolven::decodeQuoted(line.substr(5, from - 5));
    FUZZ_CHECK(path.has_value());
    FUZZ_CHECK(field(5) == "tolven_decompress");
    const std::string digest = field(2);
    FUZZ_CHECK(digest.size() == 34 && digest.front() == '"' && digest.back() == '"');
    rows.push_back({*path, field(0), std::stoull(field(1)), digest.substr(1, 32),
                    std::stoull(field(3)), std::stoi(field(4))});
  }
  // The table is named after the header's key: NAME_slots_KEY[.
  at = index.find("_slots_", at);
  FUZZ_CHECK(at != std::string::npos);
  at = index.find("{\n", at) + 2;
  const std::size_t end = index.find("};", at);
  FUZZ_CHECK(end != std::string::npos);
  for (std::size_t number = at; number < end;) {
    number = index.find_first_of("0123456789", number);
    if (number >= end) break;
    const std::size_t after = index.find(',', number);
    slots.push_back(static_cast<std::uint32_t>(std::stoul(index.substr(number, after - number))));
    number = after + 1;
  }
}

// A path as cmrc reads it: no '/' doubled, none at either end.
std::string looseReading(std::string_view path) {
  std::string read;
  for (const char c : path) {
    if (c != '/' || (!read.empty() && read.back() != '/')) read += c;
  }
  while (!read.empty() && read.back() == '/') read.pop_back();
  return read;
}

// The find() of a tolven::bundle over the table: every path found as itself, and each near
// miss (a byte changed at each place, each prefix, a byte more) not found, or found as the
// path it reads as.
void checkNearMisses(const std::vector<IndexRow>& rows,
                     const ::tolven::bundle_detail::perfect_table& table) {
  std::vector<tolven_resource> resources(rows.size() + 1, tolven_resource{});
  std::vector<std::string_view> paths;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    resources[i].path = rows[i].path.c_str();
    paths.push_back(rows[i].path);
  }
  paths.emplace_back();
  const ::tolven::bundle bundle(resources.data(), paths.data(), rows.size(), table);
  const auto foundAs = [&](const std::string& miss) {
    const ::tolven::resource found = bundle.find(miss);
    FUZZ_CHECK(!found || looseReading(found.path()) == looseReading(miss));
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& path = rows[i].path;
    const ::tolven::resource found = bundle.find(path);
    FUZZ_CHECK(found && found.path() == path);
    if (i >= 16) continue;
    for (std::size_t at = 0; at < path.size() && at < 64; ++at) {
      std::string changed = path;
      changed[at] = static_cast<char>(changed[at] ^ 0x41);
      foundAs(changed);
      foundAs(path.substr(0, at));
    }
    foundAs(path + "x");
    // Spellings cmrc reads as the path: '/'s added or dropped in front, added at the end,
    // a '/' doubled at each of its first 64 places; found as a path read the same (the
    // bundle may hold "a" and "/a"), whenever the path is one such a reading gives. Each
    // with a byte more before the '/'s at the end is not found, or found as it reads.
    const std::string read = looseReading(path);
    const bool reachable = !read.empty() && (path == read || path == "/" + read);
    std::vector<std::string> spellings;
    for (const char* front : {"", "/", "//"}) {
      for (const char* back : {"", "/", "//"}) spellings.push_back(front + read + back);
    }
    for (std::size_t at = 0; at < read.size() && at < 64; ++at) {
      if (read[at] == '/') spellings.push_back(read.substr(0, at) + "/" + read.substr(at));
    }
    for (const std::string& spelling : spellings) {
      const ::tolven::resource loose = bundle.find(spelling);
      FUZZ_CHECK(!reachable || loose);
      FUZZ_CHECK(!loose || looseReading(loose.path()) == read);
      std::string more = spelling;
      more.insert(more.find_last_not_of('/') + 1, "x");
      foundAs(more);
    }
  }
}

void checkBundle(const BundleRequest& request, FakeEmbedDisk& disk, EmbedStatus status) {
  if (status != EmbedStatus::kSuccess) return;
  // The fake disk holds no list: a run with --files-from did not get here.
  FUZZ_CHECK(request.filesFrom.empty());
  std::vector<BundleEntry> files;
  for (const std::string& input : request.inputs) files.push_back({input, ""});
  std::string error;
  const std::vector<BundleEntry> entries =
      bundleEntries(files, request.base, request.prefix, error);
  FUZZ_CHECK(error.empty());
  auto index = disk.files.find(joinPath(request.output.folder, request.bundle + ".c"));
  FUZZ_CHECK(index != disk.files.end());
  std::vector<IndexRow> rows;
  std::vector<std::uint32_t> slots;
  readIndex(index->second, rows, slots);
  FUZZ_CHECK(rows.size() == entries.size());
  // The table's seed and sizes, as the header hands them to tolven::bundle:
  // "{tolven_bundle_NAME_slots_KEY, SEEDu, BUCKETSu, SHIFTu, WINDOWSu}".
  auto header = disk.files.find(joinPath(request.output.folder, request.bundle + ".h"));
  FUZZ_CHECK(header != disk.files.end());
  const std::string& text = header->second;
  // The last: the paths listed before it may hold the same text.
  std::size_t at = text.rfind("{tolven_bundle_" + request.bundle + "_slots_");
  FUZZ_CHECK(at != std::string::npos);
  std::uint32_t sizes[4];
  for (std::uint32_t& size : sizes) {
    at = text.find(", ", at) + 2;
    size = static_cast<std::uint32_t>(std::stoul(text.substr(at)));
  }
  const ::tolven::bundle_detail::perfect_table table{slots.data(), sizes[0], sizes[1], sizes[2],
                                                     sizes[3]};
  FUZZ_CHECK(table.buckets != 0 && (table.buckets & (table.buckets - 1)) == 0);
  FUZZ_CHECK(table.shift >= 1 && table.shift <= 31);
  FUZZ_CHECK(slots.size() == table.buckets + (std::size_t{2} << (32 - table.shift)));
  checkNearMisses(rows, table);
  for (const BundleEntry& entry : entries) {
    // The lookup: the hash, its one slot, one comparison.
    const std::uint32_t found =
        table.entryOf(::tolven::bundle_detail::hashOf(entry.path, table.seed, table.windows));
    FUZZ_CHECK(found != 0 && found <= rows.size() && rows[found - 1].path == entry.path);
    const IndexRow& row = rows[found - 1];
    // Every file of the fake disk holds its own name's bytes.
    const std::string& bytes = entry.file;
    FUZZ_CHECK(row.uncompressedSize == bytes.size());
    Digest digest;
    digest.add(bytes.data(), bytes.size());
    FUZZ_CHECK(row.digest == digest.hex());
    FUZZ_CHECK(row.encoding >= 0 && row.encoding <= 2);
    // Compressed data is the encoding's, which the consumer tests decode.
    if (row.encoding != 0) continue;
    FUZZ_CHECK(row.size == bytes.size());
    // One source a file, in path order; beyond --data-sources N, the one of N that defines it.
    const bool shared = request.dataSources != 0 && entries.size() > request.dataSources;
    // The string form's rows name the data through a cast to unsigned char.
    std::string_view symbol = row.symbol;
    if (symbol.starts_with("TOLVEN_BYTES(") && symbol.ends_with(")")) {
      symbol = symbol.substr(13, symbol.size() - 14);
    }
    auto data =
        disk.files.find(joinPath(request.output.folder, dataFileName(request.bundle, found - 1)));
    if (shared) {
      data = disk.files.end();
      for (std::size_t k = 0; k < request.dataSources; ++k) {
        const auto source =
            disk.files.find(joinPath(request.output.folder, dataFileName(request.bundle, k)));
        FUZZ_CHECK(source != disk.files.end());
        if (source->second.find(std::string(symbol) + "[]=\n") != std::string::npos) {
          FUZZ_CHECK(data == disk.files.end());
          data = source;
        }
      }
    }
    FUZZ_CHECK(data != disk.files.end());
    // The assembler's bytes are in a snapshot that .incbin reads; the others are in the text.
    if (request.data.assembler) continue;
    const tolven::DecodedEmbed decoded =
        tolven::decodeEmbed(data->second, "", std::string(symbol), request.data.form.stringMode);
    FUZZ_CHECK(decoded.data == bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = wordsOf(data, size);
  const std::vector<std::string_view> arguments(words.begin(), words.end());

  const ParsedArguments parsed = parseEmbedArguments(arguments);
  if (!parsed.error.empty() || parsed.action != EmbedAction::kRun) return 0;
  const EmbedRequest* embed = std::get_if<EmbedRequest>(&parsed.request);
  const BundleRequest* bundle = std::get_if<BundleRequest>(&parsed.request);
  FUZZ_CHECK(!(embed ? embed->output : bundle->output).folder.empty());
  FUZZ_CHECK(bundle == nullptr || !bundle->bundle.empty());

  FakeEmbedDisk disk;
  if (embed) disk.files[embed->input] = embed->input;
  if (bundle) {
    for (const std::string& input : bundle->inputs) disk.files[input] = input;
  }
  const StepResult result = embed ? runEmbed(*embed, disk) : runBundle(*bundle, disk);
  const EmbedStatus status = statusOf(result);
  FUZZ_CHECK(!result || !result->describe().empty());
  if (embed) checkSingleEmbed(*embed, disk, status);
  if (bundle) checkBundle(*bundle, disk, status);
  return 0;
}
