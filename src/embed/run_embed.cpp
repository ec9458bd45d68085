#include "embed/run_embed.hpp"

#include <memory>
#include <string_view>

#include "embed/depfile.hpp"
#include "embed/embed_text.hpp"
#include "embed/names.hpp"
#include "embed/output_gate.hpp"
#include "embed/output_steps.hpp"
#include "embed/owned_files.hpp"

namespace tolven::embed {
namespace {

// STEM.EXTENSION, with no dot in EXTENSION: no other stem's name has this shape.
bool isOwnSnapshotName(std::string_view snapshot, std::string_view stem) {
  if (snapshot.size() <= stem.size() + 1 || snapshot.substr(0, stem.size()) != stem ||
      snapshot[stem.size()] != '.') {
    return false;
  }
  return snapshot.find('.', stem.size() + 1) == std::string_view::npos;
}

StepResult writeEmbed(const EmbedRequest& request, EmbedDisk& disk, const std::string& name) {
  const OutputRules& output = request.output;
  const std::string stem = request.stem.empty() ? name : request.stem;
  const std::string source = joinPath(output.folder, stem + ".c");
  const std::string header = joinPath(output.folder, stem + ".h");
  const std::string& target = output.stamp.empty() ? source : output.stamp;
  // A name the dependency file cannot hold fails the run before anything is written.
  if (auto failure = checkDepfile(output.depfile, target, {request.input})) return failure;
  // Runs take turns by stem, so a fixed snapshot is the stem's own name: one of another stem
  // would be replaced by that stem's runs, with bytes the first source's size check may let
  // through.
  if (!request.snapshot.empty() && !isOwnSnapshotName(request.snapshot, stem)) {
    return Failure{joinPath(output.folder, request.snapshot),
                   "is not named after the stem '" + stem + "' (" + stem +
                       ".EXTENSION), as a snapshot of a fixed name is: another stem's run could "
                       "replace it; give one such as '" +
                       stem + ".bin'"};
  }
  std::string cause;
  if (!disk.makeFolder(output.folder, cause)) return Failure{output.folder, cause};
  OutputGate gate(disk);
  std::unique_ptr<SourceFile> file;
  if (auto failure = openInput(disk, request.input, file)) return failure;
  gate.addRead(request.input, file->identity(), "the input");
  // Every file the run writes is checked before any is written.
  for (const std::string& path : {source, header}) {
    if (auto refused = gate.declare(path, OutputRole::kGenerated)) return refused;
  }
  if (auto refused = gate.declare(output.stamp, OutputRole::kStamp)) return refused;
  if (auto refused = gate.declare(output.depfile, OutputRole::kDepfile)) return refused;
  // Runs of these outputs take turns: whatever the interleaving, they come from one run.
  std::unique_ptr<NameLock> lock;
  if (auto failure =
          gate.lock(joinPath(output.folder, stem), {output.stamp, output.depfile}, lock)) {
    return failure;
  }
  EmbedDescription embed = describeEmbed(request.data, request.input, name, stem, request.section);
  const InputSpan input{request.input, *file, request.range};
  std::string snapshotName, assemblerSource;
  std::unique_ptr<StagedFile> converted;
  if (request.data.assembler) {
    if (auto failure =
            stageSnapshot(gate, output.folder, input, embed, snapshotName, request.snapshot)) {
      return failure;
    }
    assemblerSource = assemblerText(snapshotName, embed);
  } else {
    if (auto failure = gate.stage(source, converted)) return failure;
    if (auto failure = convertInto(request.data.form, input, *converted, source, embed)) {
      return failure;
    }
    // A touched input that converts to the same text leaves the source, and the object
    // compiled from it, as they are.
    if (holdsAlready(disk, source, embed)) converted.reset();
  }
  // The source goes last: it includes its header, so a pair left by a run killed in between
  // does not compile when the sizes differ.
  if (auto failure = gate.stageIfChanged(header, headerText(embed))) return failure;
  if (request.data.assembler) {
    if (auto failure = gate.stageIfChanged(source, assemblerSource)) return failure;
  } else if (converted) {
    if (auto failure = gate.queue(source, std::move(converted))) return failure;
  }
  if (auto failure = gate.publishAll()) return failure;
  // The snapshots of other runs, and any left when the name went back to a C form.
  for (const std::string& file : disk.namesIn(output.folder)) {
    if (file != snapshotName && isSnapshotOf(file, stem)) {
      gate.removeOwned(joinPath(output.folder, file));
    }
  }
  if (auto failure =
          writeDepfile(gate, output.depfile, target, {request.input}, !output.depfileForNinja)) {
    return failure;
  }
  return gate.writeSideFile(output.stamp, "", OutputRole::kStamp, false);
}

}  // namespace

StepResult runEmbed(const EmbedRequest& request, EmbedDisk& disk) {
  const std::string name = variableNameFor(request.input, request.name, request.prefix);
  if (std::string why = whyNameIsRefused(name); !why.empty()) {
    return argumentFailure("the variable name '" + name + "' " + why +
                           "; give another with --name or --prefix");
  }
  return writeEmbed(request, disk, name);
}

}  // namespace tolven::embed
