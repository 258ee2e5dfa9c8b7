/*
 * Pins down which element findXmlNode picks for a name: it walks from a start node in document
 * order, matches a full name or one without its first prefix, and never leaves the start node's
 * subtree. Results are compared by id attribute.
 */
#include <gtest/gtest.h>

#include <string>

#include "bridge/bill/XmlNode.h"

using zelvo::bill::findXmlNode;

namespace {

// Every element carries an id attribute so that a test can tell which one was found.
constexpr const char* kDocument = R"(<root id="root">
  <ns2:Dic id="prefixed">1</ns2:Dic>
  <a:b:Ico id="twoPrefixes"/>
  <dic id="lower"/>
  <Unit id="unit">
    <Deep><Code id="deepCode"/></Deep>
  </Unit>
  <Code id="shallowCode"/>
  <!-- comment -->
  text
</root>)";

// A null node is false in pugixml, so "null" stands for not found.
std::string idOf(const pugi::xml_node& node) { return node ? node.attribute("id").value() : "null"; }

// Only the text up to the first colon may be dropped: "a:b:Ico" answers to "b:Ico" but not to
// "Ico". Case counts, and "2:Dic" shows that a mere tail of the name is no match.
TEST(FindXmlNodeTest, FirstMatchInDocumentOrderBlindToOnePrefix) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(kDocument));
    const pugi::xml_node root = doc.document_element();
    struct Case {
        const char* name;
        const char* found;
    } const cases[] = {
        {"Dic", "prefixed"},
        {"ns2:Dic", "prefixed"},
        {"b:Ico", "twoPrefixes"},
        {"Ico", "null"},
        {"a:b:Ico", "twoPrefixes"},
        {"DIC", "null"},
        {"Code", "deepCode"},  // its start tag comes
                               // first, though the other
                               // is nearer the root
        {"root", "root"},
        {"Missing", "null"},
        {"2:Dic", "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(idOf(findXmlNode(c.name, root)), c.found) << c.name;
}

TEST(FindXmlNodeTest, SearchStaysBelowTheStartNode) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(kDocument));
    const pugi::xml_node unit = doc.document_element().child("Unit");
    EXPECT_EQ(idOf(findXmlNode("Unit", unit)), "unit");
    // The start node itself is a candidate.
    EXPECT_EQ(idOf(findXmlNode("Code", unit.child("Deep").child("Code"))), "deepCode");
    EXPECT_EQ(idOf(findXmlNode("Dic", unit)), "null");  // before it
    // The inner Code has no sibling, so this search starts from a null node.
    EXPECT_EQ(idOf(findXmlNode("Code", unit.child("Deep").child("Code").next_sibling())), "null");
    EXPECT_EQ(idOf(findXmlNode("Dic", pugi::xml_node())), "null");
    EXPECT_EQ(idOf(findXmlNode("root", doc)), "root");  // from the document node itself
}

TEST(FindXmlNodeTest, DeeplyNestedDocumentIsWalkedWithoutRecursion) {
    // Deep enough that one stack frame per level would likely exhaust the stack.
    constexpr int kDepth = 200000;
    std::string text;
    // Each level takes 7 bytes, "<a>" and "</a>", so 8 leaves room and the string never regrows.
    text.reserve(kDepth * 8 + 64);
    for (int i = 0; i < kDepth; ++i) text += "<a>";
    text += "<x:Data id=\"bottom\"/>";
    for (int i = 0; i < kDepth; ++i) text += "</a>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    EXPECT_EQ(idOf(findXmlNode("Data", doc.document_element())), "bottom");
    EXPECT_EQ(idOf(findXmlNode("Missing", doc.document_element())), "null");
}

}  // namespace
