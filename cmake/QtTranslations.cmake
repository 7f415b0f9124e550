# Qt's own texts (the buttons of the message boxes, the file dialog) in the language of every
# language file the program ships, from Debian's qt6-translations-l10n. The .qm files are the
# same on every platform, so the Windows programs take Debian's too (the Qt for Windows build
# carries none). They are copied into bin/translations, where the window programs look first;
# an installed Linux program finds the system's own copies in Qt's folder instead.
set(TW_QT_TRANSLATIONS_DIR "/usr/share/qt6/translations" CACHE PATH
    "Folder of Qt's qtbase_<language>.qm files (Debian: qt6-translations-l10n)")

# The qtbase file of each language file: "pt-br.txt" takes qtbase_pt_BR.qm when there is one,
# else qtbase_pt.qm; English needs none.
function(tw_qt_translation_files locale_files out)
  set(found "")
  foreach(file ${locale_files})
    get_filename_component(tag "${file}" NAME_WE)
    string(REPLACE "-" ";" parts "${tag}")
    list(GET parts 0 language)
    if(language STREQUAL "en")
      continue()
    endif()
    set(qm "")
    list(LENGTH parts count)
    if(count GREATER 1)
      list(GET parts 1 territory)
      string(TOUPPER "${territory}" territory)
      if(EXISTS "${TW_QT_TRANSLATIONS_DIR}/qtbase_${language}_${territory}.qm")
        set(qm "${TW_QT_TRANSLATIONS_DIR}/qtbase_${language}_${territory}.qm")
      endif()
    endif()
    if(NOT qm AND EXISTS "${TW_QT_TRANSLATIONS_DIR}/qtbase_${language}.qm")
      set(qm "${TW_QT_TRANSLATIONS_DIR}/qtbase_${language}.qm")
    endif()
    if(qm)
      list(APPEND found "${qm}")
    else()
      message(WARNING "No qtbase .qm for ${tag} in ${TW_QT_TRANSLATIONS_DIR} "
                      "(qt6-translations-l10n): Qt's own texts stay English there")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Copies Qt's texts for the shipped language files into bin/translations.
function(tw_add_qt_translations locale_files)
  tw_qt_translation_files("${locale_files}" qm_files)
  if(NOT qm_files)
    return()
  endif()
  add_custom_target(tw_qt_translations ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/bin/translations"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qm_files} "${CMAKE_BINARY_DIR}/bin/translations/"
    DEPENDS ${qm_files}
    COMMENT "Copying Qt's own texts for the shipped languages")
endfunction()
