#pragma once

#include <gtest/gtest.h>

// Tests of the Unicode compare keys skip in a build that has none (the Windows cross-build has no
// ICU); `needed` tells whether the test asks for them.
#define TWINLEX_SKIP_WITHOUT_UNICODE_KEYS(needed)                                   \
    if (!TWINLEX_UNICODE_KEYS && (needed))                                          \
    GTEST_SKIP() << "this build has no Unicode compare keys (no ICU)"

#include <string>
#include <vector>

namespace twinlex::test {

// Whether twinlex-cli arguments ask for the Unicode compare keys.
inline bool asksForUnicodeKeys(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg.starts_with("--ignore-case=unicode") || arg.starts_with("--normalize") ||
            arg == "--ignore-space-change") {
            return true;
        }
    }
    return false;
}

}  // namespace twinlex::test
