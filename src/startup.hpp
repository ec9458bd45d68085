#pragma once

namespace tolven {

// Makes the process safe to run before anything else happens: no file the tool opens
// can become its console, and neither a console reader that leaves early nor a limit on
// the size of files can end the run: their writes fail instead.
// False when that cannot be done.
bool prepareProcess();

}  // namespace tolven
