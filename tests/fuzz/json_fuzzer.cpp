// libFuzzer target for the strict JSON reader and the compact writer. Any input must
// be read without a crash; an accepted value must survive writing: its text reads
// back as an equal value, and writing that again gives the same bytes.
//
// Built with -DCORVAN_FUZZ=ON (clang); ctest runs it briefly, tools/fuzz.sh longer:
//   tools/fuzz.sh 600 json

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using corvan::json::Json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<Json> value = corvan::json::parse_strict(text);
  if (!value) return 0;

  const std::string written = corvan::json::write_compact(*value);
  const std::optional<Json> reread = corvan::json::parse_strict(written);
  if (!reread || *reread != *value) std::abort();
  if (corvan::json::write_compact(*reread) != written) std::abort();
  return 0;
}
