#include "TextDocuments.h"

namespace twinlex::documents {

Lines loadLines(const std::filesystem::path&) { return {}; }
void saveLines(const std::filesystem::path&, std::span<const std::u16string_view>) {}

}  // namespace twinlex::documents
