// The lowering benchmark's reference: cmark-gfm's own parse and HTML rendering of one file, as its
// command line does it with `--footnotes -e table -e strikethrough -e tasklist` (Debian's cmark-gfm
// 0.29 command line has no footnote option, so this is that program's path through the library).
// Usage: cmark_html <file.md>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return 1;
  std::stringstream text;
  text << in.rdbuf();
  const std::string body = text.str();
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_FOOTNOTES);
  for (const char* name : {"table", "strikethrough", "tasklist"})
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  cmark_parser_feed(parser, body.data(), body.size());
  cmark_node* document = cmark_parser_finish(parser);
  char* html = cmark_render_html(document, CMARK_OPT_FOOTNOTES, cmark_parser_get_syntax_extensions(parser));
  std::fputs(html, stdout);
  std::free(html);
  cmark_node_free(document);
  cmark_parser_free(parser);
  return 0;
}
