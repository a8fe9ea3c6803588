/*
 * Matches a whole label against a star pattern byte by byte, without recursion or allocation.
 */
#include "host_rules/label_glob.h"

#include <cstddef>

namespace corvan::host_rules {

bool label_matches(std::string_view pattern, std::string_view label) {
  // Greedy matching with one back-track point: the last star seen.
  std::size_t p = 0;
  std::size_t l = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_label = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_label = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // The star takes one more byte and matching resumes after it: with "a*bc" and "abbc" it ends
      // up holding the first "b".
      p = star + 1;
      l = ++star_label;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace corvan::host_rules
