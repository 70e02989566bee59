#include <cstdio>

int main() {
    std::puts("twinlex-cli 3.1");
    return 0;
}
