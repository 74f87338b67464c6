#pragma once
// Temporary names as the scripting runtime's GetTempName makes them: "rad", five random
// hexadecimal digits and ".tmp" (for example "radB93C4.tmp").
#include <string>

namespace brenmoor254::os {

std::u16string temp_name();

}  // namespace brenmoor254::os
