# Finds the libraries Kastorel uses and exposes each as an imported target.
# On Linux they are Debian's packages (see scripts/install-deps). The Windows
# build gets the same targets, under the same names, from the libraries
# scripts/install-windows-deps cross-builds into one prefix, so the folders
# below never need to know which platform they are built for.
find_package(Threads REQUIRED)

if(WIN32)
  # The same folder that scripts/install-windows-deps fills: its own
  # KASTOREL_WINDOWS_DEPS from the environment when set, else build/windows-deps.
  if(DEFINED ENV{KASTOREL_WINDOWS_DEPS} AND NOT "$ENV{KASTOREL_WINDOWS_DEPS}" STREQUAL "")
    set(default_windows_deps "$ENV{KASTOREL_WINDOWS_DEPS}/prefix")
  else()
    set(default_windows_deps "${PROJECT_SOURCE_DIR}/build/windows-deps/prefix")
  endif()
  set(KASTOREL_WINDOWS_DEPS "${default_windows_deps}" CACHE PATH
    "Prefix holding the libraries cross-built for Windows by scripts/install-windows-deps")
  set(windows_include "${KASTOREL_WINDOWS_DEPS}/include")
  set(windows_lib "${KASTOREL_WINDOWS_DEPS}/lib")
  foreach(required sqlite3.h unicode/ucol.h nlohmann/json.hpp stb/stb_image_write.h)
    if(NOT EXISTS "${windows_include}/${required}")
      message(FATAL_ERROR "${windows_include}/${required} is missing: run scripts/install-windows-deps")
    endif()
  endforeach()

  # SQLite's amalgamation, compiled with FTS5 and thread-safe.
  add_library(PkgConfig::SQLITE3 STATIC IMPORTED)
  set_target_properties(PkgConfig::SQLITE3 PROPERTIES
    IMPORTED_LOCATION "${windows_lib}/libsqlite3.a"
    INTERFACE_INCLUDE_DIRECTORIES "${windows_include}")

  # ICU's static libraries with their data inside: the i18n part (collation,
  # search) needs the common part, and both need the data.
  add_library(kastorel_icu_data STATIC IMPORTED)
  set_target_properties(kastorel_icu_data PROPERTIES IMPORTED_LOCATION "${windows_lib}/libsicudt.a")
  add_library(kastorel_icu_common STATIC IMPORTED)
  set_target_properties(kastorel_icu_common PROPERTIES
    IMPORTED_LOCATION "${windows_lib}/libsicuuc.a"
    INTERFACE_LINK_LIBRARIES "kastorel_icu_data;advapi32")
  add_library(PkgConfig::ICU STATIC IMPORTED)
  set_target_properties(PkgConfig::ICU PROPERTIES
    IMPORTED_LOCATION "${windows_lib}/libsicuin.a"
    INTERFACE_LINK_LIBRARIES kastorel_icu_common
    INTERFACE_INCLUDE_DIRECTORIES "${windows_include}"
    INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION)

  # Header-only libraries, each through a folder that holds its headers
  # alone: Debian's own CMake config of nlohmann/json would put the build
  # machine's /usr/include on the path, whose glibc headers break a cross build.
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${windows_include}")
  add_library(stb_headers INTERFACE)
  target_include_directories(stb_headers SYSTEM INTERFACE "${windows_include}/stb")

  if(KASTOREL_BUILD_TESTS)
    find_package(GTest CONFIG REQUIRED PATHS "${windows_lib}/cmake/GTest"
      NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    include(GoogleTest)
  endif()
  return()
endif()

find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xext xrandr xres)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 glib-2.0)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

# stb_image_write is a single header; Debian installs it below /usr/include/stb.
find_path(STB_INCLUDE_DIR stb_image_write.h PATH_SUFFIXES stb REQUIRED)
add_library(stb_headers INTERFACE)
target_include_directories(stb_headers SYSTEM INTERFACE "${STB_INCLUDE_DIR}")

if(KASTOREL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KASTOREL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  pkg_check_modules(TURBOJPEG IMPORTED_TARGET libturbojpeg)
endif()
