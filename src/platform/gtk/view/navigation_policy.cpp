#include "platform/gtk/view/navigation_policy.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "host_rules/frame_rules.h"
#include "host_rules/link_policy.h"
#include "platform/gtk/bridge/committed_address.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/view/browser_starts.h"

namespace corvan::gtk {
namespace {

namespace rules = host_rules;

// A navigation let through, whose response may still be the top page's.
struct LetThrough {
  std::string target;
  bool user_gesture = false;
};

// Owned by the view (freed with its data when the view goes).
struct NavigationPolicy {
  std::string site_origin;
  std::unique_ptr<CommittedAddress> shown_page;
  // The latest navigations let through, newest last: the response names the address,
  // not the action it answers, and frames load side by side.
  std::deque<LetThrough> let_through;
};

constexpr std::size_t kLetThroughKept = 32;

std::optional<std::string_view> header(WebKitURIRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  if (value == nullptr) return std::nullopt;
  return value;
}

bool posts_data(WebKitURIRequest* request) {
  const char* method = webkit_uri_request_get_http_method(request);
  return method != nullptr && g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0;
}

rules::NavigationCause cause_of(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return rules::NavigationCause::link_click;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return rules::NavigationCause::form;
    default:
      return rules::NavigationCause::other;
  }
}

std::string text_of(const char* text) { return text != nullptr ? text : ""; }

// The middle button, or Ctrl or Shift held: a browser's new tab or window.
bool asks_new_window(WebKitNavigationAction* action) {
  constexpr guint kMiddleButton = 2;
  return webkit_navigation_action_get_mouse_button(action) == kMiddleButton ||
         (webkit_navigation_action_get_modifiers(action) & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
}

// Applies the route; true when the engine may go on.
bool follow(WebKitWebView* view, WebKitNavigationAction* action, rules::RequestKind kind,
            NavigationPolicy& policy) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string target = text_of(webkit_uri_request_get_uri(request));
  const rules::NavigationRequest asked{
      .kind = kind,
      .cause = cause_of(webkit_navigation_action_get_navigation_type(action)),
      .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
      .redirect = webkit_navigation_action_is_redirect(action) != FALSE,
      .posts_data = posts_data(request),
      .asks_new_window = asks_new_window(action),
      .target = target,
      .shown_page = policy.shown_page->get()};
  auto route = rules::route_of(asked, policy.site_origin);
  // A frame of another origin (its document is the Referer): the action does not say
  // whether it moves that frame or the top page, so it goes on, and its response,
  // which does say, decides (frame_rules.h). Its own links stay in it.
  // Measured on WebKitGTK 2.50: when it is the top page's, the engine cancels the site
  // page's requests under way as it starts it (a fetch of the page fails with "Load
  // failed"; a navigation of the frame itself cancels none); once the response is
  // dropped the page stays and navigates as before. Nothing at the action tells the
  // frame it is for, so that cost cannot be spared here.
  if (kind == rules::RequestKind::same_window && !asked.asks_new_window &&
      rules::starter_of({target, header(request, "Referer"), std::nullopt}, policy.site_origin,
                        policy.shown_page->get()) == rules::Starter::other_origin) {
    route = rules::Route::stay;
  }
  // An about: address has no response to judge: a click's is refused (frame_rules.h).
  if (kind == rules::RequestKind::same_window && !rules::may_navigate_without_response(target, asked.user_gesture)) {
    route = rules::Route::refuse;
  }
  switch (route) {
    case rules::Route::stay:
      if (kind == rules::RequestKind::same_window) {
        policy.let_through.push_back({target, asked.user_gesture});
        if (policy.let_through.size() > kLetThroughKept) policy.let_through.pop_front();
      }
      return true;
    case rules::Route::open_in_browser:
      start_browser_for(view, target);
      return false;
    case rules::Route::refuse:
      return false;
  }
  return false;
}

// The site's pages start media with sound and Web Audio without a click, as an
// alert that comes while nobody touches the terminal must; other origins keep the
// engine's rule. The policy goes with the top page's navigation (frames follow it).
void use(WebKitPolicyDecision* decision, std::string_view target, const NavigationPolicy& policy) {
  if (!rules::on_site(target, policy.site_origin)) {
    webkit_policy_decision_use(decision);
    return;
  }
  const auto sound = adopt(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  webkit_policy_decision_use_with_policies(decision, sound.get());
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (headers == nullptr) return false;
  char* disposition = nullptr;
  const bool found = soup_message_headers_get_content_disposition(headers, &disposition, nullptr) != FALSE;
  const GCharPtr owned(disposition);
  return found && disposition != nullptr && g_ascii_strcasecmp(disposition, "attachment") == 0;
}

// Saved rather than shown: the engine makes a download of it.
bool becomes_download(WebKitResponsePolicyDecision* decision) {
  return webkit_response_policy_decision_is_mime_type_supported(decision) == FALSE ||
         is_attachment(webkit_response_policy_decision_get_response(decision));
}

bool gesture_of(const NavigationPolicy& policy, std::string_view target) {
  for (auto it = policy.let_through.rbegin(); it != policy.let_through.rend(); ++it) {
    if (it->target == target) return it->user_gesture;
  }
  return false;
}

// Whether the engine may go on with a response: the top page's only when one who may
// lead the window started it (a chain of redirects is its starter's: the Referer stays),
// a frame's document wherever it is shown, saved only when it is the site's. A page of
// another origin in the window (where the site's script or server led it) saves no files
// into the user's download folder.
bool lets_response_through(WebKitWebView* view, WebKitResponsePolicyDecision* decision,
                           const NavigationPolicy& policy) {
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
  const std::string target = text_of(webkit_uri_request_get_uri(request));
  const rules::StartedRequest started{target, header(request, "Referer"), header(request, "Sec-Fetch-Site")};
  if (webkit_response_policy_decision_is_main_frame_main_resource(decision) == FALSE) {
    return !becomes_download(decision) || rules::frame_document_may_download(started, policy.site_origin);
  }
  const std::string& shown = policy.shown_page->get();
  switch (rules::top_page_load({started, gesture_of(policy, target), posts_data(request), shown},
                               policy.site_origin)) {
    case rules::TopPageLoad::load:
      break;
    case rules::TopPageLoad::open_in_browser:
      start_browser_for(view, target);
      return false;
    case rules::TopPageLoad::refuse:
      return false;
  }
  return shown.empty() || rules::on_site(shown, policy.site_origin) || !becomes_download(decision);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& policy = *static_cast<NavigationPolicy*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    if (lets_response_through(view, WEBKIT_RESPONSE_POLICY_DECISION(decision), policy)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  const auto kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? rules::RequestKind::new_window
                                                                          : rules::RequestKind::same_window;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // A new window never stays: the program builds none.
  if (follow(view, action, kind, policy)) {
    use(decision, text_of(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))), policy);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  follow(view, action, rules::RequestKind::new_window, *static_cast<NavigationPolicy*>(data));
  return nullptr;  // no window: window.open gives null
}

}  // namespace

void attach_navigation_policy(WebKitWebView* view, std::string_view site_origin) {
  attach_browser_starts(view);
  auto policy = std::make_unique<NavigationPolicy>();
  policy->site_origin = std::string(site_origin);
  policy->shown_page = std::make_unique<CommittedAddress>(view);
  NavigationPolicy* raw = policy.get();
  g_object_set_data_full(G_OBJECT(view), "corvan-navigation-policy", policy.release(), [](gpointer data) {
    const std::unique_ptr<NavigationPolicy> owned(static_cast<NavigationPolicy*>(data));
  });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
  g_signal_connect(view, "create", G_CALLBACK(on_create), raw);
}

}  // namespace corvan::gtk
