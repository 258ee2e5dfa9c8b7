/*
 * Checks the conversion between rich text and plain Windows-1250 text in both directions. One
 * table of small documents pins what the reader keeps, drops and decodes; another sends plain
 * lines through the writer and back, so the two must agree on escapes and line ends. The last test
 * does the same through a file, whose raw bytes are read back before they are converted.
 */
#include <gtest/gtest.h>

#include "platform/Cp1250Literal.h"
#include "platform/RichText.h"
#include "tests/bridge/core/ScratchDir.h"

namespace {

struct Case {
    const char* what;
    std::string rtf;
    std::string text;
};

TEST(RichText, ReadsTextAndLineBreaks) {
    const Case cases[] = {
        {"plain paragraphs", "{\\rtf1\\ansi Obchod\\par Hlavna 12\\par}", "Obchod\r\nHlavna 12\r\n"},
        {"line break and tab", "{\\rtf1 a\\line b\\tab c}", "a\r\nb\tc"},
        {"font and colour tables skipped",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}"
         "\\pard\\f0\\fs20 Text\\par}",
         "Text\r\n"},
        {"starred destination skipped", "{\\rtf1{\\*\\generator Riched20 10.0;}Ahoj}", "Ahoj"},
        {"hex escapes are Windows-1250", "{\\rtf1 Pokladn\\'9aa \\'e8\\'ed\\'9alo}",
         W1250("Pokladnša číšlo")},
        {"unicode with its fallback dropped", "{\\rtf1\\uc1 \\u269?\\u345?x}", W1250("čřx")},
        {"unicode with a two-character fallback", "{\\rtf1\\uc2 \\u382\\'9ez\\'9ey}", W1250("žžy")},
        {"negative unicode", "{\\rtf1\\u-3844?}", "?"},
        {"escaped braces and backslash", "{\\rtf1 \\{a\\}\\\\b}", "{a}\\b"},
        {"source line ends are no text", "{\\rtf1 ab\r\ncd\\par\r\n}", "abcd\r\n"},
        {"control word delimiter blank", "{\\rtf1\\b tucne\\b0  normal}", "tucne normal"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::richTextToPlain(c.rtf), c.text) << c.what;
    }
}

TEST(RichText, PlainTextReadsAsItStands) {
    const std::string text = std::string(W1250("Prevádzka\r\nŽilina")) + "\r\n";
    EXPECT_FALSE(platform::isRichText(text));
    EXPECT_EQ(platform::richTextToPlain(text), text);
    EXPECT_EQ(platform::richTextToPlain(""), "");
}

// What the header editor saves reads back as the same lines, whatever bytes they hold.
TEST(RichText, WrittenLinesReadBack) {
    const std::string lines[] = {
        std::string(W1250("Prevádzka Žilina\r\nIČO 12345678\r\nDIČ 2020")),
        "a \\ b {c} d\tTab\r\n\r\nafter an empty line",
        "",
    };
    for (const auto& text : lines) {
        const std::string rtf = platform::plainToRichText(text);
        // Holds for the empty text too: it is written as a document with a header, not as nothing.
        EXPECT_TRUE(platform::isRichText(rtf));
        EXPECT_NE(rtf.find("\\ansicpg1250"), std::string::npos);
        EXPECT_EQ(platform::richTextToPlain(rtf), text) << text;
    }
    // Lines apart by a bare line feed come back apart by "\r\n".
    EXPECT_EQ(platform::richTextToPlain(platform::plainToRichText("a\nb")), "a\r\nb");
}

TEST(RichText, FileIsReplacedWhole) {
    ScratchDir dir;
    const std::string path = dir.file("hlavicka.cfg");
    ScratchDir::write(path, "old text that is longer than the new one");
    ASSERT_TRUE(platform::writeRichTextFile(path, "new\r\nlines"));
    EXPECT_EQ(platform::richTextToPlain(test_support::readFile(path)), "new\r\nlines");
    // A folder that is not there gives false, not an exception.
    EXPECT_FALSE(platform::writeRichTextFile(dir.file("missing/hlavicka.cfg"), "x"));
}

}  // namespace
