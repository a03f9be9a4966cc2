# Checks that the staged installation holds every deliverable.
include(GNUInstallDirs)
foreach(f bin/SMSVantor bin/gateway-sim bin/smsvantor-createdb
          share/applications/smsvantor.desktop share/smsvantor/smshosts01.txt share/smsvantor/smshosts02.txt
          share/smsvantor/schema.sql share/icons/hicolor/scalable/apps/smsvantor.svg
          include/telvio112/Booster.h include/telvio112/vb/VbError.h)
  if(NOT EXISTS ${STAGE}/${f})
    message(FATAL_ERROR "missing from the installation: ${f}")
  endif()
endforeach()
file(GLOB libs ${STAGE}/lib*/libtelvio112.so* ${STAGE}/lib/*/libtelvio112.so*)
if(NOT libs)
  message(FATAL_ERROR "missing from the installation: libtelvio112.so")
endif()
# The desktop entry names the installed icon.
file(STRINGS ${STAGE}/share/applications/smsvantor.desktop icon REGEX "^Icon=")
if(NOT icon STREQUAL "Icon=smsvantor")
  message(FATAL_ERROR "the desktop entry does not name the icon smsvantor: ${icon}")
endif()
