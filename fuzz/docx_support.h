#pragma once
// What the .docx fuzz targets share: a scratch folder, a valid package around a main part, and
// the checks every target makes of a document it saved.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <pugixml.hpp>

#include "platform/automation/error.h"
#include "platform/word/document.h"
#include "platform/word/package.h"

namespace brenmoor254::fuzzing {

// A folder of this process for the files of one input, removed when the process ends.
inline const std::string& scratch_dir() {
  // Never destroyed: the exit handler that removes the folder still needs its name.
  static const std::string& dir = *[] {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    auto* name = new std::string(base + "/brenmoor254-docx-fuzz-XXXXXX");
    if (!::mkdtemp(name->data())) std::abort();
    std::atexit([] { std::filesystem::remove_all(scratch_dir()); });
    return name;
  }();
  return dir;
}

inline std::string scratch(const std::string& name) { return scratch_dir() + "/" + name; }

// A template package (content types, relationships, settings) around the given main part.
inline word::Package package_with(const std::string& document_xml) {
  word::Package p;
  p.set("[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml\"/>"
        "<Override PartName=\"/word/settings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
        "</Types>");
  p.set("_rels/.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
        "</Relationships>");
  p.set("word/_rels/document.xml.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" Target=\"settings.xml\"/>"
        "</Relationships>");
  p.set("word/settings.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:zoom w:percent=\"100\"/><w:defaultTabStop w:val=\"720\"/></w:settings>");
  p.set("word/document.xml", document_xml);
  return p;
}

// Reports a fault the engine must never show and stops, so that libFuzzer keeps the input.
[[noreturn]] inline void fault(const std::string& what) {
  std::fprintf(stderr, "docx fuzz: %s\n", what.c_str());
  std::abort();
}

// A failure the engine may give for a template it cannot handle: error 5, nothing else.
inline void expect_refusal(const automation::Error& e, const char* step) {
  if (e.number() != automation::errnum::InvalidCall) fault(std::string(step) + " failed with " + std::to_string(e.number()));
}

// The document the engine loads from a template, or null where it refuses it with 5.
inline std::shared_ptr<word::Document> load_or_refuse(const std::string& path) {
  try {
    return word::Document::from_template(path);
  } catch (const automation::Error& e) {
    expect_refusal(e, "loading");
    return nullptr;
  }
}

// Saves the document and checks that the engine opens what it wrote (its parts well-formed, its
// main part in the form loading gives).
inline void save_and_reopen(word::Document& doc, const std::string& path) {
  doc.save_as(path);
  try {
    word::Document::from_template(path);
  } catch (const automation::Error& e) {
    fault("a saved document does not open again: " + std::to_string(e.number()));
  }
}

}  // namespace brenmoor254::fuzzing
