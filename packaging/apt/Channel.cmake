# The exchange's own apt repository, from which every installed copy gets new
# versions (`apt upgrade`, the desktop's software updater). Two build settings: the
# repository, as a one-line sources entry names it ("URL SUITE COMPONENT"), and the
# OpenPGP public key that signs it. Both empty (the default, and the demo build):
# the package sets up no channel. Included by packaging/CMakeLists.txt.
#
# With them the package ships the key as /usr/share/keyrings/<package>-archive-keyring.pgp
# (never in trusted.gpg.d, where apt would trust it for every repository) and a deb822
# /etc/apt/sources.list.d/<package>.sources that names it in Signed-By. Sets
# CORVAN_APT_CHANNEL, and with it CORVAN_APT_KEYRING and CORVAN_APT_SOURCES (the files
# as built) and CORVAN_APT_SOURCES_INSTALLED (where the package puts the sources).
set(CORVAN_APT_REPOSITORY "" CACHE STRING
    "The exchange's apt repository as \"URL SUITE COMPONENT\"; empty: the package sets up no channel")
set(CORVAN_APT_KEY "" CACHE FILEPATH
    "OpenPGP public key (binary or ASCII-armoured) that signs CORVAN_APT_REPOSITORY")

set(CORVAN_APT_CHANNEL OFF)
if(CORVAN_APT_REPOSITORY STREQUAL "" AND CORVAN_APT_KEY STREQUAL "")
  message(STATUS "apt channel: none")
  return()
endif()
if(CORVAN_APT_KEY STREQUAL "")
  message(FATAL_ERROR
    "CORVAN_APT_REPOSITORY is set but CORVAN_APT_KEY is not: apt takes packages from a "
    "repository only with the public key that signs it. Give the key file as well "
    "(gpg --export KEY > key.pgp), or leave both empty for a package without a channel.")
endif()
if(CORVAN_APT_REPOSITORY STREQUAL "")
  message(FATAL_ERROR
    "CORVAN_APT_KEY is set but CORVAN_APT_REPOSITORY is not: give the repository as "
    "\"URL SUITE COMPONENT\", or leave both empty for a package without a channel.")
endif()

string(STRIP "${CORVAN_APT_REPOSITORY}" _repository)
string(REGEX REPLACE "[ \t]+" ";" _parts "${_repository}")
list(LENGTH _parts _count)
set(_url_form "^https?://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~%/+-]*)?$")
set(_name_form "^[A-Za-z0-9][A-Za-z0-9._+-]*$")
if(_count EQUAL 3)
  list(GET _parts 0 CORVAN_APT_URL)
  list(GET _parts 1 CORVAN_APT_SUITE)
  list(GET _parts 2 CORVAN_APT_COMPONENT)
endif()
if(NOT _count EQUAL 3 OR NOT CORVAN_APT_URL MATCHES "${_url_form}"
   OR NOT CORVAN_APT_SUITE MATCHES "${_name_form}" OR NOT CORVAN_APT_COMPONENT MATCHES "${_name_form}")
  message(FATAL_ERROR
    "CORVAN_APT_REPOSITORY \"${CORVAN_APT_REPOSITORY}\" is not \"URL SUITE COMPONENT\": an "
    "http:// or https:// URL with no query, user or space, then a suite and a component "
    "made of letters, digits, \".\", \"_\", \"+\" and \"-\", such as "
    "\"https://apt.example.com stable main\".")
endif()

get_filename_component(_key "${CORVAN_APT_KEY}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
if(NOT EXISTS "${_key}" OR IS_DIRECTORY "${_key}")
  message(FATAL_ERROR "CORVAN_APT_KEY \"${CORVAN_APT_KEY}\": no such file.")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_key}")

# gpg reads the key into a keyring of its own here, which apt never sees.
find_program(CORVAN_GPG_EXECUTABLE gpg)
if(NOT CORVAN_GPG_EXECUTABLE)
  message(FATAL_ERROR "The apt channel needs gpg (Debian package gpg) to check CORVAN_APT_KEY.")
endif()
set(_work "${CMAKE_BINARY_DIR}/packaging/apt")
set(_gnupg_home "${_work}/gnupg")
file(REMOVE_RECURSE "${_gnupg_home}")
file(MAKE_DIRECTORY "${_gnupg_home}")
file(CHMOD "${_gnupg_home}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# No agent: nothing here needs one, and it would outlive the configure step.
set(_gpg "${CORVAN_GPG_EXECUTABLE}" --batch --no-options --no-autostart --homedir "${_gnupg_home}")
execute_process(COMMAND ${_gpg} --with-colons --show-keys "${_key}"
                RESULT_VARIABLE _status OUTPUT_VARIABLE _listing ERROR_VARIABLE _said)
if(_listing MATCHES "(^|\n)(sec|ssb):")
  message(FATAL_ERROR
    "CORVAN_APT_KEY \"${CORVAN_APT_KEY}\" holds a secret key, which must never go into "
    "the package: give the public key (gpg --export KEY > key.pgp).")
endif()
if(NOT _status EQUAL 0 OR NOT _listing MATCHES "(^|\n)pub:")
  string(REGEX REPLACE "gpg: keybox [^\n]* created\n|gpg: [^\n]*trustdb created\n" "" _said "${_said}")
  message(FATAL_ERROR "CORVAN_APT_KEY \"${CORVAN_APT_KEY}\" is not an OpenPGP public key: ${_said}")
endif()
string(REGEX MATCHALL "(^|\n)fpr:::::::::[0-9A-F]+" _fingerprints "${_listing}")
string(REGEX REPLACE "(^|\n)fpr:::::::::" "" CORVAN_APT_KEY_FINGERPRINTS "${_fingerprints}")

# The keyring in apt's binary form: an armoured key is dearmoured, a binary one copied.
set(CORVAN_APT_KEYRING "${_work}/${CORVAN_PACKAGE_NAME}-archive-keyring.pgp")
file(READ "${_key}" _head LIMIT 64)
if(_head MATCHES "^-----BEGIN PGP PUBLIC KEY BLOCK-----")
  execute_process(COMMAND ${_gpg} --yes --output "${CORVAN_APT_KEYRING}" --dearmor "${_key}"
                  RESULT_VARIABLE _status ERROR_VARIABLE _said)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "CORVAN_APT_KEY \"${CORVAN_APT_KEY}\" cannot be dearmoured: ${_said}")
  endif()
else()
  file(COPY_FILE "${_key}" "${CORVAN_APT_KEYRING}" ONLY_IF_DIFFERENT)
endif()
file(REMOVE_RECURSE "${_gnupg_home}")

# One architecture, the package's: apt then asks the repository for no other (a
# machine with i386 enabled for other programs would be told of its absence at every
# update).
find_program(CORVAN_DPKG_EXECUTABLE dpkg)
if(CORVAN_DPKG_EXECUTABLE)
  execute_process(COMMAND ${CORVAN_DPKG_EXECUTABLE} --print-architecture
                  OUTPUT_VARIABLE CORVAN_APT_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT CORVAN_APT_ARCHITECTURE)
  message(FATAL_ERROR "The apt channel needs dpkg to tell the package's architecture.")
endif()

set(CORVAN_APT_KEYRING_INSTALLED "/usr/share/keyrings/${CORVAN_PACKAGE_NAME}-archive-keyring.pgp")
set(CORVAN_APT_SOURCES_INSTALLED "/etc/apt/sources.list.d/${CORVAN_PACKAGE_NAME}.sources")
set(CORVAN_APT_SOURCES "${_work}/${CORVAN_PACKAGE_NAME}.sources")
configure_file("${CMAKE_CURRENT_LIST_DIR}/sources.in" "${CORVAN_APT_SOURCES}" @ONLY)
set(CORVAN_APT_CHANNEL ON)
message(STATUS "apt channel: ${CORVAN_APT_URL} ${CORVAN_APT_SUITE} ${CORVAN_APT_COMPONENT}, "
               "signed by ${CORVAN_APT_KEY_FINGERPRINTS}")
