#pragma once

// The dependency file (--depfile): a Make rule that GNU Make and Ninja must both read back
// as the very names written, or the build would miss a changed input, rerun forever or run
// what a crafted name says. A name neither escape carries in both is refused instead.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "embed/output_steps.hpp"

namespace tolven::embed {

// Empty when `name` can stand in a dependency file; otherwise why it cannot, as the cause
// of a failure about that name.
std::string whyDepfileRefuses(std::string_view name);

// `name` as the dependency file spells it (whyDepfileRefuses() must have let it pass): a
// backslash before each space, # and :, the backslashes already before a space doubled,
// and $ doubled.
std::string depfileName(std::string_view name);

// The rule `target` depends on every one of `inputs`, then (`forMake`) an empty rule for
// each input, as gcc -MP writes, so that a file removed since is no error to Make; or
// nothing, with `refusal` the first name it cannot hold and why.
std::optional<std::string> depfileText(const std::string& target,
                                       const std::vector<std::string>& inputs, Failure& refusal,
                                       bool forMake = true);

class OutputGate;

// Writes the dependency file `path` (unless empty) through `gate`: the rule above, replaced
// only when its text changes.
StepResult writeDepfile(OutputGate& gate, const std::string& path, const std::string& target,
                        const std::vector<std::string>& inputs, bool forMake = true);

// The failure writeDepfile() would end with for these names, before anything is written.
StepResult checkDepfile(const std::string& path, const std::string& target,
                        const std::vector<std::string>& inputs);

}  // namespace tolven::embed
