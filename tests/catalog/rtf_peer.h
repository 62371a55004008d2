// Reads an RTF document back with another program (unrtf), to show that what the hit parade
// saves opens elsewhere with its Russian text intact.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test {

// The paragraphs of the document as unrtf decodes them, as UTF-8 lines. A failure of unrtf
// is added to the test.
std::vector<std::string> rtfAsText(const std::filesystem::path& document);

}  // namespace test
