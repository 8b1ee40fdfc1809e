# Finds a prebuilt PDFium: a directory with include/fpdfview.h and lib/ holding
# libpdfium.so or libpdfiumlo.so, as a pdfium-binaries release lays it out.
# Point PDFium_ROOT (variable or environment) at it.
#
# Defines PDFium::PDFium, PDFium_INCLUDE_DIR, PDFium_LIBRARY, PDFium_LIBRARY_DIR.

find_path(PDFium_INCLUDE_DIR fpdfview.h PATH_SUFFIXES include)
find_library(PDFium_LIBRARY NAMES pdfium pdfiumlo PATH_SUFFIXES lib)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(PDFium REQUIRED_VARS PDFium_LIBRARY PDFium_INCLUDE_DIR)

if(PDFium_FOUND AND NOT TARGET PDFium::PDFium)
  get_filename_component(PDFium_LIBRARY_DIR "${PDFium_LIBRARY}" DIRECTORY)
  add_library(PDFium::PDFium SHARED IMPORTED)
  set_target_properties(PDFium::PDFium PROPERTIES
    IMPORTED_LOCATION "${PDFium_LIBRARY}"
    # libpdfiumlo.so has no SONAME: link it as -L<dir> -l<name> so that the
    # NEEDED entry is the bare file name, not the build machine's path.
    IMPORTED_NO_SONAME TRUE
    INTERFACE_INCLUDE_DIRECTORIES "${PDFium_INCLUDE_DIR}")
endif()

mark_as_advanced(PDFium_INCLUDE_DIR PDFium_LIBRARY)
