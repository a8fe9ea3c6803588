#pragma once
// Where a download goes and under which name: the download folder, the cleaned
// name a page's suggestion becomes, the numbered names (" (1)", " (2)", ...) for a
// name that is taken, and the temporary name a download is written under. Names
// only; no file is touched here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvan::host_rules {

// The longest file name most Linux file systems take (NAME_MAX), in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;
// The name of a download whose suggested name leaves nothing.
inline constexpr std::string_view kFallbackDownloadName = "download";

// The download folder: the XDG download directory (`special_dir`, as GLib gives it:
// null when none is set), or "Downloads" in the home directory when none is set,
// when it is relative, or when it is the home directory itself (what user-dirs.dirs
// says of a folder the user has turned off, and what some GLib versions give for
// one that is unset). Nothing when there is no absolute home directory either.
std::optional<std::string> choose_download_folder(const char* special_dir, std::string_view home);

// The name a suggested name is saved under: only its last path segment ("/" and "\"
// both separate), each control character (C0, DEL, C1, the Unicode bidirectional
// controls, the line and paragraph separators) replaced by "_", each invalid UTF-8
// sequence by U+FFFD, no leading dots or spaces and no trailing spaces
// (so never ".", ".." or a hidden file), at most 255 bytes cut at a character
// boundary with the extension kept, and never empty.
std::string clean_download_name(std::string_view suggested);

// A name's extension, with its dot: the text from the last dot when the part before
// it is not empty and the part after it is 1 to 16 bytes without a space; two parts
// for a compressed tar archive (".tar.gz"). Empty when the name has none.
std::string_view download_name_extension(std::string_view name);

// The candidate `number` for a clean name: the name itself for 0, else
// "stem (number)extension", the stem cut so that the whole stays within 255 bytes.
std::string numbered_download_name(std::string_view clean_name, unsigned number);

// The visible name a complete download takes when every numbered name is taken:
// "stem (8 hex digits)extension", within 255 bytes as above.
std::string tagged_download_name(std::string_view clean_name, std::uint32_t random_bits);

// The hidden name a download of `clean_name` is written under until it is complete:
// ".<name, cut to 200 bytes>.<8 hex digits>.part". It starts with a dot, which no
// clean name does, and leaves room for the suffix the web engine adds to it for its
// own intermediate file.
std::string temporary_download_name(std::string_view clean_name, std::uint32_t random_bits);

// The suffix of the file beside a download's destination that the web engine writes
// into, and renames over the destination once complete (measured on WebKitGTK 2.50 and
// 2.52: the destination stays empty until then).
inline constexpr std::string_view kEngineIntermediateSuffix = ".wkdownload";

// What a name in the download folder is to this program's downloads.
enum class DownloadFileKind {
  other,         // not one of ours: never touched
  temporary,     // a temporary name (temporary_download_name)
  intermediate,  // the engine's file beside a temporary one
};
DownloadFileKind download_file_kind(std::string_view name);

// The longest prefix of valid UTF-8 text that has at most `max_bytes` bytes and ends
// at a character boundary.
std::string_view cut_at_character_boundary(std::string_view text, std::size_t max_bytes);

}  // namespace corvan::host_rules
