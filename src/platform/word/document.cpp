#include "platform/word/document.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/automation/error.h"
#include "platform/text/text.h"
#include "platform/word/canonical.h"
#include "platform/word/ooxml.h"
#include "platform/word/selection.h"
#include "platform/word/table.h"

namespace brenmoor254::word {

using automation::Error;
using pugi::xml_node;

namespace {

constexpr const char* kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kRelsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kSettingsRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings";
constexpr const char* kStylesRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char* kSettingsType = "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
constexpr const char* kDocumentType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr const char* kTemplateType = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
constexpr const char* kMacroDocumentType = "application/vnd.ms-word.document.macroEnabled.main+xml";
constexpr const char* kMacroTemplateType = "application/vnd.ms-word.template.macroEnabledTemplate.main+xml";

// The children of w:settings in the order of the schema (those after the protection are listed
// as far as documents commonly carry them).
constexpr const char* kSettingsOrder[] = {
    "w:writeProtection", "w:view", "w:zoom", "w:removePersonalInformation", "w:removeDateAndTime",
    "w:doNotDisplayPageBoundaries", "w:displayBackgroundShape", "w:printPostScriptOverText",
    "w:printFractionalCharacterWidth", "w:printFormsData", "w:embedTrueTypeFonts", "w:embedSystemFonts",
    "w:saveSubsetFonts", "w:saveFormsData", "w:mirrorMargins", "w:alignBordersAndEdges",
    "w:bordersDoNotSurroundHeader", "w:bordersDoNotSurroundFooter", "w:gutterAtTop", "w:hideSpellingErrors",
    "w:hideGrammaticalErrors", "w:activeWritingStyle", "w:proofState", "w:formsDesign", "w:attachedTemplate",
    "w:linkStyles", "w:stylePaneFormatFilter", "w:stylePaneSortMethod", "w:documentType", "w:mailMerge",
    "w:revisionView", "w:trackRevisions", "w:doNotTrackMoves", "w:doNotTrackFormatting",
    "w:documentProtection", "w:autoFormatOverride", "w:styleLockTheme", "w:styleLockQFSet",
    "w:defaultTabStop", "w:autoHyphenation", "w:consecutiveHyphenLimit", "w:hyphenationZone",
    "w:doNotHyphenateCaps", "w:showEnvelope", "w:summaryLength", "w:clickAndTypeStyle",
    "w:defaultTableStyle", "w:evenAndOddHeaders", "w:bookFoldRevPrinting", "w:bookFoldPrinting",
    "w:bookFoldPrintingSheets", "w:drawingGridHorizontalSpacing", "w:drawingGridVerticalSpacing",
    "w:displayHorizontalDrawingGridEvery", "w:displayVerticalDrawingGridEvery",
    "w:doNotUseMarginsForDrawingGridOrigin", "w:drawingGridHorizontalOrigin", "w:drawingGridVerticalOrigin",
    "w:doNotShadeFormData", "w:noPunctuationKerning", "w:characterSpacingControl", "w:printTwoOnOne",
    "w:strictFirstAndLastChars", "w:noLineBreaksAfter", "w:noLineBreaksBefore", "w:savePreviewPicture",
    "w:doNotValidateAgainstSchema", "w:saveInvalidXml", "w:ignoreMixedContent", "w:alwaysShowPlaceholderText",
    "w:doNotDemarcateInvalidXml", "w:saveXmlDataOnly", "w:useXSLTWhenSaving", "w:saveThroughXslt",
    "w:showXMLTags", "w:alwaysMergeEmptyNamespace", "w:updateFields", "w:hdrShapeDefaults", "w:footnotePr",
    "w:endnotePr", "w:compat", "w:docVars", "w:rsids", "m:mathPr", "w:attachedSchema", "w:themeFontLang",
    "w:clrSchemeMapping", "w:doNotIncludeSubdocsInStats", "w:doNotAutoCompressPictures", "w:forceUpgrade",
    "w:captions", "w:readModeInkLockDown", "w:smartTagType", "sl:schemaLibrary", "w:shapeDefaults",
    "w:doNotEmbedSmartTags", "w:decimalSymbol", "w:listSeparator"};

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;

Error not_word(const std::string& path, const std::string& why) {
  return Error(automation::errnum::InvalidCall, u"The file is not a Word document or template: " +
                                                    text::from_utf8(path) + u" (" + text::from_utf8(why) + u")");
}

Error no_such_member() {
  return Error(5941, u"The requested member of the collection does not exist.");
}

void parse(pugi::xml_document& doc, const std::string& data, const std::string& path, const std::string& part) {
  pugi::xml_parse_result r = doc.load_buffer(data.data(), data.size(), kParseOptions, pugi::encoding_auto);
  if (!r) throw not_word(path, part + ": " + r.description());
}

std::string serialize(const pugi::xml_document& doc) {
  struct Writer : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
  } w;
  w.out.reserve(1 << 18);  // grown once or not at all for a statement's main part
  doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(w.out);
}

// "/word/document.xml" or "word/document.xml" relative to a source folder -> "word/document.xml".
std::string resolve(const std::string& folder, std::string target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string base = folder;
  while (target.rfind("../", 0) == 0) {
    target.erase(0, 3);
    auto cut = base.find_last_of('/', base.size() >= 2 ? base.size() - 2 : 0);
    base = cut == std::string::npos ? std::string() : base.substr(0, cut + 1);
  }
  return base + target;
}

std::string rels_name(const std::string& part) {
  auto slash = part.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + file + ".rels";
}

std::string folder_of(const std::string& part) {
  auto slash = part.find_last_of('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

template <class F>
void for_each_element(xml_node n, const char* name, F&& f) {
  for (xml_node c : n.children()) {
    if (c.type() != pugi::node_element) continue;
    if (detail::is(c, name)) f(c);
    for_each_element(c, name, f);
  }
}

}  // namespace

Document::Document() = default;
Document::~Document() = default;

std::shared_ptr<Document> Document::from_template(const std::string& path) {
  std::shared_ptr<Document> doc(new Document());
  doc->package_ = Package::read(path);
  Package& pkg = doc->package_;
  if (!pkg.has("[Content_Types].xml") || !pkg.has("_rels/.rels")) throw not_word(path, "no package structure");

  pugi::xml_document rels;
  parse(rels, pkg.part("_rels/.rels"), path, "_rels/.rels");
  for (xml_node r : rels.child("Relationships").children("Relationship")) {
    if (ends_with(r.attribute("Type").value(), "/officeDocument") &&
        std::strcmp(r.attribute("TargetMode").value(), "External") != 0)
      doc->main_part_ = resolve("", r.attribute("Target").value());
  }
  if (doc->main_part_.empty() || !pkg.has(doc->main_part_)) throw not_word(path, "no main document part");

  pugi::xml_document types;
  parse(types, pkg.part("[Content_Types].xml"), path, "[Content_Types].xml");
  std::string main_type;
  for (xml_node o : types.child("Types").children("Override"))
    if (resolve("", o.attribute("PartName").value()) == doc->main_part_) main_type = o.attribute("ContentType").value();
  if (main_type != kDocumentType && main_type != kTemplateType && main_type != kMacroDocumentType &&
      main_type != kMacroTemplateType)
    throw not_word(path, "the main part is not a word-processing document");

  parse(doc->main_, pkg.part(doc->main_part_), path, doc->main_part_);
  xml_node root = doc->main_.document_element();
  if (!detail::is(root, "w:document") || std::strcmp(root.attribute("xmlns:w").value(), kWordNamespace) != 0 ||
      !root.child("w:body"))
    throw not_word(path, "unsupported document XML");
  detail::canonicalise(root.child("w:body"));

  std::string main_rels = rels_name(doc->main_part_), styles_part;
  if (pkg.has(main_rels)) {
    pugi::xml_document mr;
    parse(mr, pkg.part(main_rels), path, main_rels);
    for (xml_node r : mr.child("Relationships").children("Relationship")) {
      if (std::strcmp(r.attribute("Type").value(), kSettingsRelType) == 0)
        doc->settings_part_ = resolve(folder_of(doc->main_part_), r.attribute("Target").value());
      if (std::strcmp(r.attribute("Type").value(), kStylesRelType) == 0)
        styles_part = resolve(folder_of(doc->main_part_), r.attribute("Target").value());
    }
  }
  if (pkg.has(styles_part)) {
    // Only the body text's size is wanted of the styles; a part that does not parse leaves it.
    pugi::xml_document styles;
    const std::string& data = pkg.part(styles_part);
    if (styles.load_buffer(data.data(), data.size(), kParseOptions)) {
      xml_node root = styles.child("w:styles");
      auto size_of = [](xml_node rpr, int fallback) {
        int v = rpr.child("w:sz").attribute("w:val").as_int(fallback);
        return v >= 2 && v <= 3276 ? v : fallback;
      };
      doc->font_half_points_ = size_of(root.child("w:docDefaults").child("w:rPrDefault").child("w:rPr"), 22);
      for (xml_node st : root.children("w:style"))
        if (std::strcmp(st.attribute("w:type").value(), "paragraph") == 0 && st.attribute("w:default").as_bool())
          doc->font_half_points_ = size_of(st.child("w:rPr"), doc->font_half_points_);
    }
  }
  if (!doc->settings_part_.empty()) {
    if (!pkg.has(doc->settings_part_)) throw not_word(path, "missing settings part");
    parse(doc->settings_, pkg.part(doc->settings_part_), path, doc->settings_part_);
    if (!doc->settings_.child("w:settings")) throw not_word(path, "unsupported settings XML");
    doc->settings_loaded_ = true;
  }
  doc->selection_ = std::make_unique<Selection>(*doc);
  return doc;
}

void Document::check_open() const {
  if (closed_) throw Error(-2147417848, u"The object invoked has disconnected from its clients.");
}

xml_node Document::body() const {
  check_open();
  return main_.document_element().child("w:body");
}

xml_node Document::find_bookmark_start(std::u16string_view name) const {
  xml_node root = body();
  for (xml_node n = root.first_child(); n; n = detail::next_element(n, root))
    if (detail::is(n, "w:bookmarkStart") && text::iequals(text::from_utf8(n.attribute("w:name").value()), name))
      return n;
  return {};
}

xml_node Document::find_bookmark_end(xml_node start) const {
  // The first end of that id after the start; else the first anywhere (an end written first).
  std::string_view id = start.attribute("w:id").value();
  xml_node root = body(), first;
  bool after = false;
  for (xml_node n = root.first_child(); n; n = detail::next_element(n, root)) {
    if (n == start) after = true;
    if (!detail::is(n, "w:bookmarkEnd") || id != n.attribute("w:id").value()) continue;
    if (after) return n;
    if (!first) first = n;
  }
  return first;
}

bool Document::bookmark_exists(std::u16string_view name) const { return bool(find_bookmark_start(name)); }

std::vector<std::u16string> Document::bookmark_names() const {
  std::vector<std::u16string> names;
  for_each_element(body(), "w:bookmarkStart",
                   [&](xml_node b) { names.push_back(text::from_utf8(b.attribute("w:name").value())); });
  return names;
}

namespace {

// What lies between the two markers of a range, in document order: the other markers (with the
// characters before each, counted from the range's start), its characters and its first run.
struct RangeContent {
  struct Marker {
    xml_node node;
    std::size_t offset;
  };
  std::vector<Marker> markers;
  std::size_t length = 0;
  xml_node first_run;
};

RangeContent content_between(xml_node start, xml_node end, xml_node common) {
  RangeContent rc;
  bool inside = false, done = false;
  auto visit = [&](auto&& self, xml_node n, bool counting) -> void {
    for (xml_node c = n.first_child(); c && !done; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      if (c == start) {
        inside = true;
      } else if (c == end) {
        done = true;
      } else if (detail::is_marker(c)) {
        if (inside) rc.markers.push_back({c, rc.length});
      } else if (detail::is(c, "w:r")) {
        // Runs hold no markers of this story (see canonical.h), but their text boxes may: those
        // are kept too, at the run's place.
        if (inside) {
          for (xml_node m = detail::next_element(c, c); m; m = detail::next_element(m, c))
            if (detail::is_marker(m)) rc.markers.push_back({m, rc.length});
        }
        if (inside && counting) {
          if (!rc.first_run) rc.first_run = c;
          rc.length += detail::run_length(c);
        }
      } else {
        bool skipped = detail::is(c, "w:pPr") || detail::is(c, "w:del") || detail::is(c, "w:moveFrom");
        self(self, c, counting && !skipped);
        if (inside && !done && detail::is(c, "w:p")) ++rc.length;  // the paragraph mark
      }
    }
  };
  visit(visit, common, true);
  return rc;
}

// Which of the markers inside a replaced range stand after the new text. The others stand before
// it, as they did before the old text. After it go a range wholly inside that ended where the
// replaced range ends (and did not also start where it starts), and the end of a range that began
// before and ended there: both keep their place at the end.
std::vector<bool> after_new_text(const RangeContent& rc) {
  auto kind = [](xml_node m) {
    std::string_view n = m.name();
    return std::string(n.substr(0, n.size() - (detail::is_start_marker(m) ? 5 : 3))) + "#" + m.attribute("w:id").value();
  };
  std::vector<bool> after(rc.markers.size(), false);
  std::map<std::string, std::vector<std::size_t>> open;
  for (std::size_t i = 0; i < rc.markers.size(); ++i) {
    xml_node m = rc.markers[i].node;
    std::string k = kind(m);
    if (detail::is_start_marker(m)) {
      open[k].push_back(i);
      continue;
    }
    auto it = open.find(k);
    bool at_end = rc.markers[i].offset == rc.length;
    if (it == open.end() || it->second.empty()) {
      after[i] = at_end;
      continue;
    }
    std::size_t s = it->second.back();
    it->second.pop_back();
    after[i] = after[s] = at_end && rc.markers[s].offset > 0;
  }
  return after;
}

}  // namespace

std::u16string Document::bookmark_text(std::u16string_view name) const {
  xml_node start = find_bookmark_start(name);
  if (!start) throw no_such_member();
  xml_node end = find_bookmark_end(start);
  xml_node p1 = detail::paragraph_of(start), pk = end ? detail::paragraph_of(end) : p1;
  if (!p1 || !pk || !end || detail::precedes(end, start)) return u"";
  std::size_t from = detail::offset_of(p1, start);
  if (p1 == pk) {
    std::size_t to = detail::offset_of(p1, end);
    return to > from ? text::from_utf8(detail::paragraph_text(p1).substr(from, to - from)) : u"";
  }
  std::string out = detail::paragraph_text(p1).substr(from) + "\r";
  for (xml_node p = detail::next_paragraph(p1); p && p != pk; p = detail::next_paragraph(p))
    out += detail::paragraph_text(p) + "\r";
  out += detail::paragraph_text(pk).substr(0, detail::offset_of(pk, end));
  return text::from_utf8(out);
}

void Document::set_bookmark_text(std::u16string_view name, std::u16string_view value) {
  xml_node start = find_bookmark_start(name);
  if (!start) throw no_such_member();
  xml_node end = find_bookmark_end(start);

  // Decide, before anything changes, whether the range can be replaced.
  xml_node p1 = detail::paragraph_of(start);
  if (!p1) throw Error(automation::errnum::InvalidCall, u"The bookmark is not in the text of the document.");
  // A bookmark without its end, or with its end written before its start, is empty at its start.
  bool collapsed = !end || !detail::paragraph_of(end) || detail::precedes(end, start);
  xml_node pk = collapsed ? p1 : detail::paragraph_of(end);
  if (p1 != pk && p1.parent() != pk.parent())
    throw Error(automation::errnum::InvalidCall, u"The bookmark's range crosses the boundary of a table.");

  if (!end) {
    end = start.parent().insert_child_after("w:bookmarkEnd", start);
    end.append_attribute("w:id") = start.attribute("w:id").value();
  } else if (collapsed) {
    end = start.parent().insert_move_after(end, start);
  }

  RangeContent rc = content_between(start, end, p1 == pk ? p1 : p1.parent());
  std::vector<bool> after = after_new_text(rc);
  // The new text takes the formatting of the first run inside the bookmark, else of the text
  // around its start.
  pugi::xml_document keep;
  xml_node rpr;
  if (rc.first_run && rc.first_run.child("w:rPr")) rpr = keep.append_copy(rc.first_run.child("w:rPr"));
  if (!rpr) {
    if (xml_node f = detail::formatting_at(p1, detail::Gap{start.parent(), start.next_sibling()})) rpr = keep.append_copy(f);
  }

  // The markers inside gather before the end marker, in their order, out of what goes.
  for (const auto& m : rc.markers) end.parent().insert_move_before(m.node, end);
  std::size_t from = detail::offset_of(p1, start);
  Selection::Position fallback{p1, from};
  auto removing = [&](xml_node n) { selection_->before_remove(n, fallback); };
  if (p1 == pk) {
    detail::delete_chars(p1, from, detail::offset_of(p1, end), removing);
  } else {
    detail::delete_chars(p1, from, detail::paragraph_length(p1), removing);
    detail::delete_chars(pk, 0, detail::offset_of(pk, end), removing);
    // Blocks wholly inside the range go (their markers have moved out).
    for (xml_node b = p1.next_sibling(); b && b != pk;) {
      xml_node next = b.next_sibling();
      removing(b);
      b.parent().remove_child(b);
      b = next;
    }
    removing(pk);
    detail::merge_paragraphs(p1, pk);
  }

  for (std::size_t i = 0; i < rc.markers.size(); ++i)
    if (!after[i]) end.parent().insert_move_before(rc.markers[i].node, end);
  detail::insert_text(detail::paragraph_of(end), detail::Gap{end.parent(), end}, value, rpr);
  for (std::size_t i = 0; i < rc.markers.size(); ++i)
    if (after[i]) end.parent().insert_move_before(rc.markers[i].node, end);
}

xml_node Document::settings() {
  check_open();
  if (settings_loaded_) return settings_.child("w:settings");
  // A package without settings gets a settings part of its own.
  settings_part_ = folder_of(main_part_) + "settings.xml";
  xml_node s = settings_.append_child("w:settings");
  s.append_attribute("xmlns:w") = kWordNamespace;
  settings_loaded_ = true;

  std::string main_rels = rels_name(main_part_);
  pugi::xml_document mr;
  if (package_.has(main_rels)) {
    parse(mr, package_.part(main_rels), main_part_, main_rels);
  } else {
    mr.append_child("Relationships").append_attribute("xmlns") = kRelsNamespace;
  }
  xml_node rel = mr.child("Relationships").append_child("Relationship");
  rel.append_attribute("Id") = "rIdSettings1";
  rel.append_attribute("Type") = kSettingsRelType;
  rel.append_attribute("Target") = "settings.xml";
  package_.set(main_rels, serialize(mr));

  pugi::xml_document types;
  parse(types, package_.part("[Content_Types].xml"), main_part_, "[Content_Types].xml");
  xml_node o = types.child("Types").append_child("Override");
  o.append_attribute("PartName") = ("/" + settings_part_).c_str();
  o.append_attribute("ContentType") = kSettingsType;
  package_.set("[Content_Types].xml", serialize(types));
  return s;
}

void Document::protect(int type) {
  check_open();
  if (type < -1 || type > 3) throw Error(automation::errnum::InvalidCall, u"The protection type is not valid.");
  xml_node s = settings();
  while (xml_node old = s.child("w:documentProtection")) s.remove_child(old);
  if (type == -1) return;
  static const char* const kEdit[] = {"trackedChanges", "comments", "forms", "readOnly"};
  if (type == 0) detail::ensure_child(s, "w:trackRevisions", kSettingsOrder);
  xml_node p = detail::ensure_child(s, "w:documentProtection", kSettingsOrder);
  p.append_attribute("w:edit") = kEdit[type];
  p.append_attribute("w:enforcement") = "1";
}

Protection Document::protection() const {
  check_open();
  if (!settings_loaded_) return Protection::None;
  xml_node p = settings_.child("w:settings").child("w:documentProtection");
  std::string edit = p.attribute("w:edit").value();
  std::string enforced = p.attribute("w:enforcement").value();
  if (!p || (enforced != "1" && enforced != "true" && enforced != "on")) return Protection::None;
  if (edit == "trackedChanges") return Protection::RevisionsOnly;
  if (edit == "comments") return Protection::CommentsOnly;
  if (edit == "forms") return Protection::FormFieldsOnly;
  if (edit == "readOnly") return Protection::ReadOnly;
  return Protection::None;
}

void Document::save_as(const std::string& path) {
  check_open();
  Package out = package_;
  out.set(main_part_, serialize(main_));
  if (settings_loaded_) out.set(settings_part_, serialize(settings_));
  // Whatever the template was, what is written is a document.
  pugi::xml_document types;
  parse(types, out.part("[Content_Types].xml"), path, "[Content_Types].xml");
  for (xml_node o : types.child("Types").children("Override")) {
    if (resolve("", o.attribute("PartName").value()) != main_part_) continue;
    bool macros = std::strcmp(o.attribute("ContentType").value(), kMacroTemplateType) == 0 ||
                  std::strcmp(o.attribute("ContentType").value(), kMacroDocumentType) == 0;
    o.attribute("ContentType").set_value(macros ? kMacroDocumentType : kDocumentType);
  }
  out.set("[Content_Types].xml", serialize(types));
  out.write(path);
}

Selection& Document::selection() {
  check_open();
  return *selection_;
}

std::size_t Document::table_count() const {
  std::size_t n = 0;
  for_each_element(body(), "w:tbl", [&](xml_node) { ++n; });
  return n;
}

Table Document::table(std::size_t index) {
  std::size_t n = 0;
  xml_node found;
  for_each_element(body(), "w:tbl", [&](xml_node t) {
    if (++n == index) found = t;
  });
  if (!found) throw no_such_member();
  return Table(shared_from_this(), found);
}

int Document::text_width() const {
  // Measures as written, in a range where their difference cannot overflow; a page too narrow
  // for its margins gets the text width of an A4 page with margins of an inch.
  auto twips = [](pugi::xml_attribute a, long long fallback) {
    return std::clamp<long long>(a.as_llong(fallback), -1000000, 1000000);
  };
  xml_node sect = body().child("w:sectPr");
  long long width = twips(sect.child("w:pgSz").attribute("w:w"), 11906) -
                    twips(sect.child("w:pgMar").attribute("w:left"), 1440) -
                    twips(sect.child("w:pgMar").attribute("w:right"), 1440);
  return width > 1000 ? static_cast<int>(std::min<long long>(width, 1000000)) : 9026;
}

void Document::close() {
  closed_ = true;
  selection_.reset();
  main_.reset();
  settings_.reset();
  package_ = Package();
}

}  // namespace brenmoor254::word
