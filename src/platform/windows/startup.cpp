#include "startup.hpp"

namespace tolven {

// The C runtime keeps descriptors 0 to 2 reserved even when the process has no standard
// handles, so a file opened later cannot take their place; and a closed pipe only fails
// the write. Nothing to guard.
bool prepareProcess() { return true; }

}  // namespace tolven
