#pragma once
// The way back to a page's pending invoke() promise. A command may answer at once on
// the main thread or later from any thread (open_popout runs on a worker); the
// answer always reaches WebKit on the main thread, exactly once. A call that is
// never answered is rejected when its last holder lets go, so no promise hangs.

#include <memory>

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include "host/host.h"
#include "platform/gtk/glib/main_dispatch.h"

namespace corvan::gtk {

inline constexpr std::string_view kNoAnswer = "the command gave no answer";
inline constexpr std::string_view kBadResult = "the command gave an invalid result";

// Main-thread side: holds the WebKit reply and the JavaScript context in which the
// result value is made.
class ReplyChannel {
 public:
  ReplyChannel(WebKitScriptMessageReply* reply, JSCContext* context,
               const MainDispatcher& dispatcher);
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;
  ~ReplyChannel();

  // Main thread only; every answer after the first is dropped.
  void answer(const host::CommandAnswer& answer);
  bool answered() const { return reply_ == nullptr; }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  const MainDispatcher& dispatcher_;
};

// The Reply handed to the program's command handler: callable once from any thread.
host::Reply make_reply(std::shared_ptr<ReplyChannel> channel, MainDispatcher& dispatcher);

}  // namespace corvan::gtk
