// The reading rules for the service's XML answers: parsing from bytes,
// encodings, structure checks, child lookup with namespaces, values, and the
// writing helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "contact_list_reader.h"
#include "errors.h"
#include "qt_print.h"
#include "xml.h"

namespace {

// The text as UTF-16 (little or big endian) or UTF-32 little endian, with or
// without a byte-order mark.
QByteArray utf16(const QString& text, bool bigEndian, bool bom) {
  // Each QChar is one UTF-16 code unit, so a character beyond U+FFFF such as the emoji in kText
  // arrives here as its two surrogates and comes out as four bytes; no byte-order mark is written
  // unless asked.
  QByteArray out;
  if (bom) out += bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
  for (const QChar c : text) {
    // Splits the code unit into its two bytes: for '€', U+20AC, hi is 0x20 and lo is 0xAC, written
    // AC 20 in little endian and 20 AC in big endian.
    const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

QByteArray utf32le(const QString& text) {
  // The size argument is needed because the mark holds NUL bytes: without it the QByteArray would
  // stop at the first NUL and keep only FF FE, which reads as a UTF-16 mark.
  QByteArray out("\xFF\xFE\x00\x00", 4);
  // toUcs4 joins surrogate pairs into whole code points, so each character becomes exactly four
  // bytes, lowest byte first.
  for (const char32_t c : text.toUcs4())
    for (int k = 0; k < 4; ++k) out += char((c >> (8 * k)) & 0xFF);
  return out;
}

// Gives the message of the XmlError that ParseXml raises; an exception of any other type is not
// caught and fails the calling test.
std::string errorOf(const QByteArray& body) {
  try {
    ParseXml(body);
  } catch (const XmlError& e) {
    return e.what();
  }
  // Contains none of the expected messages, so a body that parses makes the substring check in the
  // caller fail.
  return "(no error)";
}

// ---------------------------------------------------------------- accepted bodies

struct AcceptCase {
  // Also becomes the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P.
  const char* label;
  QByteArray body;
  QString expected;  // value of the root's child "v"
};

class ParseAccepts : public testing::TestWithParam<AcceptCase> {};

// The body must parse into a root named "r" whose child "v" holds exactly the expected text,
// whatever encoding the bytes are in.
TEST_P(ParseAccepts, ReadsTheTextInItsEncoding) {
  const AcceptCase& c = GetParam();
  const auto document = ParseXml(c.body);
  const pugi::xml_node root = document->document_element();
  ASSERT_STREQ(root.name(), "r");
  // VariantToText turns the optional value into a QString, so a missing "v" compares as an empty
  // string.
  EXPECT_EQ(VariantToText(ChildValue(root, "v")), c.expected);
}

// The three non-ASCII characters take two, three and four bytes in UTF-8, and the last needs a
// surrogate pair in UTF-16, so every width of character is tried.
const QString kText = QStringLiteral(u"Zoë € 😀");
// The %1 is filled with the encoding name by arg(), once per case.
const QString kDoc =
    QStringLiteral(u"<?xml version=\"1.0\" encoding=\"%1\"?><r><v>Zoë € 😀</v></r>");
const QString kBare = QStringLiteral(u"<r><v>Zoë € 😀</v></r>");

// The 32 and 64 byte bodies follow from the counts: the 6 bytes of the opening tags plus the 8 of
// the closing ones, plus 18 or 50 x's. The utf16be_undeclared case has a byte-order mark but no
// declaration, so the mark alone decides the encoding. The Latin-1 case is the only one whose text
// is not kText, since those bytes are single-byte characters, not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ParseAccepts,
    testing::Values(
        AcceptCase{"utf8_declared", kDoc.arg(QStringLiteral("UTF-8")).toUtf8(), kText},
        AcceptCase{"utf8_lower_case_name", kDoc.arg(QStringLiteral("utf-8")).toUtf8(), kText},
        AcceptCase{"utf8_no_declaration", kBare.toUtf8(), kText},
        // ASCII is passed in blocks of bytes: a body of whole blocks ends
        // exactly after the last one.
        AcceptCase{"ascii_of_32_bytes", "<r><v>" + QByteArray(18, 'x') + "</v></r>",
                   QString(18, u'x')},
        AcceptCase{"ascii_of_64_bytes", "<r><v>" + QByteArray(50, 'x') + "</v></r>",
                   QString(50, u'x')},
        AcceptCase{"utf8_bom", QByteArray("\xEF\xBB\xBF") + kBare.toUtf8(), kText},
        AcceptCase{"utf16le_bom", utf16(kDoc.arg(QStringLiteral("UTF-16")), false, true), kText},
        AcceptCase{"utf16be_bom", utf16(kDoc.arg(QStringLiteral("UTF-16")), true, true), kText},
        AcceptCase{"utf16le_no_bom", utf16(kDoc.arg(QStringLiteral("UTF-16")), false, false),
                   kText},
        AcceptCase{"utf16be_undeclared", utf16(kBare, true, true), kText},
        AcceptCase{"utf32le_bom", utf32le(kDoc.arg(QStringLiteral("UTF-32"))), kText},
        AcceptCase{
            "latin1_declared",
            QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?><r><v>Zo\xEB \xE9</v></r>"),
            QStringLiteral(u"Zoë é")},
        AcceptCase{"whitespace_only_text_dropped",
                   QByteArray("<r>\n  <!-- note -->\n  <v>a</v>\n</r>\n"), QStringLiteral("a")},
        AcceptCase{"comment_and_pi_outside_root", QByteArray("<!--x--><r><v>a</v></r><?p q?>\n"),
                   QStringLiteral("a")},
        // What XML allows and a check of the markup could take for a fault.
        AcceptCase{"references_of_every_kind",
                   QByteArray("<r><v>&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#x10FFFF;&#9;</v></r>"),
                   QStringLiteral(u"<>&\"'AB\U0010FFFF\t")},
        AcceptCase{"brackets_and_markup_characters_in_text",
                   QByteArray("<r><v>]] ]> a>b ]]</v><w a='x>y]]>' b=\"'\"/></r>"),
                   QStringLiteral("]] ]> a>b ]]")},
        AcceptCase{"comment_pi_cdata_inside",
                   QByteArray("<r><!-- a - b --><?t d?x?><?t?><v><![CDATA[<&]]]]></v></r>"),
                   QStringLiteral("<&]]")},
        AcceptCase{
            "names_beyond_ascii_and_spaced_end_tags",
            QByteArray("<r><\xC3\xA9l-1.x:y_\xC2\xB7 \xC3\xA0='1'></\xC3\xA9l-1.x:y_\xC2\xB7 >"
                       "<v >a</v\n></r >"),
            QStringLiteral("a")},
        AcceptCase{"full_declaration",
                   QByteArray("<?xml version = '1.0' encoding=\"UTF-8\" standalone='no' ?>\n"
                              "<r><v>a</v></r>"),
                   QStringLiteral("a")},
        AcceptCase{"many_distinct_attributes",
                   QByteArray("<r a0='' a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' "
                              "b0='' b1=''><v>a</v></r>"),
                   QStringLiteral("a")}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

// ---------------------------------------------------------------- refused bodies

struct RejectCase {
  // Used as the test's name, as in AcceptCase.
  const char* label;
  QByteArray body;
  // Compared with find, so it only has to occur somewhere in the error text.
  const char* message;  // part of the error text
};

class ParseRejects : public testing::TestWithParam<RejectCase> {};

// A child element written out, with what a reader resolves through the
// root's namespace declarations.
std::string written(const pugi::xml_node& child) {
  // format_raw with an empty indent writes the child with no added white space, so children from
  // the whole parse and from the read in pieces compare as plain strings.
  std::ostringstream out;
  child.print(out, "", pugi::format_raw);
  // The id value is found through namespace lookup, which needs the root's declarations; the
  // printed child alone would not show whether a piece was read with them.
  out << " id=" << VariantToText(ChildValue(child, "id")).toStdString();
  return out.str();
}

// An element's attributes written out.
std::string attributesOf(const pugi::xml_node& element) {
  // Attributes in document order as name=value; pairs; an element without attributes gives an
  // empty string.
  std::string text;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
    text += std::string(a.name()) + "=" + a.value() + ";";
  return text;
}

// The root's child elements as ReadRootChildren hands them over on one
// thread, each written out, or "(refused)" when it declines the body.
std::vector<std::string> readInPieces(const QByteArray& body, size_t pieceSize,
                                      std::string* rootAttributes = nullptr) {
  // With one thread the children arrive in document order, so they are pushed in that order; the
  // piece number passed to onChild is not needed.
  std::vector<std::string> children;
  // The first callback receives the root and a count that is ignored here; the second receives
  // each child element of the root. The last two arguments are the number of threads and the piece
  // size.
  const bool read = ReadRootChildren(
      body,
      [&](const pugi::xml_node& root, size_t) {
        if (rootAttributes) *rootAttributes = attributesOf(root);
      },
      [&](size_t, const pugi::xml_node& child) { children.push_back(written(child)); }, 1,
      pieceSize);
  // A false result means the body was declined, which the callers tell apart from an empty list of
  // children by this one-element sentinel.
  if (!read) return {"(refused)"};
  return children;
}

// ParseXml must fail with the given message, and ReadRootChildren must return false rather than
// throw, since an exception escaping the comparison would fail the test.
TEST_P(ParseRejects, RaisesXmlErrorSayingWhatAndWhere) {
  const RejectCase& c = GetParam();
  // The streamed errorOf call parses the body again, only to show the whole message when the check
  // fails.
  EXPECT_NE(errorOf(c.body).find(c.message), std::string::npos) << errorOf(c.body);
  // Read in pieces, a faulty body is never a success.
  EXPECT_EQ(readInPieces(c.body, 1), std::vector<std::string>{"(refused)"});
}

// Builds a little-endian UTF-16 body with a mark, then overwrites one code unit with a high
// surrogate that no low surrogate follows.
QByteArray utf16WithLoneSurrogate() {
  QByteArray body = utf16(QStringLiteral("<r><v>ab</v></r>"), false, true);
  // The 2 skips the byte-order mark; "a" is the seventh character, index 6, of "<r><v>ab</v></r>",
  // and each character takes two bytes, so its bytes are at 14 and 15.
  body[2 + 2 * 6] = '\x00';  // "a" becomes U+D800
  // In little endian the bytes 00 D8 make the unit 0xD800, and the next unit is "b", so the pair
  // is never completed.
  body[2 + 2 * 6 + 1] = '\xD8';
  return body;
}

// The offsets are byte offsets into the body: in "<r>a\0b</r>" the NUL follows the four bytes
// "<r>a", so it stands at 4; in "<r/><s/>" the '<' of the second root is at 4 and its name at 5,
// the position the message gives. For US-ASCII the declaration is 41 bytes and "<r>" 3 more, so
// the first foreign byte is at 44. Bodies with NUL bytes pass their length, since otherwise
// QByteArray would stop at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ParseRejects,
    testing::Values(
        RejectCase{"empty", QByteArray(), "empty"},
        RejectCase{"whitespace_only", QByteArray(" \n "), "no root element"},
        RejectCase{"comment_only", QByteArray("<!-- nothing -->"), "no root element"},
        RejectCase{"truncated", QByteArray("<r><v>a</v><v>b"),
                   "not well-formed XML: Start-end tags mismatch at offset"},
        RejectCase{"mismatched_tags", QByteArray("<r><v>a</w></r>"), "Start-end tags mismatch"},
        RejectCase{"second_root", QByteArray("<r/><s/>"), "a second root element <s> at offset 5"},
        RejectCase{"text_after_root", QByteArray("<r/>junk"), "text outside the root element"},
        RejectCase{"text_before_root", QByteArray("junk<r/>"), "text outside the root element"},
        RejectCase{"nul_after_root", QByteArray("<r/>\0<s/>", 9), "a NUL character at offset 4"},
        RejectCase{"nul_in_text", QByteArray("<r>a\0b</r>", 10), "a NUL character at offset 4"},
        RejectCase{"declaration_not_first", QByteArray(" <?xml version='1.0'?><r/>"),
                   "XML declaration"},
        RejectCase{"invalid_utf8_byte", QByteArray("<r>a\xC3(</r>"),
                   "not valid UTF-8: an invalid byte sequence at offset 4"},
        RejectCase{"latin1_undeclared", QByteArray("<r>Zo\xEB</r>"), "not valid UTF-8"},
        RejectCase{"overlong_utf8", QByteArray("<r>\xC0\xAF</r>"), "not valid UTF-8"},
        RejectCase{"utf8_surrogate", QByteArray("<r>\xED\xA0\x80</r>"), "not valid UTF-8"},
        RejectCase{"utf8_beyond_unicode", QByteArray("<r>\xF4\x90\x80\x80</r>"), "not valid UTF-8"},
        RejectCase{"utf8_cut_at_end", QByteArray("<r/>\xE2\x82"),
                   "not valid UTF-8: a truncated character at offset 4"},
        RejectCase{"unknown_encoding",
                   QByteArray("<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><r/>"),
                   "character encoding \"ISO-2022-JP\", which cannot be read"},
        RejectCase{"windows_1252", QByteArray("<?xml version='1.0' encoding='windows-1252'?><r/>"),
                   "\"windows-1252\", which cannot be read"},
        RejectCase{"ebcdic", QByteArray("\x4C\x6F\xA7\x94\x93\x40\xA5\x85", 8), "\"EBCDIC\""},
        RejectCase{"utf16_declared_in_8_bits",
                   QByteArray("<?xml version='1.0' encoding='UTF-16'?><r/>"),
                   "declares the character encoding \"UTF-16\" but is not written in it"},
        RejectCase{"latin1_declared_after_utf8_bom",
                   QByteArray("\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><r/>"),
                   "declares the character encoding \"ISO-8859-1\""},
        RejectCase{"utf16_lone_surrogate", utf16WithLoneSurrogate(),
                   "not valid UTF-16: an unpaired surrogate"},
        RejectCase{"utf16_odd_length", utf16(QStringLiteral("<r/>"), false, true) + 'x',
                   "not valid UTF-16: a truncated character"},
        RejectCase{"ascii_declared_other_bytes",
                   QByteArray("<?xml version='1.0' encoding='US-ASCII'?><r>\xC3\xA9</r>"),
                   "not valid US-ASCII: a byte that is not ASCII at offset 44"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

// What XML 1.0 forbids and pugixml would read: refused, with what and where
// (the offset into the body, its line and column).
INSTANTIATE_TEST_SUITE_P(
    NotWellFormed, ParseRejects,
    testing::Values(
        RejectCase{"reference_to_nul", QByteArray("<r><v>a&#0;b</v></r>"),
                   "a character reference to a character that XML does not allow at offset 7 "
                   "(line 1, column 8)"},
        RejectCase{"reference_to_a_surrogate", QByteArray("<r><v>&#xD800;</v></r>"),
                   "a character reference to a character that XML does not allow at offset 6"},
        RejectCase{"reference_beyond_unicode", QByteArray("<r><v>&#x110000;</v></r>"),
                   "a character reference to a character that XML does not allow"},
        RejectCase{"reference_far_beyond_unicode",
                   QByteArray("<r><v>&#99999999999999999999999;</v></r>"),
                   "a character reference to a character that XML does not allow"},
        RejectCase{"reference_to_fffe", QByteArray("<r><v>&#xFFFE;</v></r>"),
                   "a character reference to a character that XML does not allow"},
        RejectCase{"reference_to_a_control", QByteArray("<r><v>&#1;</v></r>"),
                   "a character reference to a character that XML does not allow"},
        RejectCase{"reference_in_an_attribute", QByteArray("<r><c a='&#x1F;'/></r>"),
                   "a character reference to a character that XML does not allow at offset 9"},
        RejectCase{"reference_without_digits", QByteArray("<r><v>&#x;</v></r>"),
                   "a character reference that is not well-formed at offset 6"},
        RejectCase{"reference_with_capital_x", QByteArray("<r><v>&#X41;</v></r>"),
                   "a character reference that is not well-formed"},
        RejectCase{"reference_unterminated", QByteArray("<r><v>&#65</v></r>"),
                   "a character reference that is not well-formed"},
        RejectCase{"raw_control", QByteArray("<r><v>a\x01b</v></r>"),
                   "a control character that XML does not allow at offset 7"},
        RejectCase{"raw_control_in_a_tag", QByteArray("<r><c\x0C/></r>"),
                   "a control character that XML does not allow at offset 5"},
        RejectCase{"raw_ffff", QByteArray("<r><v>\xEF\xBF\xBF</v></r>"),
                   "a character that XML does not allow at offset 6"},
        RejectCase{"undefined_entity", QByteArray("<r><v>&co;</v></r>"),
                   "a reference to the undefined entity \"co\" at offset 6"},
        RejectCase{"bare_ampersand", QByteArray("<r><v>a & b</v></r>"),
                   "a '&' that begins no reference at offset 8"},
        RejectCase{"entity_without_semicolon", QByteArray("<r><v>&amp</v></r>"),
                   "a '&' that begins no reference"},
        RejectCase{"bare_ampersand_in_an_attribute", QByteArray("<r a='&'/>"),
                   "a '&' that begins no reference at offset 6"},
        RejectCase{"doctype", QByteArray("<!DOCTYPE r [<!ENTITY e 'boom'>]><r><v>&e;</v></r>"),
                   "a document type declaration (the service's answers hold none) at offset 0"},
        RejectCase{"repeated_attribute", QByteArray("<r><c a='1' b='2' a='3'/></r>"),
                   "the attribute \"a\" given twice in one tag at offset 18"},
        RejectCase{"repeated_attribute_among_many",
                   QByteArray("<r a0='' a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' "
                              "a4=''/>"),
                   "the attribute \"a4\" given twice in one tag"},
        RejectCase{"less_than_in_an_attribute", QByteArray("<r><c a='x<y'/></r>"),
                   "a '<' in an attribute value at offset 10"},
        RejectCase{"attributes_without_space", QByteArray("<r a='1'b='2'/>"),
                   "an attribute not preceded by white space at offset 8"},
        RejectCase{"unquoted_attribute", QByteArray("<r a=1/>"),
                   "an attribute value without quotes"},
        RejectCase{"cdata_end_in_text", QByteArray("<r><v>a]]>b</v></r>"),
                   "\"]]>\" in text at offset 7"},
        RejectCase{"double_hyphen_in_a_comment", QByteArray("<r><!-- a -- b --></r>"),
                   "\"--\" inside a comment at offset 10"},
        RejectCase{"comment_ending_in_three_hyphens", QByteArray("<r><!-- a ---></r>"),
                   "\"--\" inside a comment"},
        RejectCase{"name_starting_with_a_digit", QByteArray("<r><1v/></r>"),
                   "a '<' that begins no tag at offset 4"},
        RejectCase{"name_with_a_symbol", QByteArray("<r><v\xC2\xA9/></r>"),
                   "a character that cannot stand in a name at offset 5"},
        RejectCase{"name_beyond_u_ffff", QByteArray("<r><\xF0\x90\x80\x80/></r>"),
                   "a character that cannot begin a name at offset 4"},
        RejectCase{"reserved_pi_target", QByteArray("<r><?XmL x?></r>"),
                   "an XML declaration that does not open the document"},
        RejectCase{"declaration_without_version", QByteArray("<?xml encoding='UTF-8'?><r/>"),
                   "an XML declaration that is not well-formed at offset 0"},
        RejectCase{"declaration_of_version_2", QByteArray("<?xml version='2.0'?><r/>"),
                   "an XML declaration that is not well-formed"},
        RejectCase{"declaration_out_of_order",
                   QByteArray("<?xml version='1.0' standalone='yes' encoding='UTF-8'?><r/>"),
                   "an XML declaration that is not well-formed"},
        RejectCase{"reference_outside_the_root", QByteArray("<r/>&#32;"),
                   "text outside the root element at offset 4"},
        RejectCase{"cdata_outside_the_root", QByteArray("<r/><![CDATA[ ]]>"),
                   "text outside the root element"},
        RejectCase{"end_tag_with_an_attribute", QByteArray("<r><v></v a='1'></r>"),
                   "Error parsing end element tag at offset 10"},
        RejectCase{"pi_target_not_followed_by_space", QByteArray("<r><?t/x?></r>"),
                   "a processing instruction whose target is not followed by a space"},
        RejectCase{"unclosed_comment", QByteArray("<r><!-- x </r>"),
                   "a comment that is not closed at offset 3"},
        RejectCase{"line_and_column", QByteArray("<r>\n  <v>\xC3\xA9&co;</v>\n</r>"),
                   "at offset 11 (line 2, column 7)"},
        RejectCase{"utf16_line_and_column",
                   utf16(QStringLiteral("<r>\n<v>&#0;</v></r>"), false, true),
                   "a character reference to a character that XML does not allow at line 2, "
                   "column 4"},
        RejectCase{"latin1_control",
                   QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?><r>\xE9\x02</r>"),
                   "a control character that XML does not allow at line 1, column 48"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

// ASCII is passed a block of bytes at a time: a fault or a character of
// several bytes is found wherever it stands within or across blocks.
TEST(ParseXml, FindsEachByteThatIsNotAsciiWhereverItStands) {
  // Moves one fault or one two-byte character through every position of a 41-byte run of text, so
  // that each position within and across the blocks in which ASCII is checked is tried.
  const QByteArray head("<r><v>");
  const QByteArray tail("</v></r>");
  // The last position is 39, so the second byte written at at + 1 is at most 40 and stays inside
  // the 41 bytes.
  for (int at = 0; at < 40; ++at) {
    SCOPED_TRACE(at);
    // Built afresh on each pass, so only the byte or pair set in this pass differs from x.
    QByteArray text(41, 'x');
    // The offset counts the six bytes of "<r><v>" before the text: a fault at position 0 is
    // reported at offset 6.
    const QString offset = QString::number(head.size() + at);
    text[at] = '\0';
    EXPECT_NE(errorOf(head + text + tail).find("a NUL character at offset " + offset.toStdString()),
              std::string::npos);
    // The same position is overwritten in turn, so each of the three bodies holds exactly one byte
    // that is not ASCII, or one pair.
    text[at] = '\xFF';
    EXPECT_NE(errorOf(head + text + tail)
                  .find("not valid UTF-8: an invalid byte at offset " + offset.toStdString()),
              std::string::npos);
    // Written after the two error checks, so the pair does not disturb them; the next pass
    // rebuilds the text.
    text[at] = '\xC3';  // é, its second byte one further on
    text[at + 1] = '\xA9';
    QString expected(41, u'x');
    // Two x's become one character, so the expected text is 40 characters long.
    expected.replace(at, 2, QStringLiteral(u"é"));
    // This body has to parse; an exception here fails the test.
    EXPECT_EQ(VariantToText(ChildValue(ParseXml(head + text + tail)->document_element(), "v")),
              expected);
  }
}

// ---------------------------------------------------------------- reading in pieces

// A body read in pieces gives the root's child elements exactly as the whole
// document holds them, or declines (and ParseXml then reads the body whole);
// a fault inside a piece is never a success.
struct PiecesCase {
  // Used as the test's name.
  const char* label;
  QByteArray body;
  // Checked exactly for pieces of one byte; larger pieces may also take a body that pieces of one
  // byte decline.
  bool read;  // taken in pieces (false: declined)
};

class ReadInPieces : public testing::TestWithParam<PiecesCase> {};

// The whole parse is the reference: its element children, written out, and its root attributes are
// what a read in pieces has to give.
TEST_P(ReadInPieces, GivesTheChildrenOfTheWholeDocumentOrDeclines) {
  const PiecesCase& c = GetParam();
  std::vector<std::string> whole;
  std::string wholeAttributes;
  // A body that ParseXml refuses must be refused by ReadRootChildren at every piece size, whatever
  // the case's flag says.
  bool wellFormed = true;
  try {
    const auto document = ParseXml(c.body);
    const pugi::xml_node root = document->document_element();
    wholeAttributes = attributesOf(root);
    // Only element nodes are kept, because text, comments, PIs and CDATA between children never
    // reach onChild.
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
      if (child.type() == pugi::node_element) whole.push_back(written(child));
  } catch (const XmlError&) {
    wellFormed = false;
  }
  // Piece sizes: a split after every child, a few, and one piece.
  for (const size_t pieceSize : {size_t(1), size_t(40), size_t(1) << 20}) {
    std::string attributes;
    const std::vector<std::string> pieces = readInPieces(c.body, pieceSize, &attributes);
    const bool read = pieces != std::vector<std::string>{"(refused)"};
    if (!wellFormed) {
      EXPECT_FALSE(read) << "a faulty body read as a success, pieces of " << pieceSize;
      continue;
    }
    // Only pieces of one byte must match the flag both ways; larger pieces are only held to taking
    // what the flag marks as taken.
    if (pieceSize > 1) {
      // Larger pieces never decline what the smallest ones take.
      if (c.read) {
        EXPECT_TRUE(read) << "pieces of " << pieceSize;
      }
    } else {
      EXPECT_EQ(read, c.read);
    }
    // A declined read has nothing to compare; ParseXml reads such a body whole.
    if (!read) continue;
    // Children and root attributes must both equal the whole parse, so a piece read without the
    // root's declarations or with a different root would fail here.
    EXPECT_EQ(pieces, whole) << "pieces of " << pieceSize;
    EXPECT_EQ(attributes, wholeAttributes) << "pieces of " << pieceSize;
  }
}

// A case marked false whose body is well-formed must be declined at pieces of one byte; the last
// group is faulty, so every piece size must refuse them. The UTF-16 body passes its length because
// it holds NULs. "<r/>" is declined while "<r></r>" is taken.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ReadInPieces,
    testing::Values(
        PiecesCase{"service_form",
                   "<?xml version='1.0' encoding='UTF-8'?>\n<r xmlns='urn:a' xmlns:svc='urn:s' "
                   "svc:rev='7'>\n  <c svc:created='x'><id>1</id><f><v>Zo\xC3\xAB</v></f></c>\n"
                   "  <c><id>2</id></c><c><id>3</id><f/></c>\n</r>\n",
                   true},
        PiecesCase{"byte_order_mark", "\xEF\xBB\xBF<r><c><id>1</id></c><c><id>2</id></c></r>",
                   true},
        PiecesCase{"no_children", "<r xmlns='urn:a'></r>", true},
        PiecesCase{"empty_root", "<r/>", false},
        PiecesCase{"text_comments_and_pis_between_children",
                   "<r>text<c><id>1</id></c><!-- c --><?pi x?><![CDATA[<c>]]><c><id>2</id></c>"
                   "more</r>",
                   true},
        PiecesCase{"other_children_between",
                   "<r><c><id>1</id></c><d><id>9</id></d><c><id>2</id></c></r>", true},
        // The root's declarations are what the children's names resolve with:
        // a:id is in the parent's namespace only through xmlns:a on the root.
        PiecesCase{"prefix_declared_on_the_root",
                   "<r xmlns='urn:a' xmlns:a='urn:a' xmlns:o='urn:o'><c><o:id>8</o:id>"
                   "<a:id>7</a:id></c><c><id>2</id></c></r>",
                   true},
        PiecesCase{"escaped_namespace_name",
                   "<r xmlns='urn:a&amp;&lt;&quot;b' xmlns:p=\"urn:'\"><p:c><id>1</id></p:c>"
                   "<c><id>2</id></c></r>",
                   true},
        PiecesCase{"undeclared_default", "<r xmlns='urn:a'><c xmlns=''><id>1</id></c></r>", true},
        PiecesCase{"attribute_values_with_markup",
                   "<r><c b=\"x>y\" d='/'><id>1</id></c><c><id>2</id></c></r>", true},
        // End tags of the children's name that end no child: such a piece is
        // not well-formed alone, and the body is read whole instead.
        PiecesCase{"end_tag_in_a_comment", "<r><c><id>1</id></c><!-- </c> --><c/></r>", false},
        PiecesCase{"end_tag_in_cdata", "<r><c><id><![CDATA[</c>]]></id></c><c/></r>", false},
        PiecesCase{"end_tag_in_an_attribute_value", "<r><c a='</c>'><id>1</id></c><c/></r>", false},
        PiecesCase{"nested_child_of_the_same_name", "<r><c><c><id>1</id></c></c><c/></r>", false},
        PiecesCase{"root_end_tag_in_the_epilog", "<r><c/></r><!-- </r> -->", false},
        PiecesCase{"utf16", QByteArray("\xFF\xFE<\0r\0/\0>\0", 10), false},
        PiecesCase{"doctype", "<!DOCTYPE r><r><c/></r>", false},
        // Faults in a later piece.
        PiecesCase{"mismatched_tag_in_a_later_child", "<r><c/><c><id>1</d></c><c/></r>", false},
        PiecesCase{"unclosed_child", "<r><c><id>1</id></c><c><id>2</id></r>", false},
        PiecesCase{"unclosed_root", "<r><c><id>1</id></c><c/>", false},
        PiecesCase{"child_closing_the_root", "<r><c/></r><c/></r>", false},
        PiecesCase{"second_root_after", "<r><c/></r><s/>", false},
        PiecesCase{"text_after_the_root", "<r><c/></r>x", false},
        PiecesCase{"invalid_utf8_in_a_child", "<r><c/><c>\xC3(</c></r>", false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

// Many pieces on several threads: each child reaches onChild with the number
// of its piece, so that the pieces joined in order are the document's
// children; an exception from one child stops the read and comes back.
TEST(ReadConcurrently, PiecesJoinedInOrderAreTheDocumentsChildren) {
  // Four hundred children with ids 0 to 399, each followed by a line feed, inside a root that
  // declares a default namespace.
  QByteArray body = "<r xmlns='urn:a'>";
  for (int i = 0; i < 400; ++i) body += "<c><id>" + QByteArray::number(i) + "</id></c>\n";
  body += "</r>";
  for (const int threads : {1, 2, 4}) {
    for (const size_t pieceSize : {size_t(1), size_t(100)}) {
      std::vector<std::vector<std::string>> pieces;
      // The root callback receives the number of pieces and sizes the table, so onChild can store
      // each id under the number of its piece.
      const bool read = ReadRootChildren(
          body, [&](const pugi::xml_node&, size_t count) { pieces.resize(count); },
          [&](size_t piece, const pugi::xml_node& child) {
            // Each call adds to the list of its own piece; the order within a piece is the
            // document's.
            pieces[piece].push_back(VariantToText(ChildValue(child, "id")).toStdString());
          },
          threads, pieceSize);
      // ASSERT stops this test at the first failing combination, since the checks after it would
      // index empty tables.
      ASSERT_TRUE(read);
      std::vector<std::string> joined;
      // Concatenating the pieces in index order must restore the document's order, whatever thread
      // handled each piece.
      for (const auto& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
      ASSERT_EQ(joined.size(), 400u) << threads << " threads";
      // Comparing each position with its own number catches both lost children and children out of
      // order.
      for (int i = 0; i < 400; ++i) EXPECT_EQ(joined[size_t(i)], std::to_string(i));
    }
  }
}

// With pieces of one byte, the child whose id is 250 throws in onChild at every thread count, and
// ReadRootChildren must pass that exception out with its own type.
TEST(ReadConcurrently, AnExceptionFromAChildComesBack) {
  QByteArray body = "<r>";
  for (int i = 0; i < 400; ++i) body += "<c><id>" + QByteArray::number(i) + "</id></c>";
  body += "</r>";
  for (const int threads : {1, 2, 4}) {
    EXPECT_THROW(ReadRootChildren(
                     body, [](const pugi::xml_node&, size_t) {},
                     [](size_t, const pugi::xml_node& child) {
                       if (VariantToText(ChildValue(child, "id")) == QStringLiteral("250"))
                         throw ConversionError("child 250");
                     },
                     threads, 1),
                 ConversionError)
        << threads << " threads";
  }
}

// ---------------------------------------------------------------- child lookup

struct LookupCase {
  // Used as the test's name.
  const char* label;
  // Parsed with ParseXml; the parent is the node whose attribute p is 1.
  const char* document;
  const char* name;
  const char* expected;  // value of attribute m of the child found; nullptr: none found
};

class FindChildCase : public testing::TestWithParam<LookupCase> {};

// The parent is the element with attribute p="1".
TEST_P(FindChildCase, FindsTheFirstChildOfTheNameInTheParentsNamespace) {
  // find_node walks the whole tree depth-first; as_int gives 0 for a missing attribute, so only
  // the node marked p='1' is picked.
  const LookupCase& c = GetParam();
  const auto document = ParseXml(QByteArray(c.document));
  const pugi::xml_node parent =
      document->find_node([](const pugi::xml_node& n) { return n.attribute("p").as_int() == 1; });
  ASSERT_TRUE(parent);
  // Cases that expect a match check it by the child's attribute m, which tells apart children of
  // the same name.
  const pugi::xml_node found = FindChild(parent, c.name);
  if (c.expected)
    EXPECT_STREQ(found.attribute("m").value(), c.expected);
  else
    EXPECT_FALSE(found) << found.name();

  // The one-pass form finds the same node, also next to other names.
  const ChildName names[] = {"zz", c.name, "id"};
  pugi::xml_node all[3];
  // The count of three has to match the lengths of both arrays.
  FindChildren(parent, names, 3, all);
  EXPECT_EQ(all[1], found);
  EXPECT_EQ(all[2], FindChild(parent, "id"));
}

// From the cases: a child matches when its local name equals the name and its namespace equals the
// parent's, whatever prefix either uses; a parent in no namespace takes a child in any namespace;
// a prefix that no declaration binds counts as no namespace; names are case-sensitive, and the
// first match wins.
INSTANTIATE_TEST_SUITE_P(
    Namespaces, FindChildCase,
    testing::Values(
        LookupCase{"default_namespace_plain_child",
                   "<r xmlns='urn:a' p='1'>text<!--c--><id m='1'/></r>", "id", "1"},
        LookupCase{"first_of_two", "<r xmlns='urn:a' p='1'><id m='1'/><id m='2'/></r>", "id", "1"},
        LookupCase{"names_are_case_sensitive", "<r p='1'><ID m='1'/><Id m='2'/></r>", "id",
                   nullptr},
        LookupCase{"other_namespace_prefix_skipped",
                   "<r xmlns='urn:a' xmlns:s='urn:s' p='1'><s:id m='1'/><id m='2'/></r>", "id",
                   "2"},
        LookupCase{"same_namespace_other_prefix_matches_by_local_name",
                   "<r xmlns='urn:a' xmlns:q='urn:a' p='1'><q:id m='1'/><id m='2'/></r>", "id",
                   "1"},
        LookupCase{"qualified_name_matches",
                   "<r xmlns='urn:a' xmlns:q='urn:a' p='1'><q:id m='1'/></r>", "q:id", "1"},
        LookupCase{"no_namespace_parent_takes_any",
                   "<r xmlns:s='urn:s' p='1'><s:id m='1'/><id m='2'/></r>", "id", "1"},
        LookupCase{"no_namespace_parent_takes_other_default",
                   "<r p='1'><id xmlns='urn:x' m='1'/></r>", "id", "1"},
        LookupCase{"child_redeclares_default",
                   "<r xmlns='urn:a' p='1'><id xmlns='urn:b' m='1'/></r>", "id", nullptr},
        LookupCase{"child_undeclares_default", "<r xmlns='urn:a' p='1'><id xmlns='' m='1'/></r>",
                   "id", nullptr},
        LookupCase{"child_redeclares_same_uri",
                   "<r xmlns='urn:a' p='1'><id xmlns='urn:a' m='1'/></r>", "id", "1"},
        LookupCase{"prefixed_parent_default_child_same_uri",
                   "<q:r xmlns:q='urn:a' xmlns='urn:a' p='1'><id m='1'/></q:r>", "id", "1"},
        LookupCase{"prefixed_parent_child_without_namespace",
                   "<q:r xmlns:q='urn:a' p='1'><id m='1'/><q:id m='2'/></q:r>", "id", "2"},
        LookupCase{"declaration_on_middle_ancestor",
                   "<a xmlns='urn:a'><b xmlns:q='urn:b'><c p='1'><q:id m='1'/><id m='2'/></c></b>"
                   "</a>",
                   "id", "2"},
        LookupCase{"parent_namespace_from_ancestor_prefix",
                   "<a xmlns:q='urn:q'><q:c p='1'><id m='1'/><q:id m='2'/></q:c></a>", "id", "2"},
        LookupCase{"unbound_prefix_counts_as_no_namespace", "<r p='1'><z:id m='1'/></r>", "id",
                   "1"},
        LookupCase{"absent", "<r p='1'><ids m='1'/><i m='2'/></r>", "id", nullptr}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

// ---------------------------------------------------------------- values

struct ValueCase {
  // Used as the test's name.
  const char* label;
  // Wrapped in a root that declares a default namespace and the svc prefix.
  const char* content;  // inner XML of <r>
  // nullopt means the child has no value: it is absent, empty or white space only.
  std::optional<QString> expected;
  // When true, ChildValue and the read in pieces must both raise XmlError, and expected is not
  // used.
  bool raises = false;
};

class ChildValueCase : public testing::TestWithParam<ValueCase> {};

TEST_P(ChildValueCase, GivesNoValueTextOrError) {
  const ValueCase& c = GetParam();
  // The body is built from its parts so that the same bytes go to ParseXml and to
  // ReadRootChildren.
  const QByteArray body = QByteArray("<r xmlns='urn:a' xmlns:svc='urn:s'>") + c.content + "</r>";
  const auto document = ParseXml(body);
  const pugi::xml_node root = document->document_element();
  // The same element read in pieces, where its leading text is parsed as
  // its value rather than as a child node.
  std::optional<XmlValue> inPieces;
  // Reads with one thread and pieces of one byte and keeps the value of the first child named "v";
  // strcmp compares the name as written, prefix included.
  auto readValueInPieces = [&] {
    return ReadRootChildren(
        body, [](const pugi::xml_node&, size_t) {},
        [&](size_t, const pugi::xml_node& child) {
          // The check on inPieces keeps the first "v" only, as ChildValue does with first_of_two.
          if (!inPieces && std::strcmp(child.name(), "v") == 0) inPieces = NodeValue(child);
        },
        1, 1);
  };
  // The raising cases return early, since they have no value to compare.
  if (c.raises) {
    EXPECT_THROW(ChildValue(root, "v"), XmlError);
    EXPECT_THROW(readValueInPieces(), XmlError);
    return;
  }
  const XmlValue value = ChildValue(root, "v");
  EXPECT_EQ(value, c.expected);
  // NodeUtf8 gives the value's UTF-8 text or a null pointer, and null has to mean what nullopt
  // means for ChildValue.
  const char* raw = NodeUtf8(FindChild(root, "v"));
  EXPECT_EQ(raw ? std::optional<QString>(QString::fromUtf8(raw)) : std::nullopt, c.expected);
  ASSERT_TRUE(readValueInPieces());
  // inPieces is empty when no "v" reached onChild and holds nullopt when one had no value;
  // value_or folds both into nullopt, so an absent child compares like an empty one.
  EXPECT_EQ(inPieces.value_or(std::nullopt), c.expected);
}

// Empty elements, white space only and an empty CDATA give no value, but a CDATA of one space is a
// value. Literal CR LF and lone CR become LF while &#13;&#10; stays CR LF. Any content other than
// a single text or a single CDATA raises, a lone comment included.
INSTANTIATE_TEST_SUITE_P(
    Rule6, ChildValueCase,
    testing::Values(
        ValueCase{"absent", "<w>x</w>", std::nullopt}, ValueCase{"empty_tag", "<v/>", std::nullopt},
        ValueCase{"empty_pair", "<v></v>", std::nullopt},
        ValueCase{"whitespace_only", "<v>  \n </v>", std::nullopt},
        ValueCase{"empty_cdata", "<v><![CDATA[]]></v>", std::nullopt},
        ValueCase{"text", "<v>abc</v>", QStringLiteral("abc")},
        ValueCase{"text_keeps_its_spaces", "<v> a b </v>", QStringLiteral(" a b ")},
        ValueCase{"references", "<v>&lt;&amp;&#233;&#x1F600;</v>", QStringLiteral(u"<&é😀")},
        ValueCase{"cdata", "<v><![CDATA[<x> &amp; ]]></v>", QStringLiteral("<x> &amp; ")},
        ValueCase{"whitespace_cdata_is_a_value", "<v><![CDATA[ ]]></v>", QStringLiteral(" ")},
        ValueCase{"line_ends", "<v>a\r\nb\rc&#13;&#10;d</v>", QStringLiteral("a\nb\nc\r\nd")},
        ValueCase{"first_of_two", "<v>1</v><v>2</v>", QStringLiteral("1")},
        ValueCase{"element_content", "<v><x>1</x></v>", std::nullopt, true},
        ValueCase{"empty_element_content", "<v><x/></v>", std::nullopt, true},
        ValueCase{"text_and_element", "<v>a<x/></v>", std::nullopt, true},
        ValueCase{"text_and_comment", "<v>a<!--c--></v>", std::nullopt, true},
        ValueCase{"comment_only", "<v><!--c--></v>", std::nullopt, true},
        ValueCase{"text_and_cdata", "<v>a<![CDATA[b]]></v>", std::nullopt, true},
        ValueCase{"processing_instruction", "<v><?p q?></v>", std::nullopt, true}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

// The offset is that of the element's name: in "<r><type>" the '<' is at 3 and the name begins at
// 4.
TEST(XmlValues, ElementContentErrorNamesTheElementAndItsOffset) {
  // Only the lookup, not the parse, may throw; the parse is outside the try block.
  const auto document = ParseXml("<r><type><b/></type></r>");
  try {
    ChildValue(document->document_element(), "type");
    FAIL() << "no error";
  } catch (const XmlError& e) {
    EXPECT_STREQ(e.what(),
                 "The service's answer holds an element <type> whose content is not a single text "
                 "(at offset 4)");
  }
}

// Attributes are looked up by the prefix and name as written, without namespace lookup.
TEST(XmlValues, AttributesAreLookedUpByTheirQualifiedName) {
  const auto document =
      ParseXml("<r xmlns:svc='urn:s' xmlns:x='urn:s' svc:rev='7' x:count='3' svc:empty=''/>");
  const pugi::xml_node root = document->document_element();
  EXPECT_EQ(AttributeValue(root, "svc:rev"), QStringLiteral("7"));
  // An unprefixed name does not find a prefixed attribute of the same local name.
  EXPECT_EQ(AttributeValue(root, "rev"), std::nullopt);
  // Same namespace behind another prefix: not the same attribute.
  EXPECT_EQ(AttributeValue(root, "svc:count"), std::nullopt);
  // An attribute whose value is empty gives no value, like a missing one.
  EXPECT_EQ(AttributeValue(root, "svc:empty"), std::nullopt);
  EXPECT_EQ(AttributeValue(root, "svc:absent"), std::nullopt);
}

TEST(XmlValues, Conversions) {
  // No value converts to an empty QString.
  EXPECT_EQ(VariantToText(std::nullopt), QString());
  EXPECT_EQ(VariantToText(QStringLiteral("x")), QStringLiteral("x"));

  // The id is the UTF-8 encoding of the text, so Ü becomes its two bytes.
  EXPECT_EQ(ValueToId(QStringLiteral("a1-Ü")), QByteArray("a1-\xC3\x9C"));
  EXPECT_THROW(ValueToId(std::nullopt), ConversionError);

  // A leading minus sign is accepted.
  EXPECT_EQ(ValueToInt(QStringLiteral("-42")), -42);
  struct Bad {
    XmlValue value;
    const char* message;
  };
  // No value is reported as ''; leading white space and trailing letters are refused; 2147483648
  // is one more than the largest 32-bit signed int, so it is out of range.
  for (const Bad& bad :
       {Bad{std::nullopt, "'' is not a valid integer value"},
        Bad{QStringLiteral("4x"), "'4x' is not a valid integer value"},
        Bad{QStringLiteral(" 4"), "' 4' is not a valid integer value"},
        Bad{QStringLiteral("2147483648"), "'2147483648' is not a valid integer"}}) {
    try {
      ValueToInt(bad.value);
      // Reached only when no exception is thrown; the message names the case.
      ADD_FAILURE() << bad.message;
    } catch (const ConversionError& e) {
      EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos) << e.what();
    }
  }

  // No value converts to 0.0 rather than raising.
  EXPECT_EQ(ValueToDateTime(std::nullopt), 0.0);
  // The conversion must give the same number as ParseXsDateTime for the same text.
  EXPECT_EQ(ValueToDateTime(QStringLiteral("2008-05-01T10:00:00Z")),
            ParseXsDateTime(QStringLiteral("2008-05-01T10:00:00Z")));
  EXPECT_THROW(ValueToDateTime(QStringLiteral("yesterday")), ConversionError);
}

// ---------------------------------------------------------------- get-or-add, writing

TEST(XmlWriting, ChildElementAddsAnEmptyElementOnlyWhenAbsent) {
  // Parsed without white space, so the root's first child is fields itself.
  const auto document =
      ParseXml("<r xmlns='urn:a'><fields><value><city>Bonn</city></value></fields></r>");
  pugi::xml_node fields = document->document_element().first_child();
  // The element exists, so ChildElement returns it and adds nothing.
  const pugi::xml_node value = ChildElement(fields, "value");
  EXPECT_EQ(VariantToText(ChildValue(value, "city")), QStringLiteral("Bonn"));
  // An absent child is created empty and appended after the element's existing children.
  const pugi::xml_node missing = ChildElement(value, "street");
  ASSERT_TRUE(missing);
  // The new element is empty, so it has no value.
  EXPECT_EQ(NodeValue(missing), std::nullopt);
  // A second call finds the element added before instead of adding another.
  EXPECT_EQ(ChildElement(value, "street"), missing);
  // The added element appears as street after city, and the declaration is written ahead of the
  // root.
  EXPECT_EQ(SerializeXml(*document),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r xmlns=\"urn:a\"><fields><value>"
            "<city>Bonn</city><street/></value></fields></r>");
}

TEST(XmlWriting, SetChildTextAndSerializeRoundTrip) {
  // Built without ParseXml, so the document has no declaration of its own.
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("contactsync");
  root.append_attribute("xmlns") = "urn:pellucard:contactsync";
  // Holds every character that needs escaping, non-ASCII text, a CR LF pair and a lone CR.
  const QString text = QStringLiteral(u"a & b < c > d \"e\" 'f' Zoë 😀\r\nnext\rline");
  SetChildText(root, "notes", QStringLiteral("old"));
  // Setting a name that is already present reuses the element: notes stays the root's first child
  // and its old text is replaced.
  const pugi::xml_node notes = SetChildText(root, "notes", text);
  // The QByteArray overload writes the bytes as text, read back as "42".
  SetChildText(root, "id", QByteArray("42"));
  // An empty QString leaves the element empty, written as <empty/>.
  SetChildText(root, "empty", QString());
  EXPECT_EQ(root.first_child(), notes);

  // SerializeXml adds the declaration here too, though the document holds none.
  const QByteArray out = SerializeXml(document);
  EXPECT_TRUE(out.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><contactsync "))
      << out.constData();
  // A CR LF pair goes out as it is (a reader takes it for one line feed); a
  // lone CR as a character reference, so that it arrives.
  EXPECT_TRUE(out.contains("\r\nnext&#13;line")) << out.constData();
  EXPECT_TRUE(out.contains("a &amp; b &lt; c &gt; d"));
  EXPECT_TRUE(out.contains("<empty/>"));

  const auto back = ParseXml(out);
  const pugi::xml_node r = back->document_element();
  // Only the CR LF pair becomes a line feed on reading; the lone CR, sent as &#13;, comes back as
  // CR.
  EXPECT_EQ(ChildValue(r, "notes"),
            QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  EXPECT_EQ(ChildValue(r, "id"), QStringLiteral("42"));
  // An element written empty reads back as no value.
  EXPECT_EQ(ChildValue(r, "empty"), std::nullopt);
}

TEST(XmlWriting, SetChildTextReplacesElementContent) {
  // The old content mixes an element, text and a comment, all of which must go.
  const auto document = ParseXml("<r><v><x/>text<!--c--></v></r>");
  SetChildText(document->document_element(), "v", QStringLiteral("new"));
  // Only the new text remains inside v.
  EXPECT_EQ(SerializeXml(*document), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><v>new</v></r>");
}

TEST(XmlWriting, AParsedDeclarationIsNotWrittenTwice) {
  // The Latin-1 declaration is read, é is taken in as a Latin-1 byte, and the document is then
  // written in UTF-8.
  const auto document = ParseXml("<?xml version='1.0' encoding='ISO-8859-1'?><r>\xE9</r>");
  // Only the UTF-8 declaration that SerializeXml writes appears, and é comes out as its two UTF-8
  // bytes.
  EXPECT_EQ(SerializeXml(*document), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xC3\xA9</r>");
}

}  // namespace
