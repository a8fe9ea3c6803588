/*
 * Turns a page's suggested file name into names that can be created in the download folder, and
 * recognises the temporary ones afterwards. A suggestion is cleaned first; the numbered, tagged
 * and temporary names are then built from that clean name and rely on its form, such as its not
 * starting with a dot. Lengths count UTF-8 bytes, and each cut falls between characters. The
 * temporary name's layout is written in one function and parsed in another, so the two must change
 * together.
 */
#include "host_rules/download_naming.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "url/code_points.h"

namespace corvan::host_rules {
namespace {

constexpr std::size_t kMaxExtensionBytes = 16;  // after the dot
// The full temporary name takes at most 1 + 200 + 1 + 8 + 5 = 215 bytes; with the engine's 11-byte
// suffix that is 226, still under 255.
constexpr std::size_t kTemporaryNameStemBytes = 200;

// Characters that would break a name across lines or reorder how it reads (a
// right-to-left override can make "cod.exe" look like "exe.doc").
bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

// Normalising keeps a final slash, so "/home/a/" and "/home/a" would compare as different without
// the loop. The root "/" is left as it is.
std::string without_trailing_slashes(std::string_view path) {
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// Folds ASCII letters only, whatever the locale, and passes the bytes of multi-byte characters
// through unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool is_compression_extension(std::string_view extension) {
  for (const std::string_view known : {".gz", ".bz2", ".xz", ".zst", ".lz", ".lzma", ".z"}) {
    if (equals_ignoring_case(extension, known)) return true;
  }
  return false;
}

// The name cut to `max_bytes`, the extension kept whole where it fits.
std::string fit_name(std::string_view name, std::size_t max_bytes) {
  if (name.size() <= max_bytes) return std::string(name);
  const std::string_view extension = download_name_extension(name);
  // With no extension, or one that would leave no byte for the stem, the name is cut as plain
  // text.
  if (extension.empty() || extension.size() >= max_bytes) {
    return std::string(cut_at_character_boundary(name, max_bytes));
  }
  const std::string_view stem = name.substr(0, name.size() - extension.size());
  return std::string(cut_at_character_boundary(stem, max_bytes - extension.size())) +
         std::string(extension);
}

constexpr std::size_t kHexDigits = 8;
constexpr std::string_view kTemporarySuffix = ".part";

// Zero-padded to exactly eight lower-case digits (42 gives "0000002a"), which download_file_kind
// relies on. The array's ninth byte holds the terminator.
std::string hex_digits(std::uint32_t bits) {
  std::array<char, kHexDigits + 1> hex{};
  std::snprintf(hex.data(), hex.size(), "%08x", static_cast<unsigned>(bits));
  return hex.data();
}

// "stem (tag)extension", the stem cut so that the whole stays within 255 bytes.
std::string name_with_tag(std::string_view clean_name, std::string_view tag) {
  const std::string suffix = " (" + std::string(tag) + ")";
  const std::string_view extension = download_name_extension(clean_name);
  const std::string_view stem = clean_name.substr(0, clean_name.size() - extension.size());
  // Cannot wrap below zero: an extension has at most 17 bytes and a tag at most 10 digits, so the
  // suffix has at most 13 and the stem keeps at least 225.
  const std::size_t room = kMaxFileNameBytes - suffix.size() - extension.size();
  return std::string(cut_at_character_boundary(stem, room)) + suffix + std::string(extension);
}

}  // namespace

std::optional<std::string> choose_download_folder(const char* special_dir, std::string_view home) {
  const bool home_usable = !home.empty() && home.front() == '/';
  // Both paths are normalised before comparing, so "/home/a/" counts as the home "/home/a" and the
  // result is "/home/a/Downloads". Without a usable home there is nothing to compare with, and an
  // absolute special directory is taken as given.
  if (special_dir != nullptr && special_dir[0] == '/' &&
      (!home_usable || without_trailing_slashes(special_dir) != without_trailing_slashes(home))) {
    return std::string(special_dir);
  }
  if (!home_usable) return std::nullopt;
  return (std::filesystem::path(home) / "Downloads").string();
}

// The result is a view into the text, so it lives no longer than the text does. For the three
// bytes of "aé" and a limit of 2, the byte at index 2 is a continuation byte, so the cut moves
// back to 1 and leaves "a".
std::string_view cut_at_character_boundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Back over continuation bytes (10xxxxxx) to the start of the character cut in two.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string clean_download_name(std::string_view suggested) {
  // "/" and "\" are ASCII, so they never occur inside a multi-byte sequence.
  const std::size_t separator = suggested.find_last_of("/\\");
  if (separator != std::string_view::npos) suggested.remove_prefix(separator + 1);

  // Works on whole code points, so a control character becomes one "_" however many bytes it took.
  // This comes before the trimming: a control character at either end turns into a visible "_"
  // that stops it.
  std::u32string characters = url::decode_utf8(suggested);
  for (char32_t& c : characters) {
    if (is_control(c)) c = U'_';
  }
  std::size_t begin = 0;
  while (begin < characters.size() && (characters[begin] == U'.' || characters[begin] == U' ')) {
    ++begin;
  }
  std::size_t end = characters.size();
  while (end > begin && characters[end - 1] == U' ') --end;

  const std::string name =
      url::encode_utf8(std::u32string_view(characters).substr(begin, end - begin));
  // A suggestion such as "..", "a/" or one of spaces alone ends up here.
  if (name.empty()) return std::string(kFallbackDownloadName);
  // The length is checked only after encoding again, because a replaced invalid byte can grow to
  // the three bytes of U+FFFD.
  return fit_name(name, kMaxFileNameBytes);
}

std::string_view download_name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".profile", is all stem.
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view extension = name.substr(dot);
  if (extension.size() < 2 || extension.size() > kMaxExtensionBytes + 1 ||
      extension.find(' ') != std::string_view::npos) {
    return {};
  }
  constexpr std::string_view kTar = ".tar";
  // The dot must lie beyond index 4 so that something stands before ".tar": "a.tar.gz" gives
  // ".tar.gz", while ".tar.gz" gives just ".gz".
  if (is_compression_extension(extension) && dot > kTar.size() &&
      equals_ignoring_case(name.substr(dot - kTar.size(), kTar.size()), kTar)) {
    return name.substr(dot - kTar.size());
  }
  return extension;
}

std::string numbered_download_name(std::string_view clean_name, unsigned number) {
  if (number == 0) return std::string(clean_name);
  return name_with_tag(clean_name, std::to_string(number));
}

std::string tagged_download_name(std::string_view clean_name, std::uint32_t random_bits) {
  return name_with_tag(clean_name, hex_digits(random_bits));
}

std::string temporary_download_name(std::string_view clean_name, std::uint32_t random_bits) {
  return "." + std::string(cut_at_character_boundary(clean_name, kTemporaryNameStemBytes)) + "." +
         hex_digits(random_bits) + std::string(kTemporarySuffix);
}

// Recognises a name by its shape alone. The engine's suffix is taken off first, so an intermediate
// file must pass the same test as the temporary name it belongs to.
DownloadFileKind download_file_kind(std::string_view name) {
  auto kind = DownloadFileKind::temporary;
  if (name.ends_with(kEngineIntermediateSuffix)) {
    name.remove_suffix(kEngineIntermediateSuffix.size());
    kind = DownloadFileKind::intermediate;
  }
  // "." + a clean name's first bytes (never a dot or a space first) + "." + 8 hex digits + ".part"
  constexpr std::size_t kTail = 1 + kHexDigits + kTemporarySuffix.size();
  // The tail is 1 + 8 + 5 = 14 bytes, so the shortest match has 16: ".a.0012ab34.part". The length
  // test also keeps the index of the tail from wrapping.
  if (!name.ends_with(kTemporarySuffix) || name.size() < 2 + kTail || name[0] != '.' || name[1] == '.' ||
      name[1] == ' ') {
    return DownloadFileKind::other;
  }
  const std::string_view tail = name.substr(name.size() - kTail, 1 + kHexDigits);
  const auto is_lower_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  // Upper-case digits are refused because hex_digits never writes them.
  if (tail[0] != '.' || !std::ranges::all_of(tail.substr(1), is_lower_hex)) return DownloadFileKind::other;
  return kind;
}

}  // namespace corvan::host_rules
