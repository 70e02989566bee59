#include "cli/cli_folder.h"

#include <system_error>

#include "documents/FileAccess.h"
#include "documents/TextDocuments.h"

namespace twinlex::cli {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void cannotCreate(const fs::path& dir, const std::error_code& error) {
    throw documents::DocumentError("Cannot create folder \"" + documents::displayPath(dir) +
                                   "\". " + error.message());
}

}  // namespace

OutputFolder::OutputFolder(const fs::path& dir, const std::function<void()>& waiting,
                           const documents::StopHook& stop) {
    // The folders missing, from the deepest up to the first one that exists.
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path at = dir; !at.empty();) {
        const fs::file_status status = fs::status(at, error);
        if (status.type() != fs::file_type::not_found) {
            if (error) cannotCreate(dir, error);
            if (!fs::is_directory(status))
                cannotCreate(dir, std::make_error_code(std::errc::not_a_directory));
            break;
        }
        missing.push_back(at);
        fs::path parent = at.parent_path();
        if (parent == at) break;
        at = std::move(parent);
    }
    try {
        for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
            if (fs::create_directory(*at, error)) {
                made_.push_back(*at);
            } else if (error) {
                cannotCreate(dir, error);
            }
        }
        if (!fs::is_directory(dir, error))
            cannotCreate(dir, error ? error : std::make_error_code(std::errc::not_a_directory));
        commit_.emplace(dir, waiting, stop);
    } catch (...) {
        removeMade();  // the destructor does not run for a constructor that throws
        throw;
    }
}

OutputFolder::~OutputFolder() {
    commit_.reset();  // its record goes first, so that a folder it was alone in is empty
    removeMade();
}

void OutputFolder::removeMade() noexcept {
    for (auto at = made_.rbegin(); at != made_.rend(); ++at) {
        std::error_code ignored;
        fs::remove(*at, ignored);  // only while empty
    }
    made_.clear();
}

}  // namespace twinlex::cli
