// Runs a fuzz target's LLVMFuzzerTestOneInput once on every file given, or on every file in each
// folder given, without libFuzzer: the committed corpus replays under any compiler and any
// sanitizer as a plain test. A failed check aborts, which fails the test.
//
//   fuzz_<target>_replay FILE_OR_FOLDER...

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// For messages: c_str() is wide on Windows.
std::string shown(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

bool replay(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    if (in.bad()) {
        std::fprintf(stderr, "replay: cannot read %s\n", shown(file).c_str());
        return false;
    }
    // A buffer of exactly the input's size, as libFuzzer passes, so a sanitizer sees any read
    // past its end.
    const auto data = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path argument = argv[i];
        std::vector<fs::path> files;
        std::error_code error;
        if (fs::is_directory(argument, error)) {
            for (const auto& entry : fs::directory_iterator(argument, error)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            // In name order, so a failure shows up on the same input every time.
            std::sort(files.begin(), files.end());
        } else if (fs::is_regular_file(argument, error)) {
            files.push_back(argument);
        }
        if (error || files.empty()) {
            std::fprintf(stderr, "replay: no input in %s\n", shown(argument).c_str());
            return 1;
        }
        for (const auto& file : files) {
            // The name first, so the input that aborts is the last one named.
            std::fprintf(stderr, "replay: %s\n", shown(file).c_str());
            if (!replay(file)) return 1;
            ++count;
        }
    }
    std::printf("replay: %zu inputs passed\n", count);
    return 0;
}
