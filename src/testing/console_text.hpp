#pragma once

// Console text the tests expect, written out here rather than taken from the code under test.

#include <string>

namespace tolven {

// The scale line above the progress bar.
inline const std::string kScale = "0..10...20...30...40...50...60...70...80...90..100%\n";

}  // namespace tolven
