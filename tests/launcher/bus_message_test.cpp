// The launcher's D-Bus messages, checked against GIO's own reading and writing of
// the wire format.
#include "launcher/bus_message.h"

#include <array>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace corvan::launcher {
namespace {

// GIO's reading of our bytes; fails the test when GIO refuses them.
GDBusMessage* gio_reads(const std::string& bytes) {
  GError* error = nullptr;
  // The cast only satisfies GIO's signature, which takes a non-const blob that it just parses.
  // Null comes back on refusal, so callers assert the result before using it; otherwise they own
  // the message.
  GDBusMessage* message = g_dbus_message_new_from_blob(
      reinterpret_cast<guchar*>(const_cast<char*>(bytes.data())), bytes.size(),
      G_DBUS_CAPABILITY_FLAGS_NONE, &error);
  EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message : "");
  g_clear_error(&error);
  return message;
}

// Turns a GIO message into wire bytes in the given byte order, which stays set on the message. The
// size goes to the string explicitly, because the blob holds zero bytes at which a C string would
// end.
std::string gio_writes(GDBusMessage* message, GDBusMessageByteOrder order) {
  g_dbus_message_set_byte_order(message, order);
  gsize size = 0;
  guchar* blob = g_dbus_message_to_blob(message, &size, G_DBUS_CAPABILITY_FLAGS_NONE, nullptr);
  std::string bytes(reinterpret_cast<char*>(blob), size);
  g_free(blob);
  return bytes;
}

TEST(BusMessage, ACommandLineCallIsWhatGApplicationSends) {
  // The third argument is not valid UTF-8 and the last is empty; both must survive as plain bytes.
  // The literal is split because a hex escape takes every hex digit that follows and would
  // otherwise swallow the b.
  const std::array<const char*, 4> argv{"/usr/bin/corvan-exchange", "corvan://auth?code=1",
                                        "a\xff" "b", ""};
  struct Case {
    std::vector<BodyWriter::Entry> platform_data;
    const char* expected;
  };
  const std::vector<Case> cases{
      {{{"cwd", "/home/u/d\xc3\xa9"}},
       "(objectpath '/org/gtk/Application/CommandLine', [b'/usr/bin/corvan-exchange', "
       "b'corvan://auth?code=1', b'a\\377b', b''], {'cwd': <b'/home/u/d\\303\\251'>})"},
      {{}, nullptr},
  };
  for (const auto& [platform_data, expected] : cases) {
    // The writer calls must follow the signature given below: o for the path, aay for the
    // arguments, a{sv} for the map. The signature is passed apart from the body, so a mismatch
    // shows only when GIO reads the two together.
    const std::string body = BodyWriter()
                                 .object_path("/org/gtk/Application/CommandLine")
                                 .byte_strings(argv)
                                 .byte_string_map(platform_data)
                                 .bytes();
    const std::string bytes = marshal_method_call(
        {"local.corvandemo.desktop", "/local/corvandemo/desktop", "org.gtk.Application",
         "CommandLine", "oaaya{sv}", body, kNoAutoStart},
        42);
    GDBusMessage* message = gio_reads(bytes);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(g_dbus_message_get_message_type(message), G_DBUS_MESSAGE_TYPE_METHOD_CALL);
    EXPECT_EQ(g_dbus_message_get_serial(message), 42u);
    EXPECT_EQ(g_dbus_message_get_flags(message), G_DBUS_MESSAGE_FLAGS_NO_AUTO_START);
    EXPECT_STREQ(g_dbus_message_get_destination(message), "local.corvandemo.desktop");
    EXPECT_STREQ(g_dbus_message_get_path(message), "/local/corvandemo/desktop");
    EXPECT_STREQ(g_dbus_message_get_interface(message), "org.gtk.Application");
    EXPECT_STREQ(g_dbus_message_get_member(message), "CommandLine");
    GVariant* read = g_dbus_message_get_body(message);
    ASSERT_NE(read, nullptr);
    // What GApplication's remote command line reads back: the arguments' bytes.
    GVariant* arguments = g_variant_get_child_value(read, 1);
    gsize count = 0;
    // GIO allocates only the outer array here; the strings point into arguments. Hence g_free
    // rather than g_strfreev, and the variant is released after the comparison.
    const gchar** strings = g_variant_get_bytestring_array(arguments, &count);
    ASSERT_EQ(count, argv.size());
    for (gsize i = 0; i < count; ++i) EXPECT_STREQ(strings[i], argv[i]);
    g_free(strings);
    g_variant_unref(arguments);
    GVariant* data = g_variant_get_child_value(read, 2);
    const gchar* cwd = nullptr;
    // The format borrows the bytes from data, so cwd needs no freeing but is valid only until data
    // is released. The lookup returns false when the key is absent, which is what the empty map
    // must give.
    EXPECT_EQ(g_variant_lookup(data, "cwd", "^&ay", &cwd), !platform_data.empty());
    if (!platform_data.empty()) {
      EXPECT_STREQ(cwd, "/home/u/d\xc3\xa9");
      // TRUE asks for type annotations, hence the objectpath prefix in the expected text. Bytes
      // outside ASCII print in octal: 0xff is \377, and 0xc3 0xa9 is \303\251.
      gchar* text = g_variant_print(read, TRUE);
      EXPECT_STREQ(text, expected);
      g_free(text);
    }
    g_variant_unref(data);
    g_object_unref(message);
  }
}

// With an empty signature and body, GIO must report a null body, not an empty tuple.
TEST(BusMessage, CallsWithoutABodyOrWithStrings) {
  const std::string hello = marshal_method_call(
      {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", "", "", 0}, 1);
  GDBusMessage* message = gio_reads(hello);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(g_dbus_message_get_body(message), nullptr);
  EXPECT_STREQ(g_dbus_message_get_member(message), "Hello");
  EXPECT_EQ(g_dbus_message_get_flags(message), G_DBUS_MESSAGE_FLAGS_NONE);
  g_object_unref(message);

  const std::string get = marshal_method_call(
      {"a.b", "/a/b", "org.freedesktop.DBus.Properties", "Get", "ss",
       BodyWriter().string("org.gtk.Application").string("Busy").bytes(), kNoAutoStart},
      7);
  message = gio_reads(get);
  ASSERT_NE(message, nullptr);
  gchar* text = g_variant_print(g_dbus_message_get_body(message), FALSE);
  EXPECT_STREQ(text, "('org.gtk.Application', 'Busy')");
  g_free(text);
  g_object_unref(message);
}

TEST(BusMessage, RepliesInEitherByteOrderAreRead) {
  for (const auto order : {G_DBUS_MESSAGE_BYTE_ORDER_LITTLE_ENDIAN, G_DBUS_MESSAGE_BYTE_ORDER_BIG_ENDIAN}) {
    GDBusMessage* call = g_dbus_message_new_method_call("a.b", "/a/b", "a.b", "M");
    // The call itself is not parsed here; it lends its serial, 9, to both replies, and
    // reply_serial must give that number back.
    g_dbus_message_set_serial(call, 9);
    GDBusMessage* reply = g_dbus_message_new_method_reply(call);
    g_dbus_message_set_body(reply, g_variant_new("(i)", -7));
    const std::string reply_bytes = gio_writes(reply, order);
    EXPECT_EQ(message_length(reply_bytes, 1 << 20), reply_bytes.size());
    auto read = parse_message(reply_bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type, MessageType::method_return);
    EXPECT_EQ(read->reply_serial, 9u);
    EXPECT_EQ(int32_body(*read), -7);

    GDBusMessage* error = g_dbus_message_new_method_error_literal(
        call, "org.freedesktop.DBus.Error.ServiceUnknown", "nobody");
    const std::string error_bytes = gio_writes(error, order);
    read = parse_message(error_bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type, MessageType::error);
    EXPECT_EQ(read->reply_serial, 9u);
    EXPECT_EQ(read->error_name, "org.freedesktop.DBus.Error.ServiceUnknown");
    EXPECT_EQ(int32_body(*read), std::nullopt);  // its body is a string

    GDBusMessage* signal = g_dbus_message_new_signal("/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                     "NameAcquired");
    g_dbus_message_set_body(signal, g_variant_new("(s)", ":1.5"));
    read = parse_message(gio_writes(signal, order));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type, MessageType::signal);
    EXPECT_EQ(read->reply_serial, 0u);

    for (GDBusMessage* message : {call, reply, error, signal}) g_object_unref(message);
  }
}

TEST(BusMessage, DamagedOrOversizedMessagesAreRefused) {
  GDBusMessage* call = g_dbus_message_new_method_call("a.b", "/a/b", "a.b", "M");
  g_dbus_message_set_serial(call, 3);
  GDBusMessage* reply = g_dbus_message_new_method_reply(call);
  g_dbus_message_set_body(reply, g_variant_new("(i)", 1));
  const std::string good = gio_writes(reply, G_DBUS_MESSAGE_BYTE_ORDER_LITTLE_ENDIAN);
  g_object_unref(reply);
  g_object_unref(call);

  // A message's length follows from its first 16 bytes, the last four of which give the size of
  // the header fields. With 15 the answer is nullopt, meaning that more bytes are needed, while 0
  // means that the message is refused.
  EXPECT_EQ(message_length(good.substr(0, 15), 1 << 20), std::nullopt);  // not yet there
  EXPECT_EQ(message_length(good, good.size() - 1), 0u);                  // over the limit
  std::string bad = good;
  bad[0] = 'x';  // no byte order
  EXPECT_EQ(message_length(bad, 1 << 20), 0u);
  // Each case starts again from the good message, so that one damaged byte alone explains the
  // refusal.
  bad = good;
  bad[3] = '\2';  // another protocol version
  EXPECT_EQ(message_length(bad, 1 << 20), 0u);
  // Cut anywhere, the message is no message.
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_FALSE(parse_message(good.substr(0, size))) << size;
  }
  bad = good;
  bad[1] = '\7';  // no such message type
  EXPECT_FALSE(parse_message(bad));
  bad = good;
  // In this little-endian message bytes 12 to 15 hold the size of the header fields, lowest byte
  // first. Adding 8 keeps the padding unchanged and moves the body's start 8 bytes on, beyond the
  // end of a message whose body is only 4 bytes long.
  bad[12] = static_cast<char>(bad[12] + 8);  // header fields running into the body
  EXPECT_FALSE(parse_message(bad));
}

}  // namespace
}  // namespace corvan::launcher
