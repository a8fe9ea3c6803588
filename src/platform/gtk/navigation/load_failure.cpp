#include "platform/gtk/navigation/load_failure.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace corvan::gtk {

LoadFailure classify_load_failure(const GError& error) {
  // What WebKitGTK 2.50 reports in "load-failed", measured:
  //   connection refused               G_IO_ERROR_CONNECTION_REFUSED
  //   connection reset                 G_IO_ERROR_CONNECTION_CLOSED ("reset by peer")
  //   closed before any answer         G_IO_ERROR_PARTIAL_INPUT ("terminated unexpectedly")
  //   no route to the network          G_IO_ERROR_NETWORK_UNREACHABLE
  //   name not resolved                G_RESOLVER_ERROR_NOT_FOUND
  //   certificate not trusted          G_TLS_ERROR_BAD_CERTIFICATE, after
  //                                    "load-failed-with-tls-errors"
  //   replaced by another load         WEBKIT_NETWORK_ERROR_CANCELLED
  // The rest of the list are the neighbours that GIO documents for the same causes.
  if (error.domain == G_IO_ERROR) {
    switch (error.code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_PARTIAL_INPUT:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_NOT_FOUND:
      case G_IO_ERROR_TIMED_OUT:
        return LoadFailure::unreachable;
      default:
        return LoadFailure::other;
    }
  }
  if (error.domain == G_RESOLVER_ERROR) {
    return error.code == G_RESOLVER_ERROR_NOT_FOUND || error.code == G_RESOLVER_ERROR_TEMPORARY_FAILURE
               ? LoadFailure::unreachable
               : LoadFailure::other;
  }
  if (error.domain == G_TLS_ERROR) return LoadFailure::certificate;
  if (error.domain == WEBKIT_NETWORK_ERROR && error.code == WEBKIT_NETWORK_ERROR_TRANSPORT) {
    return LoadFailure::unreachable;
  }
  return LoadFailure::other;
}

}  // namespace corvan::gtk
