# Fails when an include runs upward: every file under src/ belongs to a layer (by its folder) and may
# include only files of its own layer and of the layers it is allowed to see. Run as
#   cmake -DSRC=<src folder> -P CheckLayers.cmake
# EXTRA_RULES (optional) puts "path-prefix=layer" rules before the built-in ones.

cmake_minimum_required(VERSION 3.25)

# Path prefix (relative to src/) -> layer; the first matching rule wins, so specific rules come first.
set(rules
  ${EXTRA_RULES}
  "*/forms/=gui"
  "entries/morvik_rendo=gui_entry"
  "entries/=entry"
  "platform/=platform"
  "database/fb/=fb"
  "settings/=settings"
  "database/errors/=dberror"
  "database/records/=records"
  "database/module/=datamodule"
  "export/=export"
  "depreciation/=depreciation"
  "dataselect/=dataselect"
  "login/=login"
  "print/pdf/=printpdf"
  "print/=print"
  "app/=app"
  "udr/=udr")

# Layer -> the layers its files may include (its own is always allowed).
set(core_base platform fb settings dberror records datamodule)
set(allow_platform "")
set(allow_fb platform)
set(allow_settings platform)
set(allow_dberror platform fb settings)
set(allow_records platform fb settings dberror)
set(allow_datamodule platform fb settings dberror records)
set(allow_export ${core_base})
set(allow_depreciation ${core_base} export)
set(allow_dataselect ${core_base})
set(allow_login ${core_base})
set(allow_print ${core_base} export depreciation)
set(allow_printpdf ${allow_print} print)
set(allow_app ${core_base} export depreciation dataselect login print)
set(allow_gui ${allow_app} app printpdf)
set(allow_gui_entry ${allow_gui} gui)
set(allow_entry ${allow_app} app printpdf)
set(allow_udr platform)

function(layer_of path out)
  foreach(rule IN LISTS rules)
    string(FIND "${rule}" "=" eq)
    string(SUBSTRING "${rule}" 0 ${eq} prefix)
    math(EXPR start "${eq} + 1")
    string(SUBSTRING "${rule}" ${start} -1 layer)
    if(prefix MATCHES "^\\*/")
      string(SUBSTRING "${prefix}" 1 -1 inner)
      string(FIND "/${path}" "${inner}" pos)
      if(NOT pos EQUAL -1)
        set(${out} ${layer} PARENT_SCOPE)
        return()
      endif()
    else()
      string(FIND "${path}" "${prefix}" pos)
      if(pos EQUAL 0)
        set(${out} ${layer} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
list(SORT files)
set(bad "")
foreach(f IN LISTS files)
  layer_of("${f}" from)
  if(from STREQUAL "")
    list(APPEND bad "${f}: in no layer (add its folder to cmake/CheckLayers.cmake)")
    continue()
  endif()
  file(STRINGS ${SRC}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
    if(NOT EXISTS ${SRC}/${inc})
      continue() # a file of the same folder or a generated one
    endif()
    layer_of("${inc}" to)
    if(to STREQUAL from)
      continue()
    endif()
    if(NOT to IN_LIST allow_${from})
      list(APPEND bad "${f} (${from}) includes ${inc} (${to})")
    endif()
  endforeach()
endforeach()

if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "Includes that run upward or sideways:\n  ${text}")
endif()
