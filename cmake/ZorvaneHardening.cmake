# The protections Debian builds every program it ships with, for the optimised builds (Release,
# RelWithDebInfo, MinSizeRel) and so for the package: fortified libc calls, a stack protector,
# stack clash and control-flow protection, relocations made read-only and bound at start-up, and
# a position-independent executable. Sanitizer and fuzz builds keep their own flags: the
# sanitizers check what these would, and fortified calls would hide bugs from them.
#
# The flags come from dpkg-buildflags (DEB_BUILD_MAINT_OPTIONS=hardening=+all), keeping only its
# hardening flags, so that optimisation, debug information and warnings stay the build type's
# and each target's. A protection the installed dpkg does not know yet (Debian 12's dpkg has no
# stack clash or control-flow feature), or every protection where there is no dpkg-buildflags,
# comes from the same flags written out below, when the compiler takes them.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

# Each protection: a name, the pattern of the flags that give it, the written-out flag.
set(ZORVANE_HARDENING_COMPILE_FEATURES
    "fortify|^-D_FORTIFY_SOURCE=|-D_FORTIFY_SOURCE=2"
    "stackprotector|^-fstack-protector|-fstack-protector-strong"
    "stackclash|^-fstack-clash-protection$|-fstack-clash-protection"
    "controlflow|^-fcf-protection|-fcf-protection"
    "format|^-Wformat$|-Wformat"
    "formatsecurity|^-Werror=format-security$|-Werror=format-security")
set(ZORVANE_HARDENING_LINK_FEATURES
    "relro|^-Wl,-z,relro$|-Wl,-z,relro"
    "bindnow|^-Wl,-z,now$|-Wl,-z,now")

# The flags of `variable` that dpkg-buildflags gives with every hardening feature on.
function(zorvane_dpkg_buildflags variable out)
  set(flags "")
  if(ZORVANE_DPKG_BUILDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${ZORVANE_DPKG_BUILDFLAGS} --get ${variable}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result ERROR_QUIET)
    if(NOT result EQUAL 0)
      set(flags "")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
  endif()
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

# Of `given`, the flags of each feature; for a feature none of them gives, its written-out flag
# when the compiler (`kind` compile) or the linker (`kind` link) takes it beside the flags picked
# before it (-Werror=format-security is ignored, with a warning, without -Wformat).
function(zorvane_pick_hardening features given kind out)
  set(picked "")
  foreach(feature IN LISTS ${features})
    string(REPLACE "|" ";" parts "${feature}")
    list(GET parts 0 name)
    list(GET parts 1 pattern)
    list(GET parts 2 fallback)
    set(found "")
    foreach(flag IN LISTS given)
      if(flag MATCHES "${pattern}")
        list(APPEND found "${flag}")
      endif()
    endforeach()
    if(NOT found)
      list(JOIN picked " " CMAKE_REQUIRED_FLAGS)
      if(kind STREQUAL "compile")
        check_cxx_compiler_flag("${fallback}" ZORVANE_TAKES_${name})
      else()
        check_linker_flag(CXX "${fallback}" ZORVANE_TAKES_${name})
      endif()
      if(ZORVANE_TAKES_${name})
        set(found "${fallback}")
      endif()
    endif()
    list(APPEND picked ${found})
  endforeach()
  set(${out} "${picked}" PARENT_SCOPE)
endfunction()

function(zorvane_hardening)
  if(ZORVANE_SANITIZE OR ZORVANE_FUZZ)
    message(STATUS "ZORVANE hardening: off (sanitizer or fuzz build)")
    return()
  endif()
  find_program(ZORVANE_DPKG_BUILDFLAGS dpkg-buildflags)
  zorvane_dpkg_buildflags(CPPFLAGS cppflags)
  zorvane_dpkg_buildflags(CXXFLAGS cxxflags)
  zorvane_dpkg_buildflags(LDFLAGS ldflags)
  zorvane_pick_hardening(ZORVANE_HARDENING_COMPILE_FEATURES "${cppflags};${cxxflags}" compile
                         compile_flags)
  zorvane_pick_hardening(ZORVANE_HARDENING_LINK_FEATURES "${ldflags}" link link_flags)

  # _FORTIFY_SOURCE needs optimisation, which only these build types have.
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${optimised}:${compile_flags}>")
  add_link_options("$<${optimised}:${link_flags}>")
  check_pie_supported(LANGUAGES CXX)
  if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(FATAL_ERROR "the C++ toolchain cannot link position-independent executables")
  endif()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON PARENT_SCOPE)
  if(cppflags OR cxxflags OR ldflags)
    set(source "dpkg-buildflags, and written out where it lacks one")
  else()
    set(source "written out: no dpkg-buildflags")
  endif()
  list(JOIN compile_flags " " shown_compile)
  list(JOIN link_flags " " shown_link)
  message(STATUS "ZORVANE hardening (${source}), for optimised builds: ${shown_compile} ${shown_link} -pie")
endfunction()
