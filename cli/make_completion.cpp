// Writes twinlex-cli's bash completion, made from its option table, to the file named.
#include <cstdio>
#include <fstream>

#include "cli/cli_options.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: twinlex_cli_completion FILE\n", stderr);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << twinlex::cli::bashCompletion();
    out.close();
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
