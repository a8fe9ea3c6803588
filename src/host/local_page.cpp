#include "host/local_page.h"

#include <brotli/decode.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace corvan::host {
namespace {

// The page is half a kilobyte; anything that expands beyond this is not our page.
constexpr std::size_t kMaxPageBytes = std::size_t{1} << 20;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// The whole stream, or nothing when it is damaged, truncated, followed by stray bytes
// or larger than the limit.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed,
                                             std::size_t limit) {
  const Decoder decoder{BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)};
  if (!decoder) return std::nullopt;

  std::string output;
  std::array<std::uint8_t, 4096> chunk{};
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  while (true) {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    const std::size_t produced = chunk.size() - available_out;
    if (produced > limit - output.size()) return std::nullopt;
    output.append(reinterpret_cast<const char*>(chunk.data()), produced);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // all input was given: truncated
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
    return std::nullopt;
  }
}

}  // namespace

std::optional<LocalResource> local_page_lookup(const AppConfig& config, std::string_view path) {
  if (config.local_page_path.empty() || path != config.local_page_path) return std::nullopt;
  auto html = brotli_decompress(config.local_page_brotli, kMaxPageBytes);
  if (!html) return std::nullopt;
  return LocalResource{.media_type = "text/html", .body = std::move(*html)};
}

}  // namespace corvan::host
