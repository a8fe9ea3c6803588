// libFuzzer target for the launcher's reading of D-Bus messages, the one thing a
// launch reads from the bus and the running copy. Any input must be read without a
// crash; a message accepted whole must have exactly the length its header gives,
// and a message read from the start of a stream must never claim more bytes than
// are there.
//
// Built with -DCORVAN_FUZZ=ON (clang); ctest runs it briefly, tools/fuzz.sh longer:
//   tools/fuzz.sh 600 bus_message

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "launcher/bus_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvan::launcher;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto length = message_length(bytes, 1 << 20);
  if (const auto message = parse_message(bytes)) {
    if (!length || *length != size) std::abort();
    (void)int32_body(*message);
  }
  if (length && *length != 0 && *length <= size) {
    if (const auto first = parse_message(bytes.substr(0, *length))) (void)int32_body(*first);
  }
  return 0;
}
