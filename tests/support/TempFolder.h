#pragma once

// A fresh folder under the system's temporary folder for one test, on every platform.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace twinlex::test {

// Made under a random name (`prefix` then 12 hex digits), never one that exists already.
inline std::filesystem::path makeTempFolder(const std::string& prefix,
                                            std::filesystem::path under = std::filesystem::temp_directory_path()) {
    static std::atomic<unsigned> counter{0};
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           counter.fetch_add(1));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[16];
        std::snprintf(name, sizeof name, "%012llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
        const auto folder = under / (prefix + name);
        std::error_code error;
        if (std::filesystem::create_directory(folder, error)) return folder;
        if (error) throw std::filesystem::filesystem_error("cannot make a test folder", folder, error);
    }
    throw std::runtime_error("no free name for a test folder");
}

// Removes it with all it holds. A read-only folder or file (Windows refuses to delete a file with
// the read-only attribute) is made writable first.
inline void removeTempFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_symlink(ignored)) continue;
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(folder, ignored);
}

}  // namespace twinlex::test
