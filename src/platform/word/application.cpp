#include "platform/word/application.h"

#include "platform/automation/error.h"
#include "platform/word/document.h"
#include "platform/word/selection.h"

namespace brenmoor254::word {

using automation::Error;

std::atomic<int> Application::running_instances_{0};

Application::Application() { ++running_instances_; }

Application::~Application() {
  if (running_) quit();
}

int Application::running_instances() { return running_instances_.load(); }

void Application::check_running() const {
  if (!running_) throw Error(-2147417848, u"The object invoked has disconnected from its clients.");
}

bool Application::visible() const {
  check_running();
  return visible_;
}

void Application::set_visible(bool visible) {
  check_running();
  visible_ = visible;
}

std::shared_ptr<Document> Application::add_document(const std::string& template_path) {
  check_running();
  std::shared_ptr<Document> doc = Document::from_template(template_path);
  documents_.push_back(doc);
  return doc;
}

Selection& Application::selection() {
  check_running();
  if (documents_.empty()) throw Error(automation::errnum::ObjectNotSet, u"There is no open document.");
  return documents_.back()->selection();
}

void Application::quit() {
  check_running();
  for (auto& d : documents_) d->close();
  documents_.clear();
  running_ = false;
  --running_instances_;
}

}  // namespace brenmoor254::word
