#pragma once

// twinlex-cli as a library: the whole program behind its main.
namespace twinlex::cli {

// Parses the arguments, runs what they ask and returns the exit status.
int runCommandLine(int argc, char** argv);

}  // namespace twinlex::cli
