# Finds the libraries Kastorel uses, all from Debian's packages (see
# scripts/install-deps), and exposes each as an imported target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)

if(NOT WIN32)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xext xrandr xres)
  pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 glib-2.0)
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
endif()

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
