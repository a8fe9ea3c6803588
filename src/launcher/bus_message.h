#pragma once
// The few D-Bus messages a later launch exchanges with the bus and the running copy,
// in D-Bus's wire format: method calls written out whole, and any message read back
// far enough to tell a reply to which call it is, an error's name, and the body's
// signature and bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvan::launcher {

enum class MessageType : std::uint8_t { method_call = 1, method_return = 2, error = 3, signal = 4 };

inline constexpr std::uint8_t kNoAutoStart = 0x2;  // header flag

// Marshals one body, value by value; alignment follows the values written so far.
class BodyWriter {
 public:
  BodyWriter& string(std::string_view text);       // "s"
  BodyWriter& object_path(std::string_view path);  // "o"
  // "aay": each argument as its bytes and a closing NUL, as GLib's byte strings.
  BodyWriter& byte_strings(std::span<const char* const> items);
  // "a{sv}" whose values are byte strings ("ay", NUL included).
  struct Entry {
    std::string_view key;
    std::string_view value;
  };
  BodyWriter& byte_string_map(std::span<const Entry> entries);

  const std::string& bytes() const { return bytes_; }

 private:
  void pad(std::size_t alignment);
  void u32(std::uint32_t value);
  void byte_string(std::string_view value);
  std::string bytes_;
};

struct MethodCall {
  std::string_view destination;
  std::string_view path;
  std::string_view interface;
  std::string_view member;
  std::string_view signature;  // of body, empty for none
  std::string_view body;       // marshalled by BodyWriter
  std::uint8_t flags = 0;
};

// One little-endian method call with the given serial (non-zero).
std::string marshal_method_call(const MethodCall& call, std::uint32_t serial);

struct Message {
  MessageType type = MessageType::signal;
  std::uint32_t reply_serial = 0;  // 0 when the message answers no call
  std::string error_name;
  std::string signature;
  std::string body;
  bool big_endian = false;
};

// The length of the message at the start of bytes once its fixed header is there
// (16 bytes), or nullopt when fewer bytes are there yet. Refuses (gives 0 for) a
// header that is not D-Bus or a length above the limit.
std::optional<std::size_t> message_length(std::string_view bytes, std::size_t limit);

// Reads one whole message (exactly message_length bytes); nullopt if malformed.
std::optional<Message> parse_message(std::string_view bytes);

// The "i" body of a reply, e.g. a command line's exit status.
std::optional<std::int32_t> int32_body(const Message& message);

}  // namespace corvan::launcher
