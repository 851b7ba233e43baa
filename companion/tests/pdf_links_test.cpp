// Link areas read from a PDF's link annotations.

#include "companion/pdf_links.h"

#include <gtest/gtest.h>

namespace {

using tessomar_standin::pdf_links;

// Two pages under a pages tree (the second inherits its media box), a stream whose data looks
// like objects, and annotations in the forms a PDF may write them.
constexpr std::string_view kPdf =
    "%PDF-1.7\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 400] >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] /Annots [10 0 R 11 0 R 12 0 R] >>\nendobj\n"
    "4 0 obj\n<< /Type /Page /Parent 2 0 R /Annots [13 0 R 14 0 R] /Contents 5 0 R >>\nendobj\n"
    "5 0 obj\n<< /Length 40 >>\nstream\n9 0 obj << /Subtype /Link /URI (x) >> endobj\nendstream\nendobj\n"
    "10 0 obj\n<< /Type /Annot /Subtype /Link /Rect [10 150 60 190] /A << /Type /Action /S /URI /URI (https://a.example/\\(1\\)) >> >>\nendobj\n"
    "11 0 obj\n<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [3 0 R /XYZ 0 0 0] >>\nendobj\n"
    "12 0 obj\n<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /A << /S /URI /URI (https://widget.example) >> >>\nendobj\n"
    "13 0 obj\n<< /Type /Annot /Subtype /Link /Rect [150 0 250 100] /A << /S /URI /URI <6D61696C746F3A6140622E63> >> >>\nendobj\n"
    "14 0 obj\n<< /Type /Annot /Subtype /Link /Rect [10 10 10 20] /A << /S /URI /URI (https://empty.example) >> >>\nendobj\n"
    "trailer\n<< /Root 1 0 R >>\n";

TEST(PdfLinks, WebAndMailLinksAsFractionsOfTheirPageFromTheTopLeft) {
  const auto links = pdf_links(kPdf);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].url, "https://a.example/(1)");
  EXPECT_EQ(links[0].page, 1u);
  EXPECT_DOUBLE_EQ(links[0].x, 0.1);
  EXPECT_DOUBLE_EQ(links[0].y, 0.05);
  EXPECT_DOUBLE_EQ(links[0].w, 0.5);
  EXPECT_DOUBLE_EQ(links[0].h, 0.2);
  // Cut to the page it lies on.
  EXPECT_EQ(links[1].url, "mailto:a@b.c");
  EXPECT_EQ(links[1].page, 2u);
  EXPECT_DOUBLE_EQ(links[1].x, 0.75);
  EXPECT_DOUBLE_EQ(links[1].y, 0.75);
  EXPECT_DOUBLE_EQ(links[1].w, 0.25);
  EXPECT_DOUBLE_EQ(links[1].h, 0.25);
}

TEST(PdfLinks, NothingFromWhatIsNotAPdf) {
  for (std::string_view text : {std::string_view(), std::string_view("1 0 obj << /Type /Catalog >>"), std::string_view("obj endobj stream")})
    EXPECT_TRUE(pdf_links(text).empty()) << text;
}

}  // namespace
