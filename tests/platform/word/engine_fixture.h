#pragma once
// Small Word packages written for the engine tests.
#include <string>

#include "platform/word/document.h"
#include "platform/word/package.h"
#include "support/docx_reader.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {

inline constexpr const char* kDocumentMain =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline constexpr const char* kTemplateMain =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";

// Writes a package whose body is `body` (settings given or none) and returns its path.
inline std::string write_package(const TempDir& dir, const std::string& name, const std::string& body,
                                 const std::string& settings = "", const char* main_type = kTemplateMain) {
  word::Package p;
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" ContentType=\"" + std::string(main_type) + "\"/>";
  if (!settings.empty())
    types += "<Override PartName=\"/word/settings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>";
  types += "</Types>";
  p.set("[Content_Types].xml", types);
  p.set("_rels/.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
        "</Relationships>");
  p.set("word/document.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
            body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:left=\"1440\" w:right=\"1440\" w:top=\"1440\" w:bottom=\"1440\"/></w:sectPr></w:body></w:document>");
  if (!settings.empty()) {
    p.set("word/_rels/document.xml.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" Target=\"settings.xml\"/>"
          "</Relationships>");
    p.set("word/settings.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
              settings + "</w:settings>");
  }
  std::string path = dir.file(name);
  p.write(path);
  return path;
}

// A test of the engine on packages it writes itself: open one around a body, save a document
// and read it back independently.
class EngineTest : public ::testing::Test {
 protected:
  std::shared_ptr<word::Document> open(const std::string& body) {
    return word::Document::from_template(write_package(dir_, "t.dotx", body));
  }
  DocxReader saved(word::Document& doc) {
    doc.save_as(dir_.file("out.docx"));
    return DocxReader(dir_.file("out.docx"));
  }
  TempDir dir_;
};

}  // namespace brenmoor254::testing
