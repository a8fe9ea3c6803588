#include "url/parser.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "url/code_points.h"
#include "url/percent_encoding.h"

// Each branch below carries the anchor of its state in the URL Standard and the
// number of its step there, e.g. "#authority-state 2.1". Validation errors are not
// reported, so steps that only record one are left out.

namespace corvan::url {
namespace {

constexpr char32_t kEof = 0xFFFFFFFF;

enum class Outcome { success, failure };

std::u32string_view trim_c0_control_or_space(std::u32string_view input) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  return input;
}

std::u32string remove_tab_and_newline(std::u32string_view input) {
  std::u32string out;
  out.reserve(input.size());
  for (const char32_t c : input) {
    if (!is_ascii_tab_or_newline(c)) out.push_back(c);
  }
  return out;
}

std::string ascii_lowercase(std::u32string_view ascii) {
  std::string out;
  out.reserve(ascii.size());
  for (const char32_t c : ascii) out.push_back(static_cast<char>(url::ascii_lowercase(c)));
  return out;
}

// #single-dot-path-segment
bool is_single_dot_segment(std::u32string_view segment) {
  if (segment.size() > 3) return false;
  const std::string lower = ascii_lowercase(segment);
  return lower == "." || lower == "%2e";
}

// #double-dot-path-segment
bool is_double_dot_segment(std::u32string_view segment) {
  if (segment.size() > 6) return false;
  const std::string lower = ascii_lowercase(segment);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

class BasicUrlParser {
 public:
  BasicUrlParser(std::u32string input, const UrlRecord* base, UrlRecord& url,
                 std::optional<ParserState> state_override)
      : input_(std::move(input)),
        base_(base),
        url_(url),
        state_override_(state_override),
        state_(state_override.value_or(ParserState::scheme_start)) {}

  Outcome run();

 private:
  char32_t code_point() const {
    return pointer_ >= 0 && static_cast<std::size_t>(pointer_) < input_.size()
               ? input_[static_cast<std::size_t>(pointer_)]
               : kEof;
  }
  bool at_eof() const {
    return pointer_ >= 0 && static_cast<std::size_t>(pointer_) >= input_.size();
  }
  // "remaining starts with": the code points after the pointer begin with text.
  bool remaining_starts_with(std::u32string_view text) const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next <= input_.size() && std::u32string_view(input_).substr(next).starts_with(text);
  }
  // The code point substring from the pointer to the end of the input.
  std::u32string_view rest_from_pointer() const {
    const auto start = std::min(static_cast<std::size_t>(pointer_), input_.size());
    return std::u32string_view(input_).substr(start);
  }
  bool special() const { return is_special(url_); }
  // The list path; a URL only reaches the list-path states without an opaque path.
  std::vector<std::string>& path() {
    if (has_opaque_path(url_)) url_.path = std::vector<std::string>{};
    return std::get<std::vector<std::string>>(url_.path);
  }
  void append_percent_encoded_to_buffer(char32_t c, EncodeSet set) {
    std::string encoded;
    append_utf8_percent_encoded(encoded, c, set);
    for (const char byte : encoded) buffer_.push_back(static_cast<unsigned char>(byte));
  }
  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  std::u32string input_;
  const UrlRecord* base_;
  UrlRecord& url_;
  std::optional<ParserState> state_override_;
  ParserState state_;
  std::u32string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::ptrdiff_t pointer_ = 0;
};

Outcome BasicUrlParser::run() {
  const bool has_override = state_override_.has_value();
  for (;;) {
    const char32_t c = code_point();
    switch (state_) {
      case ParserState::scheme_start:
        if (is_ascii_alpha(c)) {
          // #scheme-start-state 1
          buffer_.push_back(url::ascii_lowercase(c));
          state_ = ParserState::scheme;
        } else if (!has_override) {
          // #scheme-start-state 2
          state_ = ParserState::no_scheme;
          --pointer_;
        } else {
          // #scheme-start-state 3
          return Outcome::failure;
        }
        break;

      case ParserState::scheme:
        if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
          // #scheme-state 1
          buffer_.push_back(url::ascii_lowercase(c));
        } else if (c == ':') {
          const std::string new_scheme = narrow_ascii(buffer_);
          if (has_override) {
            // #scheme-state 2.1: the protocol setter cannot cross special/non-special,
            // nor make "file" of a URL with credentials or a port, nor leave "file"
            // with an empty host.
            if (special() && !is_special_scheme(new_scheme)) return Outcome::success;
            if (!special() && is_special_scheme(new_scheme)) return Outcome::success;
            if ((includes_credentials(url_) || url_.port) && new_scheme == "file") {
              return Outcome::success;
            }
            if (url_.scheme == "file" && url_.host &&
                std::holds_alternative<EmptyHost>(*url_.host)) {
              return Outcome::success;
            }
          }
          // #scheme-state 2.2
          url_.scheme = new_scheme;
          if (has_override) {
            // #scheme-state 2.3: a port that is now the default one goes.
            if (url_.port && url_.port == default_port(url_.scheme)) url_.port.reset();
            return Outcome::success;
          }
          // #scheme-state 2.4
          buffer_.clear();
          if (url_.scheme == "file") {
            // #scheme-state 2.5
            state_ = ParserState::file;
          } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
            // #scheme-state 2.6: same special scheme as the base, maybe relative.
            state_ = ParserState::special_relative_or_authority;
          } else if (special()) {
            // #scheme-state 2.7
            state_ = ParserState::special_authority_slashes;
          } else if (remaining_starts_with(U"/")) {
            // #scheme-state 2.8
            state_ = ParserState::path_or_authority;
            ++pointer_;
          } else {
            // #scheme-state 2.9: "mailto:x" and the like.
            url_.path = std::string{};
            state_ = ParserState::opaque_path;
          }
        } else if (!has_override) {
          // #scheme-state 3: not a scheme after all; start over without one.
          buffer_.clear();
          state_ = ParserState::no_scheme;
          pointer_ = -1;
        } else {
          // #scheme-state 4
          return Outcome::failure;
        }
        break;

      case ParserState::no_scheme:
        if (base_ == nullptr || (has_opaque_path(*base_) && c != '#')) {
          // #no-scheme-state 1
          return Outcome::failure;
        } else if (has_opaque_path(*base_) && c == '#') {
          // #no-scheme-state 2: only a fragment can be relative to an opaque path.
          url_.scheme = base_->scheme;
          url_.path = base_->path;
          url_.query = base_->query;
          url_.fragment = std::string{};
          state_ = ParserState::fragment;
        } else if (base_->scheme != "file") {
          // #no-scheme-state 3
          state_ = ParserState::relative;
          --pointer_;
        } else {
          // #no-scheme-state 4
          state_ = ParserState::file;
          --pointer_;
        }
        break;

      case ParserState::special_relative_or_authority:
        if (c == '/' && remaining_starts_with(U"/")) {
          // #special-relative-or-authority-state 1
          state_ = ParserState::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          // #special-relative-or-authority-state 2
          state_ = ParserState::relative;
          --pointer_;
        }
        break;

      case ParserState::path_or_authority:
        if (c == '/') {
          // #path-or-authority-state 1
          state_ = ParserState::authority;
        } else {
          // #path-or-authority-state 2
          state_ = ParserState::path;
          --pointer_;
        }
        break;

      case ParserState::relative:
        // #relative-state 2
        url_.scheme = base_->scheme;
        if (c == '/') {
          // #relative-state 3
          state_ = ParserState::relative_slash;
        } else if (special() && c == '\\') {
          // #relative-state 4
          state_ = ParserState::relative_slash;
        } else {
          // #relative-state 5.1: everything but the fragment from the base.
          copy_authority_from_base();
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            // #relative-state 5.2
            url_.query = std::string{};
            state_ = ParserState::query;
          } else if (c == '#') {
            // #relative-state 5.3
            url_.fragment = std::string{};
            state_ = ParserState::fragment;
          } else if (c != kEof) {
            // #relative-state 5.4: a relative path replaces the base's last segment.
            url_.query.reset();
            shorten_path(url_);
            state_ = ParserState::path;
            --pointer_;
          }
        }
        break;

      case ParserState::relative_slash:
        if (special() && (c == '/' || c == '\\')) {
          // #relative-slash-state 1
          state_ = ParserState::special_authority_ignore_slashes;
        } else if (c == '/') {
          // #relative-slash-state 2
          state_ = ParserState::authority;
        } else {
          // #relative-slash-state 3: an absolute path on the base's authority.
          copy_authority_from_base();
          state_ = ParserState::path;
          --pointer_;
        }
        break;

      case ParserState::special_authority_slashes:
        if (c == '/' && remaining_starts_with(U"/")) {
          // #special-authority-slashes-state 1
          state_ = ParserState::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          // #special-authority-slashes-state 2
          state_ = ParserState::special_authority_ignore_slashes;
          --pointer_;
        }
        break;

      case ParserState::special_authority_ignore_slashes:
        // #special-authority-ignore-slashes-state 1; any number of slashes is skipped (2).
        if (c != '/' && c != '\\') {
          state_ = ParserState::authority;
          --pointer_;
        }
        break;

      case ParserState::authority:
        if (c == '@') {
          // #authority-state 1.2: a second "@" belongs to the userinfo.
          if (at_sign_seen_) buffer_.insert(0, U"%40");
          // #authority-state 1.3
          at_sign_seen_ = true;
          // #authority-state 1.4: the first ":" splits username from password.
          for (const char32_t code_point : buffer_) {
            if (code_point == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            std::string& target = password_token_seen_ ? url_.password : url_.username;
            append_utf8_percent_encoded(target, code_point, EncodeSet::userinfo);
          }
          // #authority-state 1.5
          buffer_.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          // #authority-state 2.1: userinfo without a host fails.
          if (at_sign_seen_ && buffer_.empty()) return Outcome::failure;
          // #authority-state 2.2: go back and read the buffer again as the host.
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = ParserState::host;
        } else {
          // #authority-state 3
          buffer_.push_back(c);
        }
        break;

      case ParserState::host:
      case ParserState::hostname:
        if (has_override && url_.scheme == "file") {
          // #host-state 1
          --pointer_;
          state_ = ParserState::file_host;
        } else if (c == ':' && !inside_brackets_) {
          // #host-state 2.1: a port without a host fails.
          if (buffer_.empty()) return Outcome::failure;
          // #host-state 2.2: the hostname setter takes no port.
          if (state_override_ == ParserState::hostname) return Outcome::failure;
          // #host-state 2.3-2.5
          std::optional<Host> host = parse_host(buffer_, !special());
          if (!host) return Outcome::failure;
          url_.host = std::move(host);
          buffer_.clear();
          state_ = ParserState::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --pointer_;
          if (special() && buffer_.empty()) {
            // #host-state 3.1: special URLs need a host.
            return Outcome::failure;
          }
          if (has_override && buffer_.empty() &&
              (includes_credentials(url_) || url_.port.has_value())) {
            // #host-state 3.2: the setters cannot empty the host under userinfo or port.
            return Outcome::failure;
          }
          // #host-state 3.3-3.5
          std::optional<Host> host = parse_host(buffer_, !special());
          if (!host) return Outcome::failure;
          url_.host = std::move(host);
          buffer_.clear();
          state_ = ParserState::path_start;
          // #host-state 3.6
          if (has_override) return Outcome::success;
        } else {
          // #host-state 4: a ":" inside "[...]" is part of an IPv6 address.
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(c);
        }
        break;

      case ParserState::port:
        if (is_ascii_digit(c)) {
          // #port-state 1
          buffer_.push_back(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') ||
                   has_override) {
          if (!buffer_.empty()) {
            // #port-state 2.1.1-2.1.2: at most 65535 (long digit runs stop counting).
            std::uint32_t port = 0;
            for (const char32_t digit : buffer_) {
              port = port * 10 + static_cast<std::uint32_t>(digit - '0');
              if (port > 0xFFFF) return Outcome::failure;
            }
            // #port-state 2.1.3: the scheme's default port is stored as none.
            const auto value = static_cast<std::uint16_t>(port);
            if (value == default_port(url_.scheme)) {
              url_.port.reset();
            } else {
              url_.port = value;
            }
            // #port-state 2.1.4-2.1.5
            buffer_.clear();
            if (has_override) return Outcome::success;
          }
          // #port-state 2.2
          if (has_override) return Outcome::failure;
          // #port-state 2.3
          state_ = ParserState::path_start;
          --pointer_;
        } else {
          // #port-state 3
          return Outcome::failure;
        }
        break;

      case ParserState::file:
        // #file-state 1-2
        url_.scheme = "file";
        url_.host = EmptyHost{};
        if (c == '/' || c == '\\') {
          // #file-state 3
          state_ = ParserState::file_slash;
        } else if (base_ != nullptr && base_->scheme == "file") {
          // #file-state 4.1
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            // #file-state 4.2
            url_.query = std::string{};
            state_ = ParserState::query;
          } else if (c == '#') {
            // #file-state 4.3
            url_.fragment = std::string{};
            state_ = ParserState::fragment;
          } else if (c != kEof) {
            // #file-state 4.4
            url_.query.reset();
            if (!starts_with_windows_drive_letter(rest_from_pointer())) {
              shorten_path(url_);
            } else {
              // A drive letter starts a new path rather than a relative one.
              url_.path = std::vector<std::string>{};
            }
            state_ = ParserState::path;
            --pointer_;
          }
        } else {
          // #file-state 5
          state_ = ParserState::path;
          --pointer_;
        }
        break;

      case ParserState::file_slash:
        if (c == '/' || c == '\\') {
          // #file-slash-state 1
          state_ = ParserState::file_host;
        } else {
          if (base_ != nullptr && base_->scheme == "file") {
            // #file-slash-state 2.1.1
            url_.host = base_->host;
            // #file-slash-state 2.1.2: keep the base's drive letter.
            const auto* base_path = std::get_if<std::vector<std::string>>(&base_->path);
            if (!starts_with_windows_drive_letter(rest_from_pointer()) && base_path != nullptr &&
                !base_path->empty() && is_normalized_windows_drive_letter(base_path->front())) {
              path().push_back(base_path->front());
            }
          }
          // #file-slash-state 2.2
          state_ = ParserState::path;
          --pointer_;
        }
        break;

      case ParserState::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (!has_override && is_windows_drive_letter(buffer_)) {
            // #file-host-state 1.1: "file://C:/" is a path; the buffer carries over.
            state_ = ParserState::path;
          } else if (buffer_.empty()) {
            // #file-host-state 1.2
            url_.host = EmptyHost{};
            if (has_override) return Outcome::success;
            state_ = ParserState::path_start;
          } else {
            // #file-host-state 1.3.1-1.3.2
            std::optional<Host> host = parse_host(buffer_, !special());
            if (!host) return Outcome::failure;
            // #file-host-state 1.3.3: "localhost" is no host at all.
            if (*host == Host{Domain{"localhost"}}) host = EmptyHost{};
            // #file-host-state 1.3.4-1.3.6
            url_.host = std::move(host);
            if (has_override) return Outcome::success;
            buffer_.clear();
            state_ = ParserState::path_start;
          }
        } else {
          // #file-host-state 2
          buffer_.push_back(c);
        }
        break;

      case ParserState::path_start:
        if (special()) {
          // #path-start-state 1
          state_ = ParserState::path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (!has_override && c == '?') {
          // #path-start-state 2
          url_.query = std::string{};
          state_ = ParserState::query;
        } else if (!has_override && c == '#') {
          // #path-start-state 3
          url_.fragment = std::string{};
          state_ = ParserState::fragment;
        } else if (c != kEof) {
          // #path-start-state 4
          state_ = ParserState::path;
          if (c != '/') --pointer_;
        } else if (has_override && !url_.host) {
          // #path-start-state 5
          path().emplace_back();
        }
        break;

      case ParserState::path: {
        const bool slash = c == '/' || (special() && c == '\\');
        if (c == kEof || slash || (!has_override && (c == '?' || c == '#'))) {
          if (is_double_dot_segment(buffer_)) {
            // #path-state 1.2: ".." drops the last segment; "/a/.." keeps a trailing "/".
            shorten_path(url_);
            if (!slash) path().emplace_back();
          } else if (is_single_dot_segment(buffer_) && !slash) {
            // #path-state 1.3: "/a/." ends in an empty segment.
            path().emplace_back();
          } else if (!is_single_dot_segment(buffer_)) {
            // #path-state 1.4.1: a drive letter first in a file path is normalised.
            if (url_.scheme == "file" && path().empty() && is_windows_drive_letter(buffer_)) {
              buffer_[1] = ':';
            }
            // #path-state 1.4.2
            path().push_back(narrow_ascii(buffer_));
          }
          // #path-state 1.5-1.7
          buffer_.clear();
          if (c == '?') {
            url_.query = std::string{};
            state_ = ParserState::query;
          }
          if (c == '#') {
            url_.fragment = std::string{};
            state_ = ParserState::fragment;
          }
        } else {
          // #path-state 2.3
          append_percent_encoded_to_buffer(c, EncodeSet::path);
        }
        break;
      }

      case ParserState::opaque_path: {
        auto* opaque = std::get_if<std::string>(&url_.path);
        if (opaque == nullptr) return Outcome::failure;  // unreachable: set on entry
        if (c == '?') {
          // #cannot-be-a-base-url-path-state 1
          url_.query = std::string{};
          state_ = ParserState::query;
        } else if (c == '#') {
          // #cannot-be-a-base-url-path-state 2
          url_.fragment = std::string{};
          state_ = ParserState::fragment;
        } else if (c == ' ') {
          // #cannot-be-a-base-url-path-state 3: a space before "?" or "#" is encoded so
          // that it survives when query or fragment are later removed.
          if (remaining_starts_with(U"?") || remaining_starts_with(U"#")) {
            *opaque += "%20";
          } else {
            opaque->push_back(' ');
          }
        } else if (c != kEof) {
          // #cannot-be-a-base-url-path-state 4.3
          append_utf8_percent_encoded(*opaque, c, EncodeSet::c0_control);
        }
        break;
      }

      case ParserState::query:
        // #query-state 1: the encoding is always UTF-8 here.
        if ((!has_override && c == '#') || c == kEof) {
          // #query-state 2.1-2.3
          const EncodeSet set = special() ? EncodeSet::special_query : EncodeSet::query;
          if (!url_.query) url_.query = std::string{};
          *url_.query += utf8_percent_encode(buffer_, set);
          buffer_.clear();
          // #query-state 2.4
          if (c == '#') {
            url_.fragment = std::string{};
            state_ = ParserState::fragment;
          }
        } else if (c != kEof) {
          // #query-state 3.3
          buffer_.push_back(c);
        }
        break;

      case ParserState::fragment:
        // #fragment-state 1.3
        if (c != kEof) {
          if (!url_.fragment) url_.fragment = std::string{};
          append_utf8_percent_encoded(*url_.fragment, c, EncodeSet::fragment);
        }
        break;
    }
    if (at_eof()) return Outcome::success;
    ++pointer_;
  }
}

}  // namespace

std::optional<UrlRecord> basic_url_parse(std::u32string_view input, const UrlRecord* base) {
  // #concept-basic-url-parser 1: a new URL; leading and trailing C0 controls and
  // spaces go. 2-3: so do all tabs and newlines.
  UrlRecord url;
  BasicUrlParser parser(remove_tab_and_newline(trim_c0_control_or_space(input)), base, url,
                        std::nullopt);
  if (parser.run() == Outcome::failure) return std::nullopt;
  return url;
}

bool basic_url_parse(std::u32string_view input, UrlRecord& url, ParserState state_override) {
  // #concept-basic-url-parser 2-3 (a given URL keeps its input untrimmed).
  BasicUrlParser parser(remove_tab_and_newline(input), nullptr, url, state_override);
  return parser.run() == Outcome::success;
}

}  // namespace corvan::url
