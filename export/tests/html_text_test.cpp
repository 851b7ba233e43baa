// Raw HTML read for the words a browser shows.

#include <gtest/gtest.h>

#include "export/html_text.h"

namespace exporter {
namespace {

TEST(HtmlText, ShowsWhatABrowserShows) {
  struct Case {
    const char* html;
    const char* text;
  };
  const Case cases[] = {
      {"<del>\n*foo*\n</del>\n", "*foo*"},
      {"<table><tr><td>\nfoo\n</td></tr></table>", "foo"},
      {"<a href=\"x > y\" title='a>b'>\n*bar*\n</a>", "*bar*"},
      {"a<!-- hidden -->b<?php echo 1; ?>c<!DOCTYPE html>d<![CDATA[ e ]]>f", "abcdf"},
      // The tags GitHub's tag filter disallows, and so what they hold, are shown as text.
      {"<script type=\"text/js\">\nalert(1)\n</SCRIPT>after <style>p{}</style>x <xmp/> <titles>",
       "<script type=\"text/js\"> alert(1) </SCRIPT>after <style>p{}</style>x <xmp/>"},
      {"&ouml; &#x41;&#66; &amp;lt; &nosuchname; &#0; & plain", "\u00f6 AB &lt; &nosuchname; \uFFFD & plain"},
      {"1 < 2 and <3", "1 < 2 and <3"},
      {"<div\nclass=\"x\">unclosed <b", "unclosed"},
      {"  lots \n\t of   space  ", "lots of space"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_text(c.html), c.text) << c.html;
}

}  // namespace
}  // namespace exporter
