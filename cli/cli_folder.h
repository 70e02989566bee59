#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "documents/FileAccess.h"

namespace twinlex::cli {

// The output folder, made with whatever parents it lacks. Unless kept, it removes on destruction
// every folder it made, deepest first, so a run that fails or is interrupted leaves none behind;
// a folder that something else has filled meanwhile stays, and so does every one that was there.
// Before anything is written there, it finishes or removes what a killed run left (see
// documents::CommitFolder), after any run committing there at the time (`waiting` is told so).
class OutputFolder {
public:
    // Throws DocumentError ("Cannot create folder \"%s\". %s"), or Stopped while waiting.
    OutputFolder(const std::filesystem::path& dir, const std::function<void()>& waiting,
                 const documents::StopHook& stop);
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();

    // The run has succeeded: everything made stays.
    void keep() noexcept { made_.clear(); }

    // For the files committed into the folder (SaveOptions::commitFolder).
    const documents::CommitFolder& commitFolder() const { return *commit_; }

private:
    void removeMade() noexcept;

    std::vector<std::filesystem::path> made_;  // outermost first
    std::optional<documents::CommitFolder> commit_;
};

}  // namespace twinlex::cli
