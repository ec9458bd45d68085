#include "embed/run_embed.hpp"

#include <memory>

#include "embed/embed_text.hpp"
#include "embed/names.hpp"
#include "embed/output_steps.hpp"

namespace tolven::embed {
namespace {

// Everything a run writes, staged first and published only once all of it is complete: a
// failure before publishing changes nothing.
struct Outputs {
  std::string source;
  std::string header;
  std::unique_ptr<StagedFile> stagedSource;
  std::unique_ptr<StagedFile> stagedSnapshot;
  std::string sourceText;  // the assembler form's, which is small
  bool sourceChanged = true;
};

// The assembler reads the bytes from a copy made in this run, which the header's size
// describes, never from the input, which may have changed by then. The copy is named by
// its digest: a source from any run reads the copy it was written with.
StepResult stageAssemblerForm(const EmbedOptions& options, EmbedDisk& disk, SourceFile& input,
                              EmbedDescription& embed, const std::optional<std::string>& existing,
                              Outputs& outputs, std::string& snapshotPath) {
  const std::string stagedName = joinPath(options.outputDir, std::string(embed.fileStem) + ".bin");
  if (auto failure = stageOutput(disk, stagedName, outputs.stagedSnapshot)) return failure;
  if (auto failure =
          copyInto(options, options.input, input, *outputs.stagedSnapshot, stagedName, embed)) {
    return failure;
  }
  snapshotPath = joinPath(options.outputDir, snapshotFileName(embed));
  if (auto failure = refuseIfInput(disk, input, {snapshotPath})) return failure;
  outputs.sourceText = assemblerSource(embed, disk.absolutePath(snapshotPath));
  outputs.sourceText += digestLine(embed);
  outputs.sourceChanged = existing != outputs.sourceText;
  if (!outputs.sourceChanged) return std::nullopt;
  if (auto failure = stageOutput(disk, outputs.source, outputs.stagedSource)) return failure;
  return writeText(*outputs.stagedSource, outputs.source, outputs.sourceText);
}

StepResult writeEmbed(const EmbedOptions& options, EmbedDisk& disk, const std::string& name) {
  const std::string stem = options.stem.empty() ? name : options.stem;
  Outputs outputs;
  outputs.source = joinPath(options.outputDir, stem + ".c");
  outputs.header = joinPath(options.outputDir, stem + ".h");
  std::string cause;
  if (!disk.makeFolder(options.outputDir, cause)) return Failure{options.outputDir, cause};
  // Runs of these outputs take turns: whatever the interleaving, they come from one run.
  const std::unique_ptr<NameLock> lock = disk.lock(joinPath(options.outputDir, stem), cause);
  if (!lock) return Failure{joinPath(options.outputDir, stem + ".lock"), cause};
  std::unique_ptr<SourceFile> input;
  if (auto failure = openInput(disk, options.input, input)) return failure;
  if (auto failure = refuseIfInput(disk, *input, {outputs.source, outputs.header})) return failure;
  EmbedDescription embed = describeEmbed(options, options.input, name);
  std::string snapshotPath;
  std::optional<std::string> existing;
  if (options.assembler) {
    // An assembler source is small: it is compared whole, and names the snapshot it reads.
    existing = disk.readSmallFile(outputs.source, 1 << 16);
    if (auto failure =
            stageAssemblerForm(options, disk, *input, embed, existing, outputs, snapshotPath)) {
      return failure;
    }
  } else {
    if (auto failure = stageOutput(disk, outputs.source, outputs.stagedSource)) return failure;
    if (auto failure = convertInto(options, options.input, *input, *outputs.stagedSource,
                                   outputs.source, embed)) {
      return failure;
    }
    // A touched input that converts to the same text leaves the source, and the object
    // compiled from it, as they are.
    outputs.sourceChanged = !holdsAlready(disk, outputs.source, embed);
  }
  const std::string header = headerText(embed);
  std::unique_ptr<StagedFile> stagedHeader;
  const bool headerChanged = disk.readSmallFile(outputs.header, header.size()) != header;
  if (headerChanged) {
    if (auto failure = stageOutput(disk, outputs.header, stagedHeader)) return failure;
    if (auto failure = writeText(*stagedHeader, outputs.header, header)) return failure;
  }
  // All is written: now the renames. The source includes its header, so a pair left by a
  // run killed in between does not compile when the sizes differ; the source goes last.
  if (outputs.stagedSnapshot) {
    if (auto failure = publish(*outputs.stagedSnapshot, snapshotPath)) return failure;
  }
  if (stagedHeader) {
    if (auto failure = publish(*stagedHeader, outputs.header)) return failure;
  }
  if (outputs.sourceChanged) {
    if (auto failure = publish(*outputs.stagedSource, outputs.source)) return failure;
  }
  if (existing) {
    removeOldSnapshot(disk, options.outputDir, *existing, stem, snapshotPath, input.get());
  }
  const std::string& target = options.stamp.empty() ? outputs.source : options.stamp;
  if (auto failure = writeDepfile(disk, options.depfile, target, {options.input})) return failure;
  return touchStamp(disk, options.stamp);
}

}  // namespace

EmbedStatus runEmbed(const EmbedOptions& options, EmbedDisk& disk, std::string& error) {
  const std::string name = variableNameFor(options);
  if (std::string why = whyNameIsRefused(name); !why.empty()) {
    error = "the variable name '" + name + "' " + why + "; give another with --name or --prefix";
    return EmbedStatus::kBadArguments;
  }
  if (auto failure = writeEmbed(options, disk, name)) {
    error = failure->describe();
    return EmbedStatus::kFailed;
  }
  return EmbedStatus::kSuccess;
}

}  // namespace tolven::embed
