#pragma once

// Small helpers shared by the documents tests: bytes written as hex, lines as owned strings, and a
// scratch folder per test.

#include <gtest/gtest.h>

#include "tests/support/SystemErrors.h"
#include "tests/support/TempFolder.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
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
    LineList lines;
    for (const auto& view : views) lines.push_back(twinlex::Item(view).toU16());
    return lines;
}

inline std::vector<twinlex::Item> viewsOf(const LineList& lines) {
    return {lines.begin(), lines.end()};
}

// A decoded text's units, however held.
inline std::u16string unitsOf(const twinlex::documents::DecodedText& text) { return text.whole().toU16(); }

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
        const std::u8string name = entry.path().filename().u8string();
        names.emplace(name.begin(), name.end());
    }
    return names;
}

// A path as the messages show it: UTF-8, normalised.
inline std::string full(const std::filesystem::path& path) {
    const std::u8string text = path.lexically_normal().u8string();
    return {text.begin(), text.end()};
}

// Permissions do not stop root; Windows has no such user here.
inline bool runningAsRoot() {
#if defined(_WIN32)
    return false;
#else
    return ::geteuid() == 0;
#endif
}

// What tells one file from another: its inode, or on Windows its volume and index.
inline std::uint64_t fileIdentity(const std::filesystem::path& path) {
#if defined(_WIN32)
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info)) << path;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return (std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow) ^ std::uint64_t{info.dwVolumeSerialNumber} << 40;
#else
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
#endif
}

// Where a file written in place keeps its old text meanwhile: a folder named by this variable.
#if defined(_WIN32)
constexpr const char* kCacheVariable = "LOCALAPPDATA";
#else
constexpr const char* kCacheVariable = "XDG_CACHE_HOME";
#endif

inline void setEnvironment(const char* name, const std::string& value) {
#if defined(_WIN32)
    ASSERT_EQ(_putenv_s(name, value.c_str()), 0);
#else
    ASSERT_EQ(::setenv(name, value.c_str(), 1), 0);
#endif
}

inline void unsetEnvironment(const char* name) {
#if defined(_WIN32)
    _putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

#if defined(_WIN32)
constexpr int kSharingViolation = ERROR_SHARING_VIOLATION;

// A file held open without sharing, as another program may hold it.
class ExclusiveHold {
public:
    explicit ExclusiveHold(const std::filesystem::path& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "cannot hold " << path;
    }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;
    ~ExclusiveHold() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }

private:
    HANDLE handle_;
};
#endif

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
    void SetUp() override { folder_ = twinlex::test::makeTempFolder("twinlex-docs-"); }
    void TearDown() override { twinlex::test::removeTempFolder(folder_); }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace twinlex::documents::testing
