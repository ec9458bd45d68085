#pragma once

namespace tolven {

// Makes the process safe to run before anything else happens: no file the tool opens
// can become its console, and a console reader that leaves early cannot end the run.
// False when that cannot be done.
bool prepareProcess();

}  // namespace tolven
