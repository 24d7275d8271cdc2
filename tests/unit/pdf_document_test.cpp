// A PDF made of the same printout with the same facts is the same file, and says what it is.

#include <gtest/gtest.h>

#include <string>

#include "pdf/pdf_pages.hpp"

namespace acctstmt {
namespace {

TEST(PdfDocument, TheSamePrintoutAndDateGiveTheSameBytes) {
    const std::string printout = "STATEMENT OF ACCOUNT\r\nSMITH JOHN\r\n\f\r\nPAGE TWO\r\n\f";
    const PdfInfo info{"Statement of account \u2013 JOHN SMITH", "Statement of 12-25-2026",
                       "acctstmt-batch 1.4.0", "2026-12-25T00:00:00"};
    const Result<std::string> first = pdf_document(printout, info);
    const Result<std::string> second = pdf_document(printout, info);
    ASSERT_TRUE(first) << first.why();
    ASSERT_TRUE(second) << second.why();
    EXPECT_EQ(first.value(), second.value());
    const std::string& pdf = first.value();
    EXPECT_NE(pdf.find("/Creator (acctstmt-batch 1.4.0)"), std::string::npos);
    EXPECT_NE(pdf.find("/Subject (Statement of 12-25-2026)"), std::string::npos);
    EXPECT_NE(pdf.find("/CreationDate (20261225000000"), std::string::npos);
    EXPECT_EQ(pdf.find("/Title (Printout)"), std::string::npos);
}

}  // namespace
}  // namespace acctstmt
