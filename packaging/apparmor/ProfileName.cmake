# corvan_apparmor_profile_name(EXECUTABLE OUT_VAR): the name of the AppArmor profile
# of the program installed at EXECUTABLE, which is also its file name. It follows
# the path, as AppArmor's own profiles do (/usr/bin/corvan-exchange:
# usr.bin.corvan-exchange), so that it stays the same across builds and versions and
# each installed copy has one of its own. The program names its profile the same way
# in its start-up message (src/platform/gtk/sandbox_check.cpp).
function(corvan_apparmor_profile_name executable out_var)
  string(REGEX REPLACE "^/+" "" name "${executable}")
  string(REPLACE "/" "." name "${name}")
  set(${out_var} "${name}" PARENT_SCOPE)
endfunction()
