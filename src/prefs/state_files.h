#pragma once
// The per-user state directory and the JSON state files in it. Every change replaces
// the whole file. The program reads and saves them through its StateWriter, which
// writes on a thread of its own; the functions that take no writer go to the disk
// at once, on the caller's thread.

#include <filesystem>
#include <optional>
#include <string_view>

#include "json/json.h"

namespace corvan::prefs {

// A state file larger than this is not ours (a real one holds a few records);
// it counts as nothing saved.
inline constexpr std::size_t kMaxStateFileBytes = 8u * 1024 * 1024;

// The directory of the program's state files: on macOS ~/Library/Application
// Support/<bundle id>; elsewhere $XDG_CONFIG_HOME/<bundle id> when that is an
// absolute path, else ~/.config/<bundle id>. The home directory is $HOME, or the
// user database's entry when HOME is unset or empty. Nothing when no home is found.
std::optional<std::filesystem::path> state_directory(std::string_view bundle_id);

// The path of `file_name` inside the state directory, or nothing.
std::optional<std::filesystem::path> state_file_path(std::string_view bundle_id,
                                                     std::string_view file_name);

// Makes `bytes` the whole content of the state file at `path`, creating its
// directory as needed, with the atomic replace; false when the write failed.
bool write_state_file(const std::filesystem::path& path, std::string_view bytes);

// The object a state file's text holds, or nothing when the text is not strict JSON
// or its value is not an object.
std::optional<json::Json> parse_state_object(std::string_view text);

// The file's top-level JSON object, or nothing when there is no file, it cannot
// be read, is too large, is not strict JSON or its value is not an object.
std::optional<json::Json> load_state_object(std::string_view bundle_id, std::string_view file_name);

// Replaces the file's content with the object in compact form, creating the state
// directory as needed. Failures are dropped: the caller carries on either way, and
// the file keeps its old content whole.
void save_state_object(std::string_view bundle_id, std::string_view file_name,
                       const json::Json& object);

class StateWriter;

// The same through the writer: a load gives content saved but not yet written, and a
// save returns before the disk is touched.
std::optional<json::Json> load_state_object(StateWriter& writer, std::string_view bundle_id,
                                            std::string_view file_name);
void save_state_object(StateWriter& writer, std::string_view bundle_id, std::string_view file_name,
                       json::Json object);

}  // namespace corvan::prefs
