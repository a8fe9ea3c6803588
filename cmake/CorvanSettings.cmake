# Build settings: the site origin and the bundle identifier, checked here so that a
# wrong value fails at configure time rather than in a running program.

set(CORVAN_DEMO_ORIGIN "http://127.0.0.1:47615")
set(CORVAN_DEMO_BUNDLE_ID "local.corvandemo.desktop")

set(CORVAN_SITE_ORIGIN "${CORVAN_DEMO_ORIGIN}" CACHE STRING
    "Site origin of the exchange (https://host, or http://loopback:port for the demo)")
set(CORVAN_BUNDLE_ID "" CACHE STRING
    "Bundle identifier; empty derives it from the origin's host")

set(_origin "${CORVAN_SITE_ORIGIN}")
set(_host_label "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
if(_origin MATCHES "^https://(${_host_label}(\\.${_host_label})+)$")
  set(_host "${CMAKE_MATCH_1}")
elseif(_origin MATCHES "^https?://(127\\.0\\.0\\.1|localhost|\\[::1\\])(:([0-9]+))?$")
  set(_host "${CMAKE_MATCH_1}")
  set(_port "${CMAKE_MATCH_3}")
  # A port, if given, is written as the URL serialiser would: 1 to 65535, no leading zero.
  if(NOT _port STREQUAL "" AND (NOT _port MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?$" OR _port GREATER 65535))
    message(FATAL_ERROR "CORVAN_SITE_ORIGIN \"${_origin}\": the port must be 1 to 65535, with no leading zero.")
  endif()
  # Addresses are formed by concatenation and compared with parsed URLs, which drop it.
  if(_origin MATCHES "^http://.*:80$" OR _origin MATCHES "^https://.*:443$")
    message(FATAL_ERROR "CORVAN_SITE_ORIGIN \"${_origin}\": leave out the scheme's default port.")
  endif()
  set(_loopback TRUE)
else()
  message(FATAL_ERROR
    "CORVAN_SITE_ORIGIN \"${_origin}\" is not a site origin. Give \"https://\" and a lower-case "
    "domain name with at least two labels, with no port, path, trailing slash or user name; "
    "only a loopback host (127.0.0.1, [::1], localhost) may use http and a port.")
endif()

if(CORVAN_BUNDLE_ID STREQUAL "")
  if(_loopback)
    set(_bundle_id "${CORVAN_DEMO_BUNDLE_ID}")
  else()
    string(REPLACE "." ";" _labels "${_host}")
    list(REVERSE _labels)
    list(APPEND _labels desktop)
    list(JOIN _labels "." _bundle_id)
  endif()
else()
  set(_bundle_id "${CORVAN_BUNDLE_ID}")
endif()
if(NOT _bundle_id MATCHES "^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$" OR _bundle_id MATCHES "\\.\\.")
  message(FATAL_ERROR
    "CORVAN_BUNDLE_ID \"${_bundle_id}\" is not a reverse-domain identifier "
    "(at least two dot-separated labels of letters, digits and hyphens).")
endif()
# GApplication ids may not have a label that starts with a digit.
if(_bundle_id MATCHES "(^|\\.)[0-9]")
  message(FATAL_ERROR "CORVAN_BUNDLE_ID \"${_bundle_id}\": no label may start with a digit.")
endif()
set(CORVAN_RESOLVED_BUNDLE_ID "${_bundle_id}")
# The origin's host name without the port, as the local page shows it.
set(CORVAN_SITE_HOST "${_host}")
message(STATUS "Site origin: ${CORVAN_SITE_ORIGIN}; bundle identifier: ${CORVAN_RESOLVED_BUNDLE_ID}")

# The version of the program and of its package. A release build sets it; tests build a
# second package with another one to try upgrades and downgrades. Debian's version
# rules, less an epoch and a revision: it must start with a digit.
set(CORVAN_VERSION "${PROJECT_VERSION}" CACHE STRING "Version of the program and its package")
if(NOT CORVAN_VERSION MATCHES "^[0-9][A-Za-z0-9.+~]*$")
  message(FATAL_ERROR
    "CORVAN_VERSION \"${CORVAN_VERSION}\" is not a version: a digit, then letters, digits, "
    "\".\", \"+\" and \"~\".")
endif()
message(STATUS "Version: ${CORVAN_VERSION}")
