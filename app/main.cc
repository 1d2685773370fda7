#include "app/program_run.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "runtime/run_control.h"

int main(int argc, char** argv) {
  folvane::prepareProcess();
  folvane::setEnvironment(folvane::hostEnvironment(argc, argv));
  return folvane::runProgram(folvane::runMainLine);
}
