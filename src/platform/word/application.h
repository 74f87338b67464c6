#pragma once
// The word-processing application as the CPD statements drive it: an instance of its own,
// invisible, with documents created from templates, quit when done.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace brenmoor254::word {

class Document;
class Selection;

class Application {
 public:
  Application();
  ~Application();  // quits when the caller has not
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  bool visible() const;
  void set_visible(bool visible);
  // Documents.Add(Template): a new document from the template file; it becomes the active one.
  std::shared_ptr<Document> add_document(const std::string& template_path);
  // The active document's selection. 91 when there is no document.
  Selection& selection();
  // Quit(SaveChanges:=False): closes every document unsaved; later calls fail with -2147417848.
  void quit();
  bool running() const { return running_; }

  // Instances started and not yet quit, in this process.
  static int running_instances();

 private:
  void check_running() const;

  bool visible_ = true;
  bool running_ = true;
  std::vector<std::shared_ptr<Document>> documents_;
  static std::atomic<int> running_instances_;
};

}  // namespace brenmoor254::word
