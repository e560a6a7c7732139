/*
 * Checks CXmlDocument. SetText or LoadFile indexes the text, and a cursor of current element and
 * current child then moves with FindChild, EnterChild, LeaveElement and FindNextElement.
 * GetAttribute reads the current element, and GetChildText reads the current child. Calls return 1
 * on success and 0 otherwise, and ResultText holds the first parse error. The cases cover
 * attribute syntax, entity references, joining of text and CDATA, markup outside the root, and
 * broken documents.
 */
#include <gtest/gtest.h>

#include "platform/base/CodePage.h"
#include "session/XmlDocument.h"

namespace session {
namespace {

std::string Utf8(const platform::WString& w) {
  return platform::WideToUtf8(w);
}

TEST(XmlDocument, WalksItemsAttributesAndChildTexts) {
  CXmlDocument doc;
  ASSERT_EQ(doc.SetText(u"<?xml version=\"1.0\"?>\r\n<Root>\r\n <Item Name=\"A\">\r\n  <Add>1.2.3.4</Add>\r\n"
                        u"  <Port>8000</Port>\r\n </Item>\r\n</Root>\r\n"),
            1);
  EXPECT_EQ(doc.FindChild(u"item"), 0);  // names keep their case
  ASSERT_EQ(doc.FindChild(u"Item"), 1);
  ASSERT_EQ(doc.EnterChild(), 1);
  EXPECT_EQ(doc.GetAttribute(u"Name"), u"A");
  ASSERT_EQ(doc.FindChild(u"Add"), 1);
  EXPECT_EQ(doc.GetChildText(), u"1.2.3.4");
  ASSERT_EQ(doc.FindChild(u"Port"), 1);
  EXPECT_EQ(doc.GetChildText(), u"8000");
  // FindChild searches forward from the current child. A failed search keeps the current child, so
  // its text is still readable.
  EXPECT_EQ(doc.FindChild(u"Add"), 0);  // searches after the current child only
  EXPECT_EQ(doc.GetChildText(), u"8000");
  ASSERT_EQ(doc.LeaveElement(), 1);
  EXPECT_EQ(doc.GetAttribute(u"Name"), u"");  // the root is current again
  EXPECT_EQ(doc.GetChildText(), u"");         // the item is the current child: it has children
  EXPECT_EQ(doc.FindChild(u"Item"), 0);
  EXPECT_EQ(doc.LeaveElement(), 0);  // top level
  EXPECT_EQ(doc.FindNextElement(), 0);
}

TEST(XmlDocument, NestedItemsAndEnteringAnElementWithoutCurrentChild) {
  CXmlDocument doc;
  ASSERT_EQ(doc.SetText(u"<M><Item n='1'><Sub n='1a'/><Sub n='1b'/></Item><Item n='2'/></M>"), 1);
  std::vector<std::string> seen;
  // LeaveElement makes the parent current again with the left element as current child. The next
  // FindChild therefore continues after it, giving the order 1, 1a, 1b, 2.
  while (doc.FindChild(u"Item")) {
    doc.EnterChild();
    seen.push_back(Utf8(doc.GetAttribute(u"n")));
    while (doc.FindChild(u"Sub")) {
      doc.EnterChild();
      seen.push_back(Utf8(doc.GetAttribute(u"n")));
      doc.LeaveElement();
    }
    doc.LeaveElement();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "1a", "1b", "2"}));

  // Entering with no current child leaves no current element.
  CXmlDocument d2;
  ASSERT_EQ(d2.SetText(u"<a><b/></a>"), 1);
  ASSERT_EQ(d2.FindNextElement(u"a"), 1);
  ASSERT_EQ(d2.EnterChild(), 1);
  EXPECT_EQ(d2.GetAttribute(u"x"), u"");
  EXPECT_EQ(d2.EnterChild(), 0);
  EXPECT_EQ(d2.FindNextElement(u"b"), 1);
}

TEST(XmlDocument, AttributeForms) {
  CXmlDocument doc;
  // Covers unquoted, single- and double-quoted values, a bare name whose value is itself, spaces
  // around '=', entity decoding, and a slash kept in an unquoted value. A quoted "/>" does not end
  // the tag.
  ASSERT_EQ(doc.SetText(u"<a x=1 y='2' z q = \"&lt;v&gt;\" xy=\"no\" k=p/q w2=\"/>\"/>"), 1);
  ASSERT_EQ(doc.FindNextElement(u"a"), 1);
  struct Case {
    std::u16string_view name;
    std::u16string_view value;
  } cases[] = {
      {u"x", u"1"},   {u"y", u"2"},   {u"z", u"z"}, {u"q", u"<v>"}, {u"xy", u"no"},
      {u"k", u"p/q"}, {u"w2", u"/>"}, {u"w", u""},  {u"", u""},
  };
  // "w" does not match "w2", and an empty name matches nothing.
  for (const auto& c : cases) EXPECT_EQ(doc.GetAttribute(c.name), c.value) << Utf8(platform::WString(c.name));

  // A name matches when the text's name goes on with one of " =/[]".
  ASSERT_EQ(doc.SetText(u"<Item[1] a[0]=\"v\"/>"), 1);
  EXPECT_EQ(doc.FindNextElement(u"Item"), 1);
  EXPECT_EQ(doc.GetAttribute(u"a"), u"v");
}

TEST(XmlDocument, EmptyElementTagsAndSlashesInValues) {
  CXmlDocument doc;
  // After an unquoted value the slash belongs to the value: b is a start tag
  // that r's end tag closes.
  EXPECT_EQ(doc.SetText(u"<r><a x=\"1\"/><b x=1/></r>"), 0);
  EXPECT_EQ(Utf8(doc.ResultText()), "End tag 'r' at offset 21 does not match start tag 'b' at offset 13");
  EXPECT_EQ(doc.SetText(u"<r><a x='1'/><b /><c/></r>"), 1);
}

TEST(XmlDocument, EntityReferences) {
  CXmlDocument doc;
  // Known named and numeric references are decoded, and &#X1F600; becomes a surrogate pair.
  // Unknown names, &#0;, &#; and code points above 0x10FFFF stay literal. A reference without ';'
  // stays literal.
  ASSERT_EQ(doc.SetText(u"<r><t>&lt;&#65;&#x42;&amp;</t><u>&foo;&#0;&#;&amp</u><v>&AGRAVE;&agrave;&Dagger;&dagger;"
                        u"&apos;&#X1F600;&#x110000;&nbsp;&abcdefghij;</v><w>&#65x;&#x4g;&eacute&#233;</w></r>"),
            1);
  ASSERT_EQ(doc.FindChild(u"t"), 1);
  EXPECT_EQ(doc.GetChildText(), u"<AB&");
  ASSERT_EQ(doc.FindChild(u"u"), 1);
  EXPECT_EQ(doc.GetChildText(), u"&foo;&#0;&#;&amp");
  ASSERT_EQ(doc.FindChild(u"v"), 1);
  // Case is ignored; of two names that differ only in case the capital one wins.
  EXPECT_EQ(doc.GetChildText(), u"ÀÀ‡‡'\U0001F600&#x110000;\u00a0&abcdefghij;");
  ASSERT_EQ(doc.FindChild(u"w"), 1);
  // Digits are read up to the first non-digit, so &#65x; gives A and &#x4g; gives U+0004.
  EXPECT_EQ(doc.GetChildText(), u"A\u0004&eacute\u00e9");
}

TEST(XmlDocument, ChildTextJoinsTextAndCDataOnly) {
  CXmlDocument doc;
  // Comments and processing instructions are skipped. CDATA content is kept without decoding, and
  // the entity after it is decoded.
  ASSERT_EQ(doc.SetText(u"<r><e>a<!--c--><![CDATA[<b>&amp;]]><?p x?>&amp;z</e><f>  keep  </f><g/><h><i/></h></r>"), 1);
  ASSERT_EQ(doc.FindChild(u"e"), 1);
  EXPECT_EQ(doc.GetChildText(), u"a<b>&amp;&z");
  ASSERT_EQ(doc.FindChild(u"f"), 1);
  EXPECT_EQ(doc.GetChildText(), u"  keep  ");
  ASSERT_EQ(doc.FindChild(u"g"), 1);
  EXPECT_EQ(doc.GetChildText(), u"");
  ASSERT_EQ(doc.FindChild(u"h"), 1);
  // An element whose only content is a child element has empty child text.
  EXPECT_EQ(doc.GetChildText(), u"");
}

TEST(XmlDocument, OutsideTheRootAndDocumentTypes) {
  CXmlDocument doc;
  // Markup outside the root is accepted: a declaration, comments, a DOCTYPE whose internal subset
  // hides '>' inside quotes, comments and processing instructions, stray text and a trailing
  // comment.
  EXPECT_EQ(doc.SetText(u"<?xml version='1.0'?><!-- c --><!DOCTYPE r [<!ENTITY x \"a>b\"><!-- > --><?p > ?>]>"
                        u"text<r/><!-- after -->\n"),
            1);
  EXPECT_EQ(doc.FindNextElement(u"r"), 1);
}

TEST(XmlDocument, BrokenDocumentsGiveTheirFirstError) {
  struct Case {
    std::u16string_view text;
    const char* error;
  } cases[] = {
      {u"", "Empty document"},
      {u"<!-- only a comment -->", "No root element"},
      {u"<a/><b/>", "Root element has sibling"},
      {u"<r>", "Element 'r' at offset 0 not ended"},
      {u"<r><a></r>", "End tag 'r' at offset 6 does not match start tag 'a' at offset 3"},
      {u"<r></x></r>", "No start tag for end tag 'x' at offset 3"},
      {u"<r><1/></r>", "Incorrect tag name character at offset 3"},
      {u"<r>< a/></r>", "Incorrect tag name character at offset 3"},
      {u"<r><!x></r>", "Incorrect ! tag at offset 3"},
      {u"<r><!-x--></r>", "Incorrect comment tag at offset 3"},
      {u"<r><![x]]></r>", "Incorrect tag at offset 3"},
      {u"<r><!-- x", "Comment at offset 3 unterminated"},
      {u"<r><![CDATA[abc", "CDATA Section at offset 3 unterminated"},
      {u"<r><?pi x", "Processing instruction at offset 3 unterminated"},
      {u"<r></r", "Element end tag at offset 3 unterminated"},
      {u"<r><a x=\"1>", "Element tag at offset 3 unterminated"},
      {u"<r/><!DOCTYPE x [<!ENTITY a \"b\"", "Doctype at offset 4 unterminated"},
      {u"<r><!ENTITY a", "tag at offset 3 unterminated"},
      {u"<r><", "tag at offset 3 unterminated"},
      {u"<r a=\"x", "No root element"},  // the cut start tag makes no element
      {u"<a><b></a><c>", "Root element has sibling"},
  };
  for (const auto& c : cases) {
    CXmlDocument doc;
    // Offsets in the messages are the UTF-16 index of the offending '<'.
    EXPECT_EQ(doc.SetText(c.text), 0) << c.error;
    EXPECT_EQ(Utf8(doc.ResultText()), c.error);
  }
  // The index still describes what could be read.
  CXmlDocument doc;
  // Even though the parse fails on the unclosed second Item, both Items were indexed and can still
  // be navigated.
  EXPECT_EQ(doc.SetText(u"<r><Item n='1'/><Item n='2'>"), 0);
  ASSERT_EQ(doc.FindChild(u"Item"), 1);
  ASSERT_EQ(doc.FindChild(u"Item"), 1);
  doc.EnterChild();
  EXPECT_EQ(doc.GetAttribute(u"n"), u"2");
}

TEST(XmlDocument, NewDocumentIsEmpty) {
  CXmlDocument doc;
  // A new document reports "Empty document", and every navigation call fails.
  EXPECT_EQ(Utf8(doc.ResultText()), "Empty document");
  EXPECT_EQ(doc.FindChild(), 0);
  EXPECT_EQ(doc.EnterChild(), 0);
  EXPECT_EQ(doc.GetChildText(), u"");
}

}  // namespace
}  // namespace session
