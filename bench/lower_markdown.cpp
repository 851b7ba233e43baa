// Lowers one Markdown file to Typst on standard output, as the lowering benchmark's whole process.
// Usage: lower_markdown <file.md>

#include <fstream>
#include <iostream>
#include <sstream>

#include "export/lower.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return 1;
  std::stringstream body;
  body << in.rdbuf();
  exporter::LoweringLedger ledger;
  const std::string typst = exporter::lower_body_into(body.str(), ledger);
  std::cout.write(typst.data(), static_cast<std::streamsize>(typst.size()));
  return std::cout ? 0 : 1;
}
