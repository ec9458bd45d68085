#include "cli/options.hpp"

namespace tolven {
namespace {

constexpr std::string_view kNameTooLongToDerive =
    "\nERROR: Source file name is too long to derive the output file name!";

// A derived name keeps at most this many characters of the base name. The directory is
// taken whole: cut short, it would name another folder, or none, and the destination would
// land beside some other file than the source.
constexpr std::size_t kMaxBaseLength = 255;

}  // namespace

std::string makeOutputName(std::string_view sourceName) {
  std::string_view drive;
  if (sourceName.size() >= 2 && sourceName[1] == ':') drive = sourceName.substr(0, 2);
  std::string_view rest = sourceName.substr(drive.size());

  std::size_t lastSeparator = rest.find_last_of("/\\");
  std::size_t fileStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
  std::string_view directory = rest.substr(0, fileStart);
  std::string_view file = rest.substr(fileStart);
  std::string_view base = file.substr(0, file.rfind('.')).substr(0, kMaxBaseLength);

  std::string name;
  name.reserve(drive.size() + directory.size() + base.size() + 2);
  name.append(drive).append(directory).append(base).append(".c");
  return name;
}

EarlyEnd applyDefaults(Options& options, Console& console) {
  if (options.variableName.empty()) {
    options.variableName = options.form.stringMode ? kDefaultStringName : kDefaultArrayName;
  }
  if (!options.outputName) {
    if (options.sourceName.size() > kMaxDerivedNameLength) {
      console.write(kNameTooLongToDerive);
      return ExitStatus::kError;
    }
    std::string derived = makeOutputName(options.sourceName);
    if (derived.size() > kMaxDerivedNameLength) {
      console.write(kNameTooLongToDerive);
      return ExitStatus::kError;
    }
    options.outputName = std::move(derived);
  }
  return std::nullopt;
}

}  // namespace tolven
