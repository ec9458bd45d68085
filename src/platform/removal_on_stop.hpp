#pragma once

// Files that go if the process is stopped by a signal before it renames or removes them
// itself: a run that is interrupted leaves no staged file behind.

#include <string>

namespace tolven {

// Marks `path` for removal on a stop. The slot it gives goes to keepOnStop() once the file
// is renamed into place or removed; there are as many slots as files staged at once.
int removeOnStop(const std::string& path);
void keepOnStop(int slot);

}  // namespace tolven
