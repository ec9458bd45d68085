#include "embed/depfile.hpp"

#include "embed/output_gate.hpp"

namespace tolven::embed {
namespace {

const std::string kCannotCarry =
    ", which a dependency file (--depfile) cannot carry to both Make and Ninja; rename the file";

// Read as themselves by both (but in the places whyDepfileRefuses() looks at): what Ninja
// takes as plain text of a name and Make gives no meaning (no wildcard, pattern,
// assignment or recipe), and bytes past ASCII.
bool standsForItself(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80) {
    return true;
  }
  return std::string_view("!()+,-./@]_{}~\\").find(static_cast<char>(c)) != std::string_view::npos;
}

// Those with an escape that both read: "\ ", "\#", "\:" and "$$".
bool hasEscape(char c) { return c == ' ' || c == '#' || c == ':' || c == '$'; }

std::string shown(unsigned char c) {
  if (c == '\n' || c == '\r') return "a line end";
  if (c == '\t') return "a tab";
  if (c < 0x20 || c == 0x7f) return "a control character";
  return std::string("'") + static_cast<char>(c) + "'";
}

}  // namespace

std::string whyDepfileRefuses(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (!standsForItself(c) && !hasEscape(name[i])) return "holds " + shown(c) + kCannotCarry;
    // No spelling of a backslash before these reads the same in both: Ninja keeps the
    // backslashes that Make halves, and takes "\$" as plain text.
    if (c == '\\' && i + 1 < name.size() &&
        (name[i + 1] == '#' || name[i + 1] == ':' || name[i + 1] == '$')) {
      return "holds '\\' before '" + std::string(1, name[i + 1]) + "'" + kCannotCarry;
    }
  }
  if (name.empty()) return "is empty" + kCannotCarry;
  // A last backslash joins the next line in both.
  if (name.back() == '\\') return "ends in '\\'" + kCannotCarry;
  // Make drops the spaces that end a line, escaped or not: the last input's would go.
  if (name.back() == ' ') return "ends in a space" + kCannotCarry;
  // Ninja reads "\:" before the end of a name as the : that ends a rule's targets.
  if (name.back() == ':') return "ends in ':'" + kCannotCarry;
  // Make reads ~ at the start as a home folder: "~" the user's own, "~NAME" NAME's.
  if (name.front() == '~') return "begins with '~'" + kCannotCarry;
  // Make reads LIB(MEMBER) as a member of an archive, and a '(' with no ')' after it as the
  // start of a list of members that a later name ends.
  const std::size_t open = name.rfind('(');
  if (open != std::string_view::npos && name.find(')', open) == std::string_view::npos) {
    return "holds '(' with no ')' after it" + kCannotCarry;
  }
  if (name.back() == ')' && open != std::string_view::npos) {
    return "ends in ')' after a '('" + kCannotCarry;
  }
  return {};
}

std::string depfileName(std::string_view name) {
  std::string text;
  std::size_t backslashes = 0;  // just before this character
  for (char c : name) {
    // Both read 2N+1 backslashes before a space as N and a space within the name.
    if (c == ' ') text.append(backslashes + 1, '\\');
    if (c == '#' || c == ':') text += '\\';
    if (c == '$') text += '$';
    text += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return text;
}

std::optional<std::string> depfileText(const std::string& target,
                                       const std::vector<std::string>& inputs, Failure& refusal,
                                       bool forMake) {
  const auto refused = [&refusal](const std::string& name) {
    std::string why = whyDepfileRefuses(name);
    if (why.empty()) return false;
    refusal = Failure{name, why};
    return true;
  };
  if (refused(target)) return std::nullopt;
  for (const std::string& input : inputs) {
    if (refused(input)) return std::nullopt;
  }
  std::string text = depfileName(target) + ":";
  for (const std::string& input : inputs) text += " \\\n  " + depfileName(input);
  text += "\n";
  // Each input a rule of its own, as gcc -MP writes: a file removed since is no error. Ninja
  // drops these, as they name its inputs again.
  if (!forMake) return text;
  for (const std::string& input : inputs) {
    text += '\n';
    text += depfileName(input);
    text += ":\n";
  }
  return text;
}

StepResult checkDepfile(const std::string& path, const std::string& target,
                        const std::vector<std::string>& inputs) {
  if (path.empty()) return std::nullopt;
  Failure refusal;
  if (!depfileText(target, inputs, refusal)) return refusal;
  return std::nullopt;
}

StepResult writeDepfile(OutputGate& gate, const std::string& path, const std::string& target,
                        const std::vector<std::string>& inputs, bool forMake) {
  if (path.empty()) return std::nullopt;
  Failure refusal;
  const std::optional<std::string> text = depfileText(target, inputs, refusal, forMake);
  if (!text) return refusal;
  return gate.writeSideFile(path, *text, OutputRole::kDepfile, true);
}

}  // namespace tolven::embed
