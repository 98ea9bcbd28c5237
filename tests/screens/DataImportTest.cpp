/*
 * Checks ParseImportText, which turns an XML import text into its listed head and body field names
 * and a list of documents, each holding one head row of values and zero or more body lines. The
 * first test traces a well-formed text through to its values, including the decoded &amp;. The
 * second runs a table of malformed or refused texts and expects each one to throw EDataImport with
 * a message that contains a given fragment.
 */
#include "screens/DataImport.h"

#include <gtest/gtest.h>

namespace {

// Document elements may have any name (doc1, anything); only their head and body children are
// read. An attribute missing from a row, like UDF51 on the second line, is missing from its values
// too and is not filled in as empty.
TEST(DataImport, AGoodTextGivesEveryDocumentWithItsHeadAndLinesInOrder) {
    TImportText text = ParseImportText(
        R"(<?xml version="1.0" encoding="UTF-8"?>
<dataimport headfields="TA001|TA004|TA032" bodyfields="TZ004|UDF51">
  <doc1><head><row TA001="QC11" TA004="S101" TA032="合格 &amp; 清洁"/></head>
        <body><line TZ004="P1" UDF51="12"/><line TZ004="P2"/></body></doc1>
  <anything><head><row TA001="QC12"/></head></anything>
</dataimport>)");
    EXPECT_EQ(text.HeadFields, (std::vector<std::string>{"TA001", "TA004", "TA032"}));
    EXPECT_EQ(text.BodyFields, (std::vector<std::string>{"TZ004", "UDF51"}));
    ASSERT_EQ(text.Documents.size(), 2u);
    EXPECT_EQ(text.Documents[0].Head,
              (TImportValues{{"TA001", "QC11"}, {"TA004", "S101"}, {"TA032", "合格 & 清洁"}}));
    ASSERT_EQ(text.Documents[0].Lines.size(), 2u);
    EXPECT_EQ(text.Documents[0].Lines[1], (TImportValues{{"TZ004", "P2"}}));
    EXPECT_EQ(text.Documents[1].Head, (TImportValues{{"TA001", "QC12"}}));
    // A document without a body element parses to no lines rather than failing.
    EXPECT_TRUE(text.Documents[1].Lines.empty());
}

TEST(DataImport, MalformedAndHostileTextsAreRefusedWithTheirFault) {
    // Shared opening with two head fields and one body field, which most cases extend.
    const std::string head = R"(<dataimport headfields="TA001|TA004" bodyfields="TZ004">)";
    // The 'too large' case pads a single value to MaxImportTextBytes, so the markup around it
    // pushes the whole text past the limit.
    struct Case {
        const char* Name;
        std::string Text;
        const char* Fault;
    } cases[] = {
        {"not XML", "TA001=QC11", "不是正确的XML"},
        {"unclosed", head + "<d><head><row TA001='QC11'/></head>", "不是正确的XML（第1行"},
        {"internal entities",
         R"(<!DOCTYPE dataimport [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>)" + head +
             "<d><head><row TA001='&b;'/></head></d></dataimport>",
         "DTD"},
        {"external entity in a value",
         R"(<!DOCTYPE dataimport [<!ENTITY x SYSTEM "file:///etc/passwd">]>)" + head +
             "<d><head><row TA001='&x;'/></head></d></dataimport>",
         "external entity 'x'"},
        {"external entity in a document",
         R"(<!DOCTYPE dataimport [<!ENTITY x SYSTEM "file:///etc/passwd">]>)" + head +
             "<d>&x;<head><row TA001='QC11'/></head></d></dataimport>",
         "DTD"},
        {"undeclared entity", head + "<d><head><row TA001='&x;'/></head></d></dataimport>",
         "不是正确的XML"},
        {"wrong root", "<import headfields='TA001'/>", "根元素"},
        {"no head fields", "<dataimport><d/></dataimport>", "没有列出headfields"},
        {"field name with SQL", "<dataimport headfields=\"TA001|TA004;DROP\"/>", "栏位名"},
        {"field listed twice", "<dataimport headfields=\"TA001|ta001\"/>", "重复列出栏位"},
        {"no documents", head + "</dataimport>", "没有单据"},
        {"unlisted head field",
         head + "<d><head><row TA001='QC11' TA099='x'/></head></d></dataimport>",
         "第1个单据的表头有未列出的栏位TA099"},
        {"unlisted body field",
         head + "<d><head><row TA001='QC11'/></head><body><l TZ004='1' TZ005='2'/></body></d>"
                "</dataimport>",
         "第1个单据的第1笔单身有未列出的栏位TZ005"},
        {"missing head", head + "<d><body/></d></dataimport>", "缺少<head>"},
        {"two rows", head + "<d><head><row/><row/></head></d></dataimport>", "正好含有一个<row>"},
        {"unknown element", head + "<d><head><row/></head><script/></d></dataimport>",
         "未知的元素<script>"},
        {"stray text", head + "<d>DROP TABLE<head><row/></head></d></dataimport>",
         "不属于任何栏位的文字"},
        {"body without body fields",
         "<dataimport headfields='TA001'><d><head><row/></head><body><l/></body></d></dataimport>",
         "没有列出bodyfields"},
        {"too large",
         head + "<d><head><row TA001='" + std::string(MaxImportTextBytes, 'x') +
             "'/></head></d></dataimport>",
         "超过上限4 MB"},
    };
    // A case that parses without throwing is reported as accepted.
    for (const Case& c : cases) {
        try {
            // Only EDataImport is caught, so any other exception type escapes and fails the test.
            ParseImportText(c.Text);
            ADD_FAILURE() << c.Name << ": accepted";
        } catch (const EDataImport& error) {
            // Matching a substring checks the kind of fault without pinning the whole message; for
            // example, only 'DTD' is required for the entity cases.
            EXPECT_NE(error.Message().find(c.Fault), std::string::npos)
                << c.Name << ": " << error.Message();
        }
    }
}

} // namespace
