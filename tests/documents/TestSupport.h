#pragma once

// Small helpers shared by the documents tests: bytes written as hex, lines as owned strings, and a
// scratch folder per test.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twinlex::documents::testing {

using namespace std::literals;

using ByteVector = std::vector<unsigned char>;
using LineList = std::vector<std::u16string>;

// "FF FE 61 00" -> bytes; spaces are ignored.
inline ByteVector fromHex(std::string_view hex) {
    ByteVector bytes;
    std::string digits;
    for (const char c : hex) {
        if (c == ' ') continue;
        digits += c;
        if (digits.size() == 2) {
            bytes.push_back(static_cast<unsigned char>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    EXPECT_TRUE(digits.empty()) << "odd hex digit count in \"" << hex << "\"";
    return bytes;
}

// Bytes -> "FF FE 61 00", so failed comparisons show both sides readably.
inline std::string toHex(std::span<const unsigned char> bytes) {
    std::string hex;
    char pair[4];
    for (const unsigned char b : bytes) {
        std::snprintf(pair, sizeof pair, hex.empty() ? "%02X" : " %02X", b);
        hex += pair;
    }
    return hex;
}

template <class Views>
LineList owned(const Views& views) {
    return LineList(std::begin(views), std::end(views));
}

inline std::vector<std::u16string_view> viewsOf(const LineList& lines) {
    return {lines.begin(), lines.end()};
}

inline void writeFile(const std::filesystem::path& path, std::span<const unsigned char> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write fixture " << path;
}

inline ByteVector readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), {});
}

inline std::set<std::string> entriesOf(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Names parameterised cases after their row's `name`.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

// A fresh folder under the test temporary folder, removed afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "twinlex-docs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace twinlex::documents::testing
