# Finds a prebuilt PDFium: a directory with include/fpdfview.h and lib/ holding
# libpdfium.so or libpdfiumlo.so, as a pdfium-binaries release lays it out.
# Point PDFium_ROOT (variable or environment) at it, or set PDFium_INCLUDE_DIR
# and PDFium_LIBRARY yourself (a split layout).
#
# Defines PDFium::PDFium, PDFium_INCLUDE_DIR, PDFium_LIBRARY, PDFium_LIBRARY_DIR.

# The directory the cmake command runs from: relative paths that the user gives
# are taken from there, never from the build folder.
execute_process(COMMAND pwd OUTPUT_VARIABLE _pdfium_cwd OUTPUT_STRIP_TRAILING_WHITESPACE)

# The roots in the order a fresh folder searches them: the variable, then the
# environment. A relative variable is stored back absolute, so that a re-run
# from inside the build folder still means the same directory.
set(_pdfium_roots "")
if(NOT "${PDFium_ROOT}" STREQUAL "" AND NOT IS_ABSOLUTE "${PDFium_ROOT}")
  cmake_path(ABSOLUTE_PATH PDFium_ROOT BASE_DIRECTORY "${_pdfium_cwd}" NORMALIZE)
  get_property(_pdfium_cached CACHE PDFium_ROOT PROPERTY TYPE SET)
  if(_pdfium_cached)
    set_property(CACHE PDFium_ROOT PROPERTY VALUE "${PDFium_ROOT}")
  endif()
endif()
if(NOT "${PDFium_ROOT}" STREQUAL "")
  list(APPEND _pdfium_roots "${PDFium_ROOT}")
endif()

# The environment cannot be stored back, and the re-run that ninja starts runs
# inside the build folder: there, the same relative text keeps the directory
# it meant where it was first resolved. Other text, or a run elsewhere, is
# resolved afresh.
set(_pdfium_root "$ENV{PDFium_ROOT}")
file(REAL_PATH "${_pdfium_cwd}" _pdfium_real_cwd)
file(REAL_PATH "${CMAKE_BINARY_DIR}" _pdfium_real_build)
if(_pdfium_root STREQUAL "" OR IS_ABSOLUTE "${_pdfium_root}")
  unset(_pdfium_env_text CACHE)
  unset(_pdfium_env_root CACHE)
elseif(_pdfium_real_cwd STREQUAL _pdfium_real_build
       AND _pdfium_root STREQUAL "$CACHE{_pdfium_env_text}")
  set(_pdfium_root "$CACHE{_pdfium_env_root}")
else()
  set(_pdfium_env_text "${_pdfium_root}" CACHE INTERNAL "PDFium_ROOT of the environment")
  cmake_path(ABSOLUTE_PATH _pdfium_root BASE_DIRECTORY "${_pdfium_cwd}" NORMALIZE)
  set(_pdfium_env_root "${_pdfium_root}" CACHE INTERNAL "The directory it meant")
endif()
if(NOT _pdfium_root STREQUAL "")
  list(APPEND _pdfium_roots "${_pdfium_root}")
endif()
list(REMOVE_DUPLICATES _pdfium_roots)
set(_pdfium_first_root "")
if(_pdfium_roots)
  list(GET _pdfium_roots 0 _pdfium_first_root)
endif()

# find_path and find_library keep what they found in the cache and never look
# again, so a build folder would keep its first PDFium however PDFium_ROOT
# changes. What this module found itself is looked for again when it is gone or
# lies outside the root a fresh folder would search first; what the user set
# (-D, a cache file, an edit) is kept wherever it lies, and must exist.
# "Found here" means: the value this module recorded when it found it, under
# its own help text (a -D of the same path counts as the user's). An entry
# without a record but with find's default help text was found by an earlier
# version of this module, which followed the root the same way.
set(_pdfium_doc_PDFium_INCLUDE_DIR "PDFium's public headers (fpdfview.h)")
set(_pdfium_doc_PDFium_LIBRARY "The PDFium shared library")
set(_pdfium_legacy_doc_PDFium_INCLUDE_DIR "Path to a file.")
set(_pdfium_legacy_doc_PDFium_LIBRARY "Path to a library.")
foreach(_pdfium_var IN ITEMS PDFium_INCLUDE_DIR PDFium_LIBRARY)
  if(NOT ${_pdfium_var})
    unset(_pdfium_found_${_pdfium_var} CACHE)
    continue()
  endif()
  get_property(_pdfium_help CACHE ${_pdfium_var} PROPERTY HELPSTRING)
  set(_pdfium_ours FALSE)
  if(DEFINED CACHE{_pdfium_found_${_pdfium_var}})
    if(_pdfium_help STREQUAL _pdfium_doc_${_pdfium_var}
       AND "${${_pdfium_var}}" STREQUAL "$CACHE{_pdfium_found_${_pdfium_var}}")
      set(_pdfium_ours TRUE)
    endif()
  elseif(_pdfium_help STREQUAL _pdfium_legacy_doc_${_pdfium_var})
    set(_pdfium_ours TRUE)
  endif()

  if(NOT _pdfium_ours)
    unset(_pdfium_found_${_pdfium_var} CACHE)
    set(_pdfium_path "${${_pdfium_var}}")
    if(NOT IS_ABSOLUTE "${_pdfium_path}")
      cmake_path(ABSOLUTE_PATH _pdfium_path BASE_DIRECTORY "${_pdfium_cwd}" NORMALIZE)
      set_property(CACHE ${_pdfium_var} PROPERTY VALUE "${_pdfium_path}")
      set(${_pdfium_var} "${_pdfium_path}")
    endif()
    if(NOT EXISTS "${_pdfium_path}")
      message(FATAL_ERROR "${_pdfium_var} is set to ${_pdfium_path}, which does not exist. "
                          "Set it to an existing path, or unset it (-U ${_pdfium_var}) to "
                          "search PDFium_ROOT.")
    endif()
    continue()
  endif()

  # Compared as written and with symbolic links resolved: a root may be a
  # link, and so may the library inside it.
  set(_pdfium_keep FALSE)
  if(EXISTS "${${_pdfium_var}}")
    if(_pdfium_first_root)
      file(REAL_PATH "${_pdfium_first_root}" _pdfium_real_root)
      file(REAL_PATH "${${_pdfium_var}}" _pdfium_real)
      foreach(_pdfium_root IN ITEMS "${_pdfium_first_root}" "${_pdfium_real_root}")
        foreach(_pdfium_path IN ITEMS "${${_pdfium_var}}" "${_pdfium_real}")
          cmake_path(IS_PREFIX _pdfium_root "${_pdfium_path}" NORMALIZE _pdfium_inside)
          if(_pdfium_inside)
            set(_pdfium_keep TRUE)
          endif()
        endforeach()
      endforeach()
    else()
      set(_pdfium_keep TRUE)
    endif()
  endif()
  if(NOT _pdfium_keep)
    unset(${_pdfium_var} CACHE)
    unset(_pdfium_found_${_pdfium_var} CACHE)
  endif()
endforeach()

# Each root alone first, in order, by its absolute path; then the usual places.
# find_package's own root search would take a relative root as written and
# give a relative result, which no target may carry.
foreach(_pdfium_var IN ITEMS PDFium_INCLUDE_DIR PDFium_LIBRARY)
  set(_pdfium_searched_${_pdfium_var} FALSE)
  if(NOT ${_pdfium_var})
    set(_pdfium_searched_${_pdfium_var} TRUE)
  endif()
endforeach()
foreach(_pdfium_root IN LISTS _pdfium_roots)
  find_path(PDFium_INCLUDE_DIR fpdfview.h PATHS "${_pdfium_root}" PATH_SUFFIXES include
            NO_DEFAULT_PATH DOC "${_pdfium_doc_PDFium_INCLUDE_DIR}")
  find_library(PDFium_LIBRARY NAMES pdfium pdfiumlo PATHS "${_pdfium_root}" PATH_SUFFIXES lib
               NO_DEFAULT_PATH DOC "${_pdfium_doc_PDFium_LIBRARY}")
endforeach()
find_path(PDFium_INCLUDE_DIR fpdfview.h PATH_SUFFIXES include NO_PACKAGE_ROOT_PATH
          DOC "${_pdfium_doc_PDFium_INCLUDE_DIR}")
find_library(PDFium_LIBRARY NAMES pdfium pdfiumlo PATH_SUFFIXES lib NO_PACKAGE_ROOT_PATH
             DOC "${_pdfium_doc_PDFium_LIBRARY}")
foreach(_pdfium_var IN ITEMS PDFium_INCLUDE_DIR PDFium_LIBRARY)
  if(_pdfium_searched_${_pdfium_var} AND ${_pdfium_var})
    set(_pdfium_found_${_pdfium_var} "${${_pdfium_var}}" CACHE INTERNAL
        "What FindPDFium found for ${_pdfium_var}")
  endif()
endforeach()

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
