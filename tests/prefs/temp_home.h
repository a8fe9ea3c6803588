#pragma once
// A fresh home directory for one test: HOME points at it, XDG_CONFIG_HOME is unset,
// and both come back (and the directory goes) when the test ends.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace corvan::testing {

class EnvironmentVariable {
 public:
  explicit EnvironmentVariable(const char* name) : name_(name) {
    if (const char* value = ::getenv(name)) saved_ = value;
  }
  ~EnvironmentVariable() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

  void set(const std::string& value) { ::setenv(name_, value.c_str(), 1); }
  void unset() { ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

class TempHome {
 public:
  explicit TempHome(std::string_view bundle_id = "example.corvan.app.desktop") : bundle_id_(bundle_id) {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvan-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    home_ = pattern;
    home_variable_.set(home_.string());
    xdg_variable_.unset();
  }
  ~TempHome() {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path state_dir() const { return home_ / ".config" / bundle_id_; }
  std::filesystem::path file(std::string_view name) const { return state_dir() / name; }

  // Puts bytes into a state file as another program (or a crash) might have left them.
  void write(std::string_view name, std::string_view bytes) const {
    std::filesystem::create_directories(state_dir());
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // The file's exact bytes, or nothing when it does not exist.
  std::optional<std::string> read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Every entry of the state directory (to see that no temporary file is left).
  std::vector<std::string> state_dir_entries() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(state_dir(), ignored)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string bundle_id_;
  EnvironmentVariable home_variable_{"HOME"};
  EnvironmentVariable xdg_variable_{"XDG_CONFIG_HOME"};
  std::filesystem::path home_;
};

}  // namespace corvan::testing
