/*
 * Writes D-Bus method calls and reads messages at the level of single bytes. Arguments are
 * gathered in a BodyWriter, whose bytes marshal_method_call places behind a little-endian header.
 * In the other direction, message_length tells from the first 16 bytes how long a message is,
 * parse_message takes apart a buffer holding exactly one, and int32_body reads the answer when it
 * is a single integer. Alignment runs through all of it: padding is counted from the start of the
 * buffer, which works for a separately built body because the body begins at a multiple of 8.
 */
#include "launcher/bus_message.h"

#include <limits>

namespace corvan::launcher {

namespace {

// These numbers are fixed by the D-Bus wire format and go out as single bytes.
enum HeaderField : std::uint8_t {
  kPath = 1,
  kInterface = 2,
  kMember = 3,
  kErrorName = 4,
  kReplySerial = 5,
  kDestination = 6,
  kSignature = 8,
};

// Four single bytes, then three 32-bit numbers: the body's length at 4, the serial at 8 and the
// header fields' length at 12.
constexpr std::size_t kFixedHeader = 16;

// Rounds up to a multiple: 13 with alignment 8 gives 20 / 8 * 8 = 16, and 16 stays 16.
std::size_t align(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

// Lowest byte first, matching the 'l' that marshal_method_call puts at the start.
void append_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift & 0xff));
}

// Writes a length that is known only after what it counts, at its place.
void patch_u32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

void pad_to(std::string& out, std::size_t alignment) { out.resize(align(out.size(), alignment), '\0'); }

void append_string(std::string& out, std::string_view text) {  // "s" and "o"
  pad_to(out, 4);
  // The length leaves out the closing NUL, unlike the one byte_string writes.
  append_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
  out.push_back('\0');
}

void append_signature(std::string& out, std::string_view signature) {  // "g"
  // The length is one byte and needs no padding, so a signature can have at most 255 characters.
  out.push_back(static_cast<char>(signature.size()));
  out.append(signature);
  out.push_back('\0');
}

// A header field is a struct aligned to 8: its code, then a variant, which is a type signature
// followed by the value.
void append_field(std::string& out, HeaderField code, char type, std::string_view value) {
  pad_to(out, 8);
  out.push_back(static_cast<char>(code));
  append_signature(out, std::string_view(&type, 1));
  if (type == 'g') {
    append_signature(out, value);
  } else {
    append_string(out, value);
  }
}

// Reads values at a cursor, in the message's byte order; every read checks bounds.
class Reader {
 public:
  Reader(std::string_view bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

  std::size_t offset() const { return offset_; }
  void seek(std::size_t offset) { offset_ = offset; }

  bool align_to(std::size_t alignment) {
    // The cursor may land beyond the end here; the result tells the caller before anything is
    // read.
    offset_ = align(offset_, alignment);
    return offset_ <= bytes_.size();
  }
  std::optional<std::uint8_t> byte() {
    if (offset_ >= bytes_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes_[offset_++]);
  }
  std::optional<std::uint32_t> u32() {
    // The alignment check comes first because the subtraction would wrap around if the cursor were
    // past the end.
    if (!align_to(4) || bytes_.size() - offset_ < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      // Picks the most significant byte first in either order: index 0 for big-endian, index 3 for
      // little-endian.
      const auto byte = static_cast<std::uint8_t>(bytes_[offset_ + (big_endian_ ? i : 3 - i)]);
      value = value << 8 | byte;
    }
    offset_ += 4;
    return value;
  }
  // "s" and "o": length, text, NUL.
  std::optional<std::string> string() {
    const auto length = u32();
    if (!length) return std::nullopt;
    return text(*length);
  }
  // "g": one-byte length, text, NUL.
  std::optional<std::string> signature() {
    const auto length = byte();
    if (!length) return std::nullopt;
    return text(*length);
  }

 private:
  std::optional<std::string> text(std::size_t length) {
    // Less than or equal, since the NUL needs one byte more than the length. The length read just
    // before leaves the cursor within the bytes, so the subtraction cannot wrap.
    if (bytes_.size() - offset_ <= length || bytes_[offset_ + length] != '\0') return std::nullopt;
    std::string value(bytes_.substr(offset_, length));
    offset_ += length + 1;
    return value;
  }

  std::string_view bytes_;
  bool big_endian_;
  std::size_t offset_ = 0;
};

}  // namespace

void BodyWriter::pad(std::size_t alignment) { pad_to(bytes_, alignment); }

void BodyWriter::u32(std::uint32_t value) {
  pad(4);
  append_u32(bytes_, value);
}

void BodyWriter::byte_string(std::string_view value) {
  // The NUL is counted as an element of the byte array: "ab" has length 3.
  u32(static_cast<std::uint32_t>(value.size() + 1));
  bytes_.append(value);
  bytes_.push_back('\0');
}

BodyWriter& BodyWriter::string(std::string_view text) {
  append_string(bytes_, text);
  return *this;
}

BodyWriter& BodyWriter::object_path(std::string_view path) { return string(path); }

BodyWriter& BodyWriter::byte_strings(std::span<const char* const> items) {
  u32(0);
  // Taken after the write, because u32 may have padded first and so moved the placeholder.
  const std::size_t length_at = bytes_.size() - 4;
  const std::size_t start = bytes_.size();  // "ay" aligns to 4, as the length just written
  for (const char* item : items) byte_string(item);
  // Padding between items counts: "a" and "b" take 6 bytes, 2 of padding and 6 more, so the length
  // is 14.
  patch_u32(bytes_, length_at, static_cast<std::uint32_t>(bytes_.size() - start));
  return *this;
}

// Each entry is a string key and a variant holding a byte array, which makes the whole an "a{sv}".
BodyWriter& BodyWriter::byte_string_map(std::span<const Entry> entries) {
  u32(0);
  const std::size_t length_at = bytes_.size() - 4;
  pad(8);  // dictionary entries align to 8, and the array's length does not count this
  const std::size_t start = bytes_.size();
  for (const auto& [key, value] : entries) {
    // Does nothing for the first entry; from the second on, the padding is part of the array's
    // length.
    pad(8);
    append_string(bytes_, key);
    append_signature(bytes_, "ay");
    byte_string(value);
  }
  patch_u32(bytes_, length_at, static_cast<std::uint32_t>(bytes_.size() - start));
  return *this;
}

std::string marshal_method_call(const MethodCall& call, std::uint32_t serial) {
  std::string out;
  out.push_back('l');
  out.push_back(static_cast<char>(MessageType::method_call));
  out.push_back(static_cast<char>(call.flags));
  // The protocol version, which message_length also demands.
  out.push_back('\1');
  append_u32(out, static_cast<std::uint32_t>(call.body.size()));
  append_u32(out, serial);
  append_u32(out, 0);  // the fields' length, known below
  append_field(out, kPath, 'o', call.path);
  if (!call.interface.empty()) append_field(out, kInterface, 's', call.interface);
  append_field(out, kMember, 's', call.member);
  append_field(out, kDestination, 's', call.destination);
  if (!call.signature.empty()) append_field(out, kSignature, 'g', call.signature);
  // Patched before the padding below, as the fields' length must not include it.
  patch_u32(out, 12, static_cast<std::uint32_t>(out.size() - kFixedHeader));
  pad_to(out, 8);
  out.append(call.body);
  return out;
}

// Three outcomes: nullopt while the fixed header is incomplete, 0 for a message that is malformed
// or over the limit, otherwise the full length, which may exceed the bytes at hand.
std::optional<std::size_t> message_length(std::string_view bytes, std::size_t limit) {
  if (bytes.size() < kFixedHeader) return std::nullopt;
  if ((bytes[0] != 'l' && bytes[0] != 'B') || bytes[3] != '\1') return 0;
  Reader reader(bytes, bytes[0] == 'B');
  reader.seek(4);
  // The size check above guarantees the 16 bytes, so this read and the next one yield a value.
  const std::uint64_t body = *reader.u32();
  reader.seek(12);
  const std::uint64_t fields = *reader.u32();
  // With 61 bytes of fields and a body of 5, the header ends at 77, is padded to 80, and the total
  // is 85.
  const std::uint64_t total = align(kFixedHeader + fields, 8) + body;
  if (total > limit || total > std::numeric_limits<std::size_t>::max()) return 0;
  return static_cast<std::size_t>(total);
}

std::optional<Message> parse_message(std::string_view bytes) {
  const auto total = message_length(bytes, bytes.size());
  // A buffer that is too short or has bytes left over is refused, so the offsets computed below
  // lie within it.
  if (!total || *total == 0 || *total != bytes.size()) return std::nullopt;
  Message message;
  message.big_endian = bytes[0] == 'B';
  const auto type = static_cast<std::uint8_t>(bytes[1]);
  if (type < 1 || type > 4) return std::nullopt;
  message.type = static_cast<MessageType>(type);

  Reader reader(bytes, message.big_endian);
  reader.seek(12);
  const std::size_t fields_end = kFixedHeader + *reader.u32();
  const std::size_t body_start = align(fields_end, 8);
  while (reader.offset() < fields_end) {
    if (!reader.align_to(8) || reader.offset() >= fields_end) break;
    const auto code = reader.byte();
    const auto type_signature = reader.signature();
    if (!code || !type_signature || type_signature->size() != 1) return std::nullopt;
    switch ((*type_signature)[0]) {
      case 'u': {
        const auto value = reader.u32();
        if (!value) return std::nullopt;
        // Fields with other codes are still read, to move the cursor past them, and then dropped.
        if (*code == kReplySerial) message.reply_serial = *value;
        break;
      }
      case 's':
      case 'o': {
        const auto value = reader.string();
        if (!value) return std::nullopt;
        if (*code == kErrorName) message.error_name = *value;
        break;
      }
      case 'g': {
        const auto value = reader.signature();
        if (!value) return std::nullopt;
        if (*code == kSignature) message.signature = *value;
        break;
      }
      default:
        return std::nullopt;  // no header field has another type
    }
    // The reader's bounds are those of the whole message, so a field running on into the body is
    // caught only here.
    if (reader.offset() > fields_end) return std::nullopt;
  }
  message.body = std::string(bytes.substr(body_start));
  return message;
}

std::optional<std::int32_t> int32_body(const Message& message) {
  if (message.signature != "i" || message.body.size() != 4) return std::nullopt;
  Reader reader(message.body, message.big_endian);
  const auto value = reader.u32();
  if (!value) return std::nullopt;
  // Reinterprets the bits as signed: 0xffffffff becomes -1.
  return static_cast<std::int32_t>(*value);
}

}  // namespace corvan::launcher
