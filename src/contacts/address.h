#pragma once
// address: contact records and their form fragments. The largest class of the component; its
// members live in several source files by concern:
//   contacts/address.cpp            the member table and the thread-context setters
//   contacts/address_*.cpp          people, organisations, contacts, locations, telephones
//   forms/address_*.cpp             form fragments and name formatting
#include <cstdint>
#include <string>

#include "frame/thread_context.h"
#include "platform/automation/object.h"

namespace brenmoor254::contacts {

using automation::Variant;

class address final : public automation::Object, public frame::ContextSetters, public frame::Diagnostics {
 public:
  const automation::ClassInfo& class_info() const override;

  // ---- contact records (contacts/)

  // ---- end of contact records

  // ---- form fragments and name formatting (forms/)

  // ---- end of form fragments

 private:
  using Builder = automation::ClassBuilder<address>;
  static void bind_record_members(Builder& b);  // contacts/address_records.cpp
  static void bind_form_members(Builder& b);    // forms/address_forms.cpp

  // Whether the address-finder script reference is still to be written (once per object).
  bool script_reference_pending_ = true;

  // ---- private state of contact records

  // ---- private state of form fragments
};

}  // namespace brenmoor254::contacts
