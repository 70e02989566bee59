#pragma once

#include <filesystem>
#include <vector>

namespace twinlex::cli {

// The output folder, made with whatever parents it lacks. Unless kept, it removes on destruction
// every folder it made, deepest first, so a run that fails or is interrupted leaves none behind;
// a folder that something else has filled meanwhile stays, and so does every one that was there.
class OutputFolder {
public:
    // Throws DocumentError ("Cannot create folder \"%s\". %s").
    explicit OutputFolder(const std::filesystem::path& dir);
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();

    // The run has succeeded: everything made stays.
    void keep() noexcept { made_.clear(); }

private:
    void removeMade() noexcept;

    std::vector<std::filesystem::path> made_;  // outermost first
};

}  // namespace twinlex::cli
