// twinlex-cli: the comparison without a window, for scripts and big lists.
#include "cli/cli.h"

int main(int argc, char** argv) { return twinlex::cli::runCommandLine(argc, argv); }
