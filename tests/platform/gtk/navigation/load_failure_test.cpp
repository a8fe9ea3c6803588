/*
 * Builds a GError for each row of a table and checks which LoadFailure classify_load_failure makes
 * of it. Rows come from GIO, its resolver, TLS and WebKit, and cover failures to reach a server,
 * certificate and handshake trouble, and the rest, such as cancellations, that must come out as
 * other.
 */
#include "platform/gtk/navigation/load_failure.h"

#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace corvan::gtk {
namespace {

TEST(LoadFailure, FailuresAreClassifiedByWhatTheEngineReports) {
  struct Case {
    const char* name;
    GQuark domain;
    // Means something only together with the domain, as each domain numbers its codes on its own.
    // The domain alone does not decide either: within G_IO_ERROR, HOST_NOT_FOUND is unreachable
    // but NOT_FOUND is other.
    int code;
    LoadFailure expected;
  };
  const std::vector<Case> cases{
      {"connection refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, LoadFailure::unreachable},
      {"connection reset", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, LoadFailure::unreachable},
      {"closed before an answer", G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, LoadFailure::unreachable},
      {"not connected", G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, LoadFailure::unreachable},
      {"host unreachable", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, LoadFailure::unreachable},
      {"network unreachable", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, LoadFailure::unreachable},
      {"host not found", G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, LoadFailure::unreachable},
      {"timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, LoadFailure::unreachable},
      {"name not resolved", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, LoadFailure::unreachable},
      {"resolver unavailable for now", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE,
       LoadFailure::unreachable},
      {"engine's transport error", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT,
       LoadFailure::unreachable},
      {"certificate not trusted", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, LoadFailure::certificate},
      {"TLS handshake failed", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, LoadFailure::certificate},
      {"cancelled by the next load", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED,
       LoadFailure::other},
      {"cancelled in GIO", G_IO_ERROR, G_IO_ERROR_CANCELLED, LoadFailure::other},
      {"unknown scheme", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, LoadFailure::other},
      {"interrupted by policy (a download)", WEBKIT_POLICY_ERROR,
       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, LoadFailure::other},
      {"a local file missing", G_IO_ERROR, G_IO_ERROR_NOT_FOUND, LoadFailure::other},
      {"resolver's own fault", G_RESOLVER_ERROR, G_RESOLVER_ERROR_INTERNAL, LoadFailure::other},
  };
  for (const auto& [name, domain, code, expected] : cases) {
    SCOPED_TRACE(name);
    // Each row gets the same message, so only domain and code can make the difference. The struct
    // lives on the stack and its message is a literal, cast because the field is not const: it
    // must not be passed to g_error_free.
    const GError error{domain, code, const_cast<gchar*>("")};
    EXPECT_EQ(classify_load_failure(error), expected);
  }
}

}  // namespace
}  // namespace corvan::gtk
