#pragma once
// Splitting a name into words, for matching an application entry against the names of
// running applications regardless of punctuation, spacing and letter case.
#include <string>
#include <string_view>
#include <vector>

namespace noctavo {

// The lower-cased runs of letters and digits of `text` (any Unicode alphabetic or
// numeric character), in order, repeats kept: "Photo-Editor 2.0" gives photo, editor,
// 2, 0. Ill-formed UTF-8 bytes separate words.
std::vector<std::string> name_words(std::string_view text);

}  // namespace noctavo
