#include <cstdio>
#include <optional>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "app/before_run.h"
#include "app/program_run.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "runtime/run_control.h"

int main(int argc, char** argv) {
  const folvane::ProcessStart start = folvane::prepareProcess();
  folvane::setEnvironment(folvane::hostEnvironment(argc, argv));
  // --help, --version and a bad drive variable are answered before the
  // console is touched.
  if (const std::optional<folvane::EarlyAnswer> answer = folvane::answerBeforeRun()) {
#ifdef _WIN32
    // The same bytes as on every host: no C runtime text mode adds a CR.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::fwrite(answer->output.data(), 1, answer->output.size(), stdout);
    std::fwrite(answer->errors.data(), 1, answer->errors.size(), stderr);
    // A text for standard output that nobody gets, as one that cannot be
    // written, is a failure.
    const bool lost = start.outputClosed && !answer->output.empty();
    return std::fflush(stdout) == 0 && !lost ? answer->status : 1;
  }
  return folvane::runProgram(folvane::runMainLine);
}
