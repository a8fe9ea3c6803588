# Options of the package, read both by packaging/ and by its tests (which are
# configured first).
include_guard(GLOBAL)

# The demo site and its server go along only when the program points at a loopback
# origin (the demo build); a release build for the exchange's https origin has no use
# for them.
if(CORVAN_SITE_ORIGIN MATCHES "^https?://(127\\.0\\.0\\.1|localhost|\\[::1\\])(:[0-9]+)?$")
  set(_corvan_demo_default ON)
else()
  set(_corvan_demo_default OFF)
endif()
option(CORVAN_PACKAGE_DEMO "Install the demo site and its server (corvan-demo-site)" ${_corvan_demo_default})
