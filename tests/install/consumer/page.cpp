// A page program built outside the source tree against an installed brenmoor254: it creates objects
// by programmatic identifier and calls their members late-bound, with arguments by reference.
#include <brenmoor254/frame/classes.h>
#include <brenmoor254/platform/text/text.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

using namespace brenmoor254;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: page DATABASE\n";
    return 2;
  }
  try {
    automation::ObjectRef a = frame::create_object(u"brenmoor254.address");
    a->call(u"Connection", text::from_utf8(std::string("Driver=SQLite;Database=") + argv[1]));
    std::vector<automation::Variant> args{u"  12 High Street", u"Leeds", u"west yorkshire"};
    automation::Variant name = a->invoke(u"DisplayAddressName", args);
    std::cout << "address: " << text::to_utf8(automation::to_string(name)) << "\n";

    automation::ObjectRef md5 = frame::create_object(u"brenmoor254.cMD5");
    std::cout << "md5: " << text::to_utf8(automation::to_string(md5->call(u"md5", u"abc"))) << "\n";

    // modCode writes the number it used back into its argument.
    std::vector<automation::Variant> code{int32_t{65}};
    automation::Variant c = frame::create_object(u"brenmoor254.Codes")->invoke(u"modCode", code);
    std::cout << "modCode: " << text::to_utf8(automation::to_string(c)) << " "
              << text::to_utf8(automation::Variant::type_name(code[0].type())) << " "
              << automation::to_long(code[0]) << "\n";

    try {
      frame::create_object(u"brenmoor254.NoSuchClass");
      std::cout << "unknown class: created\n";
    } catch (const automation::Error& e) {
      std::cout << "unknown class: error " << e.number() << "\n";
    }
  } catch (const automation::Error& e) {
    std::cerr << "page: error " << e.number() << ": " << text::to_utf8(e.description()) << "\n";
    return 1;
  }
  return 0;
}
