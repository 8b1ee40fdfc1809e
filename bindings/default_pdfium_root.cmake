# Included before project() by the Python package build (pyproject.toml), so that
# a plain `pip install .` finds PDFium: without PDFium_ROOT (variable or
# environment) it takes the directory that scripts/provision-pdfium.sh made.
if(DEFINED PDFium_ROOT OR DEFINED ENV{PDFium_ROOT})
  return()
endif()

if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_vellora_cache "$ENV{XDG_CACHE_HOME}/vellora")
else()
  set(_vellora_cache "$ENV{HOME}/.cache/vellora")
endif()
file(GLOB _vellora_candidates LIST_DIRECTORIES true "${_vellora_cache}/pdfium-*")

# The provisioning script names the directory after the LibreOffice package
# version; prefer the one holding the library that is installed now.
set(_vellora_installed /usr/lib/libreoffice/program/libpdfiumlo.so)
set(_vellora_chosen "")
if(EXISTS "${_vellora_installed}")
  file(SHA256 "${_vellora_installed}" _vellora_installed_hash)
  foreach(_vellora_dir IN LISTS _vellora_candidates)
    if(EXISTS "${_vellora_dir}/include/fpdfview.h" AND EXISTS "${_vellora_dir}/lib/libpdfiumlo.so")
      file(SHA256 "${_vellora_dir}/lib/libpdfiumlo.so" _vellora_hash)
      if(_vellora_hash STREQUAL _vellora_installed_hash)
        set(_vellora_chosen "${_vellora_dir}")
        break()
      endif()
    endif()
  endforeach()
endif()
list(LENGTH _vellora_candidates _vellora_count)
if(_vellora_chosen STREQUAL "" AND _vellora_count EQUAL 1)
  set(_vellora_chosen "${_vellora_candidates}")
endif()

if(_vellora_chosen STREQUAL "")
  message(STATUS "PDFium_ROOT is not set and ${_vellora_cache} holds no provisioned PDFium; "
                 "run scripts/provision-pdfium.sh or set PDFium_ROOT")
else()
  message(STATUS "PDFium_ROOT not set: using ${_vellora_chosen}")
  set(PDFium_ROOT "${_vellora_chosen}")
endif()
