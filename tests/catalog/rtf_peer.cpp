// unrtf's plain-text output knows only ASCII, so the document goes through its HTML output,
// which writes every other character as an entity, and Python's HTML module decodes those.
#include "tests/catalog/rtf_peer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/peers/peer_tools.h"

namespace test {

namespace {

// Prints the text of unrtf's HTML on standard input: one line per paragraph, tags dropped,
// entities decoded.
const char* const kHtmlToText =
    "import html, re, sys\n"
    "doc = sys.stdin.read()\n"
    "body = re.search(r'<body>(.*)</body>', doc, re.S)\n"
    "if not body: sys.exit('no document body in: ' + doc)\n"
    "for line in body.group(1).replace('\\n', '').split('<br>'):\n"
    "    text = html.unescape(re.sub(r'<[^>]*>', '', line))\n"
    "    print(text.encode('utf-16', 'surrogatepass').decode('utf-16'))\n";  // pairs unrtf split

}  // namespace

std::vector<std::string> rtfAsText(const std::filesystem::path& document) {
  // From the root: a test may have removed the working folder the program chose.
  peers::CommandResult r = peers::runCommand("cd / && unrtf --html " + peers::shellQuote(document.string()) +
                                             " 2>/dev/null | PYTHONIOENCODING=utf-8 python3 -c " + peers::shellQuote(kHtmlToText));
  if (r.status != 0) {
    ADD_FAILURE() << "unrtf could not read " << document << ":\n" << r.output;
    return {};
  }
  std::vector<std::string> lines;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace test
