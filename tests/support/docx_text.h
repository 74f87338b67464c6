#pragma once
// Reading a saved main part's text around its bookmarks, independently of the document engine
// (header only, pugixml only, so that the fuzz targets check with it too).
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace brenmoor254::testing::docx_text {

// The body's text in three parts: before a bookmark's start, between its markers, after its end.
// Every paragraph ends with "\n", a tab is "\t"; deleted text is left out. Throws when the bookmark
// or its end after it is missing.
struct Around {
  std::string before, inside, after;
};

inline Around around(pugi::xml_node body, const std::string& name) {
  pugi::xml_node start = body.find_node([&](pugi::xml_node n) {
    return std::strcmp(n.name(), "w:bookmarkStart") == 0 && name == n.attribute("w:name").value();
  });
  if (!start) throw std::runtime_error("no bookmark " + name);
  std::string id = start.attribute("w:id").value();
  Around a;
  std::string* out = &a.before;
  auto walk = [&](auto&& self, pugi::xml_node n) -> void {
    for (pugi::xml_node c : n.children()) {
      if (c.type() != pugi::node_element) continue;
      std::string cn = c.name();
      if (c == start) out = &a.inside;
      else if (out == &a.inside && cn == "w:bookmarkEnd" && id == c.attribute("w:id").value()) out = &a.after;
      else if (cn == "w:t") *out += c.child_value();
      else if (cn == "w:tab") *out += "\t";
      else if (cn != "w:del" && cn != "w:moveFrom") self(self, c);
      if (cn == "w:p") *out += "\n";
    }
  };
  walk(walk, body);
  if (out != &a.after) throw std::runtime_error("bookmark without end after its start " + name);
  return a;
}

// Names of the bookmarks without an end of their id after their start.
inline std::vector<std::string> misplaced_bookmarks(pugi::xml_node body) {
  std::vector<std::pair<std::string, std::string>> open;  // id, name; gone when their end is met
  auto walk = [&](auto&& self, pugi::xml_node n) -> void {
    for (pugi::xml_node c : n.children()) {
      std::string id = c.attribute("w:id").value();
      if (std::strcmp(c.name(), "w:bookmarkStart") == 0) {
        open.emplace_back(id, c.attribute("w:name").value());
      } else if (std::strcmp(c.name(), "w:bookmarkEnd") == 0) {
        for (auto it = open.begin(); it != open.end(); ++it)
          if (it->first == id) {
            open.erase(it);
            break;
          }
      }
      self(self, c);
    }
  };
  walk(walk, body);
  std::vector<std::string> names;
  for (auto& o : open) names.push_back(o.second);
  return names;
}

}  // namespace brenmoor254::testing::docx_text
