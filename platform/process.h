// The process itself, made ready before anything else of the run happens.
#pragma once

namespace folvane {

// Called first thing at start-up, before any file is opened. Each of the
// standard input, output and error that is closed is opened on the null
// device, so that no file of the run lands on it (and no screen text in a
// report). A closed reader of a pipe and a file-size limit become write
// failures instead of signals that end the process.
struct ProcessStart {
  // Standard output was closed (`>&-`; on Windows, no handle): what is
  // written there reaches nobody.
  bool outputClosed = false;
};
ProcessStart prepareProcess() noexcept;

}  // namespace folvane
