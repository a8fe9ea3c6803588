#include "platform/gtk/bridge/reply_channel.h"

#include <string>
#include <utility>

#include "platform/gtk/bridge/json_reply.h"

namespace corvan::gtk {

ReplyChannel::ReplyChannel(WebKitScriptMessageReply* reply, JSCContext* context,
                           const MainDispatcher& dispatcher)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(context))),
      dispatcher_(dispatcher) {}

ReplyChannel::~ReplyChannel() {
  // Off the main thread only when the main loop is gone and the process is ending:
  // WebKit objects may not be touched there, so their references are left behind.
  if (!dispatcher_.is_main_thread()) return;
  answer({false, std::string(kNoAnswer)});
  g_object_unref(context_);
}

void ReplyChannel::answer(const host::CommandAnswer& answer) {
  if (reply_ == nullptr) return;
  WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
  if (answer.ok) {
    if (auto value = reply_value_for_json(context_, answer.text)) {
      webkit_script_message_reply_return_value(reply, value.get());
    } else {
      webkit_script_message_reply_return_error_message(reply, std::string(kBadResult).c_str());
    }
  } else {
    webkit_script_message_reply_return_error_message(reply, answer.text.c_str());
  }
  webkit_script_message_reply_unref(reply);
}

namespace {

// Shared by the copies of one Reply. When the last copy goes away on another
// thread, the channel is sent to the main thread to be released there.
class ReplyHolder {
 public:
  ReplyHolder(std::shared_ptr<ReplyChannel> channel, MainDispatcher& dispatcher)
      : channel_(std::move(channel)), dispatcher_(dispatcher) {}
  ReplyHolder(const ReplyHolder&) = delete;
  ReplyHolder& operator=(const ReplyHolder&) = delete;
  ~ReplyHolder() {
    if (channel_ && !dispatcher_.is_main_thread()) {
      dispatcher_.run_on_main([channel = std::move(channel_)] {});
    }
  }

  void deliver(host::CommandAnswer answer) {
    dispatcher_.run_on_main(
        [channel = channel_, answer = std::move(answer)] { channel->answer(answer); });
  }

 private:
  std::shared_ptr<ReplyChannel> channel_;
  MainDispatcher& dispatcher_;
};

}  // namespace

host::Reply make_reply(std::shared_ptr<ReplyChannel> channel, MainDispatcher& dispatcher) {
  auto holder = std::make_shared<ReplyHolder>(std::move(channel), dispatcher);
  return [holder](host::CommandAnswer answer) { holder->deliver(std::move(answer)); };
}

}  // namespace corvan::gtk
