#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli_process.h"

namespace twinlex::test {

namespace fs = std::filesystem;

using Items = std::vector<std::u16string>;

// The five results in the order of --print's names and of the output files.
struct Results {
    Items duplicates, excluded1, excluded2, joined, joinedWithoutDuplicates;
};

struct ResultName {
    const char* print;  // the file's name without ".txt"
    const char* alias;  // the older --print name, or nullptr
    const char* file;
    Items Results::*items;
};

inline const std::vector<ResultName> kResultNames{
    {"duplicates", nullptr, "duplicates.txt", &Results::duplicates},
    {"file1-excluded", "excluded1", "file1-excluded.txt", &Results::excluded1},
    {"file2-excluded", "excluded2", "file2-excluded.txt", &Results::excluded2},
    {"joined-with-duplicates-once", "joined", "joined-with-duplicates-once.txt", &Results::joined},
    {"joined-without-duplicates", nullptr, "joined-without-duplicates.txt",
     &Results::joinedWithoutDuplicates},
};

// A fresh folder per test, removed afterwards.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path dir_;

    // Writes `bytes` to a file in the test folder; returns its path.
    std::string file(const std::string& name, std::string_view bytes);
};

// A path as UTF-8, as the tool takes it in its arguments and shows it in messages (path::string()
// gives the ANSI code page on Windows).
std::string utf8Path(const fs::path& path);
std::string readFile(const fs::path& path);
std::vector<std::string> listFolder(const fs::path& path);

// The bytes the tool should produce: --print's UTF-8 lines, and the saved UTF-16 file.
std::string utf8Lines(const Items& items);
std::string savedFile(const Items& items);
std::string utf8(std::u16string_view text);
std::string utf16le(std::u16string_view text);
std::string hex(std::string_view bytes);

}  // namespace twinlex::test
