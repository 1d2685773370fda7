// The program's main line: start-up screen, the two file names, the scan,
// the report and the finish.
#pragma once

namespace folvane {

// Returns the exit status of a run that ends normally: 0 after a report, 2
// after the usage message. Failures raise instead.
int runMainLine();

}  // namespace folvane
