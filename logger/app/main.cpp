// morlik, the contest logger: answers --help and --version, or starts the
// logger (StartLogger in startup.cpp), which ends in the quit sequence or
// through the exit path.
#include "logger/app/options.h"
#include "logger/app/startup.h"

int main(int argc, char** argv) {
  if (const std::optional<OptionAnswer> answer = AnswerLoggerOptions(argc, argv)) return GiveAnswer(*answer);
  StartLogger(argc, argv);
}
