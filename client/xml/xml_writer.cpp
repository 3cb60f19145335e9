// Writing: texts of elements, and a document serialised as the service reads it.
#include <cstring>

#include "xml.h"

namespace {

// Writes the line breaks of written text so that the reader stores those the
// text means. A reader's line-end normalisation turns a CR LF pair into LF,
// the break of the service's own texts (which the contact reader shows as
// CR LF): such a pair is written as it is. Every other carriage return
// becomes a character reference, which a reader keeps as a carriage return.
// Attribute values already arrive escaped; the documents written here hold no
// CDATA sections or comments, the only places where a reference would not be
// read back.
class LineBreakWriter : public pugi::xml_writer {
 public:
  explicit LineBreakWriter(QByteArray& out) : out_(out) {}
  void write(const void* data, size_t size) override {
    const char* p = static_cast<const char*>(data);
    const char* end = p + size;
    if (crPending_ && p < end) {
      writeCr(*p == '\n');
      crPending_ = false;
    }
    while (p < end) {
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p)));
      if (!cr) {
        out_.append(p, end - p);
        break;
      }
      out_.append(p, cr - p);
      p = cr + 1;
      if (p == end) {
        crPending_ = true;  // the next piece tells what follows it
        break;
      }
      writeCr(*p == '\n');
    }
  }
  // After the last piece: a carriage return at the very end ends no pair.
  void finish() {
    if (crPending_) writeCr(false);
    crPending_ = false;
  }

 private:
  void writeCr(bool beforeLineFeed) { out_.append(beforeLineFeed ? "\r" : "&#13;"); }

  QByteArray& out_;
  bool crPending_ = false;
};

}  // namespace

pugi::xml_node SetChildText(pugi::xml_node parent, const char* name, const QByteArray& text) {
  pugi::xml_node child = ChildElement(parent, name);
  while (pugi::xml_node content = child.first_child()) child.remove_child(content);
  if (!text.isEmpty()) child.append_child(pugi::node_pcdata).set_value(text.constData());
  return child;
}

pugi::xml_node SetChildText(pugi::xml_node parent, const char* name, const QString& text) {
  return SetChildText(parent, name, text.toUtf8());
}

QByteArray SerializeXml(const pugi::xml_document& document) {
  QByteArray out("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  LineBreakWriter writer(out);
  for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_declaration) continue;
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  }
  writer.finish();
  return out;
}
