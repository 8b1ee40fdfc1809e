# Finds a prebuilt PDFium: a directory with include/fpdfview.h and lib/ holding
# libpdfium.so or libpdfiumlo.so, as a pdfium-binaries release lays it out.
# Point PDFium_ROOT (variable or environment) at it.
#
# Defines PDFium::PDFium, PDFium_INCLUDE_DIR, PDFium_LIBRARY, PDFium_LIBRARY_DIR.

# find_path and find_library keep what they found in the cache and never look
# again, so a build folder configured once would keep its first PDFium however
# PDFium_ROOT changes. Look again when a found file is gone or lies outside the
# root that is named now.
# Paths are compared as written and with symbolic links resolved: a root may
# be a link, and so may the library inside it.
set(_pdfium_roots "")
foreach(_pdfium_root IN ITEMS "${PDFium_ROOT}" "$ENV{PDFium_ROOT}")
  if(NOT _pdfium_root STREQUAL "")
    file(REAL_PATH "${_pdfium_root}" _pdfium_real)
    list(APPEND _pdfium_roots "${_pdfium_root}" "${_pdfium_real}")
  endif()
endforeach()
foreach(_pdfium_found IN ITEMS PDFium_INCLUDE_DIR PDFium_LIBRARY)
  if(NOT ${_pdfium_found})
    continue()
  endif()
  set(_pdfium_keep FALSE)
  if(EXISTS "${${_pdfium_found}}")
    set(_pdfium_keep TRUE)
    if(_pdfium_roots)
      set(_pdfium_keep FALSE)
      file(REAL_PATH "${${_pdfium_found}}" _pdfium_real)
      foreach(_pdfium_root IN LISTS _pdfium_roots)
        foreach(_pdfium_path IN ITEMS "${${_pdfium_found}}" "${_pdfium_real}")
          cmake_path(IS_PREFIX _pdfium_root "${_pdfium_path}" NORMALIZE _pdfium_inside)
          if(_pdfium_inside)
            set(_pdfium_keep TRUE)
          endif()
        endforeach()
      endforeach()
    endif()
  endif()
  if(NOT _pdfium_keep)
    unset(${_pdfium_found} CACHE)
  endif()
endforeach()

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
