#pragma once
// Window label patterns of the command access policy: "*" matches any run of
// characters, the empty run included; every other byte matches itself exactly.

#include <string_view>

namespace corvan::host_rules {

bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace corvan::host_rules
