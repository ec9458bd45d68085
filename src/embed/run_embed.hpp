#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "embed/embed_disk.hpp"
#include "embed/embed_options.hpp"
#include "embed/generated_text.hpp"

namespace tolven::embed {

// Converts the input into OUTPUT_DIR/NAME.c and writes OUTPUT_DIR/NAME.h, whose size is the
// number of bytes converted, read from one open file. NAME.h is replaced only when its text
// changes. On failure `error` holds one line (without a line feed) naming the file and the
// cause, and no output has changed.
EmbedStatus runEmbed(const EmbedOptions& options, EmbedDisk& disk, std::string& error);

// The variable's name: --name, or the input's file name made a C name, after --prefix.
std::string variableNameFor(const EmbedOptions& options);

// The steps that single embeds and bundles share.
struct Failure {
  std::string file;  // empty: the destination being written
  std::string cause;
  std::string describe() const;
};

// `file` in `folder`, with the platform's separator.
std::string joinPath(const std::string& folder, const std::string& file);

// What the generated files say of `input` converted as `options` ask, as `name`.
EmbedDescription describe(const EmbedOptions& options, std::string_view input,
                          std::string_view name);

// Writes the generated source for the opened `source` (named `input`, read as `options`
// ask: range and form) into `destination`, closing it, and sets embed.size to the bytes
// converted.
std::optional<Failure> convertData(const EmbedOptions& options, const std::string& input,
                                   SourceFile& source, EmbedDescription& embed,
                                   DestinationFile& destination);

// Replaces `path` with `text` unless it holds that text already.
std::optional<Failure> replaceIfChanged(EmbedDisk& disk, const std::string& path,
                                        std::string_view text);

}  // namespace tolven::embed
