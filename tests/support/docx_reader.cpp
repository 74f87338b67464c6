#include "support/docx_reader.h"

#include <zip.h>

#include <cstring>
#include <stdexcept>

namespace brenmoor254::testing {

namespace {

void load(pugi::xml_document& doc, const std::string& data, const std::string& name) {
  if (!doc.load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
    throw std::runtime_error("part is not well-formed XML: " + name);
}

void collect_text(pugi::xml_node n, std::string& out, bool& first_paragraph) {
  for (pugi::xml_node c : n.children()) {
    if (c.type() != pugi::node_element) continue;
    std::string name = c.name();
    if (name == "w:p") {
      if (!first_paragraph) out += "\n";
      first_paragraph = false;
    }
    if (name == "w:t") out += c.child_value();
    else if (name == "w:tab") out += "\t";
    else collect_text(c, out, first_paragraph);
  }
}

}  // namespace

DocxReader::DocxReader(const std::string& path) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!z) throw std::runtime_error("not a zip package: " + path);
  zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (!name || !f) {
      zip_discard(z);
      throw std::runtime_error("unreadable entry in " + path);
    }
    std::string data;
    char buf[8192];
    zip_int64_t got;
    while ((got = zip_fread(f, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(got));
    zip_fclose(f);
    parts_[name] = data;
  }
  zip_discard(z);
  load(document_, part("word/document.xml"), "word/document.xml");
  if (has("word/settings.xml")) load(settings_, part("word/settings.xml"), "word/settings.xml");
}

const std::string& DocxReader::part(const std::string& name) const {
  auto it = parts_.find(name);
  if (it == parts_.end()) throw std::runtime_error("no part " + name);
  return it->second;
}

std::string DocxReader::content_type(const std::string& part_name) const {
  pugi::xml_document types;
  load(types, part("[Content_Types].xml"), "[Content_Types].xml");
  for (pugi::xml_node o : types.child("Types").children("Override"))
    if (part_name == o.attribute("PartName").value()) return o.attribute("ContentType").value();
  return "";
}

std::vector<pugi::xml_node> DocxReader::body_tables() const {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node t : body().children("w:tbl")) out.push_back(t);
  return out;
}

std::string DocxReader::text(pugi::xml_node n) {
  std::string out;
  bool first = true;
  collect_text(n, out, first);
  return out;
}

std::vector<std::vector<std::string>> DocxReader::cells(pugi::xml_node tbl) {
  std::vector<std::vector<std::string>> rows;
  for (pugi::xml_node tr : tbl.children("w:tr")) {
    rows.emplace_back();
    for (pugi::xml_node tc : tr.children("w:tc")) rows.back().push_back(text(tc));
  }
  return rows;
}

bool DocxReader::cell_bold(pugi::xml_node tbl, std::size_t row, std::size_t column) {
  std::size_t r = 0;
  for (pugi::xml_node tr : tbl.children("w:tr")) {
    if (++r != row) continue;
    std::size_t c = 0;
    for (pugi::xml_node tc : tr.children("w:tc")) {
      if (++c != column) continue;
      bool any = false;
      for (pugi::xpath_node x : tc.select_nodes(".//w:r[w:t]")) {
        pugi::xml_node b = x.node().child("w:rPr").child("w:b");
        if (!b || std::strcmp(b.attribute("w:val").as_string("1"), "0") == 0) return false;
        any = true;
      }
      return any;
    }
  }
  throw std::runtime_error("no such cell");
}

bool DocxReader::has_bookmark(const std::string& name) const {
  return bool(body().find_node([&](pugi::xml_node n) {
    return std::strcmp(n.name(), "w:bookmarkStart") == 0 && name == n.attribute("w:name").value();
  }));
}

std::string DocxReader::bookmark_text(const std::string& name) const {
  pugi::xml_node start = body().find_node([&](pugi::xml_node n) {
    return std::strcmp(n.name(), "w:bookmarkStart") == 0 && name == n.attribute("w:name").value();
  });
  if (!start) throw std::runtime_error("no bookmark " + name);
  std::string id = start.attribute("w:id").value();
  // Walk the document in order from the start marker to the end marker.
  std::string out;
  bool inside = false, done = false;
  auto walk = [&](auto&& self, pugi::xml_node n) -> void {
    for (pugi::xml_node c : n.children()) {
      if (done || c.type() != pugi::node_element) continue;
      std::string cn = c.name();
      if (c == start) inside = true;
      else if (cn == "w:bookmarkEnd" && id == c.attribute("w:id").value()) done = true;
      else if (inside && cn == "w:t") out += c.child_value();
      else if (inside && cn == "w:p" && !out.empty()) out += "\n", self(self, c);
      else self(self, c);
    }
  };
  walk(walk, body());
  if (!done) throw std::runtime_error("bookmark without end " + name);
  return out;
}

}  // namespace brenmoor254::testing

namespace brenmoor254::testing {

DocxReader::Around DocxReader::text_around(const std::string& name) const { return docx_text::around(body(), name); }

std::vector<std::string> DocxReader::misplaced_bookmarks() const { return docx_text::misplaced_bookmarks(body()); }

}  // namespace brenmoor254::testing
