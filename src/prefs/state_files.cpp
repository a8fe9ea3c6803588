/*
 * Turns a bundle id and a file name into a path in the user's configuration directory, and moves
 * JSON objects to and from it. One load and save pair works on the calling thread, with a
 * size-limited read and an atomic replace. The other pair hands the path to the StateWriter, whose
 * real disk writes come back to write_state_file. Without a home directory, loads give nothing and
 * saves do nothing.
 */
#include "prefs/state_files.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "prefs/file_io.h"
#include "prefs/state_writer.h"

namespace corvan::prefs {

namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The current (real) user's home directory from the user database.
std::optional<std::string> home_from_user_database() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 16384;
  // ERANGE means the buffer was too small, so the size doubles: starting at 16384, the eighth
  // attempt has 2097152 bytes, and after that the lookup gives up.
  for (int attempt = 0; attempt < 8; ++attempt, size *= 2) {
    std::vector<char> buffer(size);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) continue;
    if (error == EINTR) {
      // Halving cancels the loop's doubling, but the interrupted call still uses up one of the
      // eight attempts.
      size /= 2;  // same size again
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
      return std::nullopt;
    }
    // pw_dir points into buffer, which is destroyed with this iteration, so the text is copied
    // out.
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::string> home_directory() {
  if (auto home = environment("HOME")) return home;
  return home_from_user_database();
}

}  // namespace

std::optional<std::filesystem::path> state_directory(std::string_view bundle_id) {
#ifdef __APPLE__
  auto home = home_directory();
  if (!home) return std::nullopt;
  return std::filesystem::path(*home) / "Library" / "Application Support" / bundle_id;
#else
  if (auto config_home = environment("XDG_CONFIG_HOME")) {
    std::filesystem::path base(*config_home);
    // A relative value such as "conf" would depend on the working directory, so it is passed over
    // for the home directory.
    if (base.is_absolute()) return base / bundle_id;
  }
  auto home = home_directory();
  if (!home) return std::nullopt;
  return std::filesystem::path(*home) / ".config" / bundle_id;
#endif
}

std::optional<std::filesystem::path> state_file_path(std::string_view bundle_id,
                                                     std::string_view file_name) {
  auto directory = state_directory(bundle_id);
  if (!directory) return std::nullopt;
  // file_name must be relative: given an absolute one, operator/ would discard the directory.
  return *directory / file_name;
}

bool write_state_file(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ignored;
  // Mode 0777 reduced by the umask; an existing directory is fine, and a failure
  // shows up as a failed write.
  std::filesystem::create_directories(path.parent_path(), ignored);
  return replace_file_atomically(path, bytes);
}

std::optional<json::Json> parse_state_object(std::string_view text) {
  auto value = json::parse_strict(text);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

std::optional<json::Json> load_state_object(std::string_view bundle_id, std::string_view file_name) {
  auto path = state_file_path(bundle_id, file_name);
  if (!path) return std::nullopt;
  auto text = read_whole_file(*path, kMaxStateFileBytes);
  if (!text) return std::nullopt;
  return parse_state_object(*text);
}

void save_state_object(std::string_view bundle_id, std::string_view file_name,
                       const json::Json& object) {
  auto path = state_file_path(bundle_id, file_name);
  if (!path) return;
  write_state_file(*path, json::write_compact(object));
}

std::optional<json::Json> load_state_object(StateWriter& writer, std::string_view bundle_id,
                                            std::string_view file_name) {
  // The writer finds pending content by path, so a load sees an earlier save only if both resolve
  // to the same path; changing HOME or XDG_CONFIG_HOME in between can break that.
  auto path = state_file_path(bundle_id, file_name);
  if (!path) return std::nullopt;
  return writer.load(*path);
}

void save_state_object(StateWriter& writer, std::string_view bundle_id, std::string_view file_name,
                       json::Json object) {
  auto path = state_file_path(bundle_id, file_name);
  if (!path) return;
  // The ticket is dropped, so callers cannot wait for this save alone.
  writer.save(*path, std::move(object));
}

}  // namespace corvan::prefs
