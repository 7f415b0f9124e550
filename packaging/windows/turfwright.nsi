; The Windows installer: both window programs, the command-line program, the language files and
; the Qt and runtime libraries beside them; Start-menu shortcuts for both editions; the .sti file
; association; an uninstaller. Made by scripts/windows-package, which passes
;   /DSTAGE=<folder with the files>  /DVERSION=<1.0.32>  /DOUTFILE=<installer path>
; The library, the backups and the settings live in the user's own folders (%LOCALAPPDATA%\Turfwright
; and the registry): neither the installer nor the uninstaller removes them. Before the programs go,
; the uninstaller offers to put the game's own stadium back where a backup of it exists, by the
; program's own uninstall.
; A 64-bit installer: the programs are 64-bit, and 64-bit Linux machines may run no 32-bit code
; at all (Wine then cannot start a 32-bit installer).
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"

Name "Turfwright"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Turfwright"
InstallDirRegKey HKLM "Software\Turfwright" "InstallDir"
RequestExecutionLevel admin
VIProductVersion "${VERSION_NUMERIC}"
VIAddVersionKey /LANG=1033 "ProductName" "Turfwright"
VIAddVersionKey /LANG=1033 "FileDescription" "Turfwright installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "The Turfwright developers"

!define MUI_ICON "${STAGE}\..\turfwright.ico"
!define MUI_UNICON "${STAGE}\..\turfwright.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

LangString PutBackfifa 1033 "Turfwright keeps a backup of the game's own stadium of FIFA 2004. Put it back into the game before Turfwright is removed?"
LangString PutBackfifa 1031 "Turfwright bewahrt eine Sicherung des Originalstadions von FIFA 2004 auf. Soll es wieder in das Spiel eingesetzt werden, bevor Turfwright entfernt wird?"
LangString PutBacktcm 1033 "Turfwright keeps a backup of the game's own stadium of Total Club Manager 2004. Put it back into the game before Turfwright is removed?"
LangString PutBacktcm 1031 "Turfwright bewahrt eine Sicherung des Originalstadions von Total Club Manager 2004 auf. Soll es wieder in das Spiel eingesetzt werden, bevor Turfwright entfernt wird?"
LangString PutBackFailed 1033 "The game's own stadium could not be put back (turfwright.exe ended with $R3). The backup stays in $LOCALAPPDATA\Turfwright; after installing Turfwright again, its uninstall can put it back."
LangString PutBackFailed 1031 "Das Originalstadion konnte nicht wiederhergestellt werden (turfwright.exe endete mit $R3). Die Sicherung bleibt in $LOCALAPPDATA\Turfwright; nach einer erneuten Installation von Turfwright kann dessen Deinstallation sie wiederherstellen."

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Turfwright"
!define PROGID "Turfwright.Stadium"
; Archives that hold stadium packages: offered under "Open with", never made their default.
!define ARCHIVE_PROGID "Turfwright.Archive"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Turfwright needs a 64-bit Windows."
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; $R1 "yes" when a backup of EDITION's game is there: one per game folder in the user's folders
; (%LOCALAPPDATA%\Turfwright\<edition>\games\<game>\), or the one that a former version kept
; beside the program.
!macro FindBackup EDITION
  StrCpy $R1 ""
  ${If} ${FileExists} "$INSTDIR\backup_${EDITION}.stb"
    StrCpy $R1 "yes"
  ${EndIf}
  FindFirst $R0 $R2 "$LOCALAPPDATA\Turfwright\${EDITION}\games\*"
  ${DoWhile} $R2 != ""
    ${If} ${FileExists} "$LOCALAPPDATA\Turfwright\${EDITION}\games\$R2\backup_${EDITION}.stb"
      StrCpy $R1 "yes"
    ${EndIf}
    FindNext $R0 $R2
  ${Loop}
  FindClose $R0
!macroend

; The program's own uninstall of EDITION's game, when a backup exists and the user agrees. A
; silent uninstall agrees: the program's own uninstall procedure always put the game's stadium
; back, and without the program a backup left behind could no longer be put back by anyone.
; The library, the backups of other games and the logs stay in the user's folders.
!macro PutBackGame EDITION
  !insertmacro FindBackup ${EDITION}
  ${If} $R1 == "yes"
    ${If} ${Cmd} `MessageBox MB_YESNO|MB_ICONQUESTION "$(PutBack${EDITION})" /SD IDYES IDYES`
      ${If} ${FileExists} "$INSTDIR\backup_${EDITION}.stb"
        ; A former version's state beside the program: its library and backup are there.
        nsExec::ExecToLog '"$INSTDIR\turfwright.exe" --edition ${EDITION} --app-dir "$INSTDIR" --yes uninstall'
      ${Else}
        nsExec::ExecToLog '"$INSTDIR\turfwright.exe" --edition ${EDITION} --yes uninstall'
      ${EndIf}
      Pop $R3
      ${If} $R3 != "0"
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(PutBackFailed)" /SD IDOK
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; Lists the archive program beside the ones that open the extension, in Open with.
!macro OfferForArchive EXT
  WriteRegStr HKLM "Software\Classes\${EXT}\OpenWithProgids" "${ARCHIVE_PROGID}" ""
!macroend

Section "Turfwright"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Turfwright" "InstallDir" "$INSTDIR"

  CreateDirectory "$SMPROGRAMS\Turfwright"
  CreateShortCut "$SMPROGRAMS\Turfwright\Turfwright for FIFA 2004.lnk" "$INSTDIR\turfwright_fifa.exe"
  CreateShortCut "$SMPROGRAMS\Turfwright\Turfwright for Total Club Manager 2004.lnk" "$INSTDIR\turfwright_tcm.exe"
  CreateShortCut "$SMPROGRAMS\Turfwright\Uninstall Turfwright.lnk" "$INSTDIR\uninstall.exe"

  ; A stadium package opens in the window program, which adds it to the library. FIFA 2004 is the
  ; default; the second verb adds it for Total Club Manager 2004.
  WriteRegStr HKLM "Software\Classes\.sti" "" "${PROGID}"
  WriteRegStr HKLM "Software\Classes\.sti" "Content Type" "application/x-turfwright-stadium"
  WriteRegStr HKLM "Software\Classes\${PROGID}" "" "Turfwright stadium package"
  WriteRegStr HKLM "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\turfwright_fifa.exe,0"
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell" "" "open"
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open" "" "Add to Turfwright for FIFA 2004"
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\turfwright_fifa.exe" "%1"'
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell\addtcm" "" "Add to Turfwright for Total Club Manager 2004"
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell\addtcm\command" "" '"$INSTDIR\turfwright_tcm.exe" "%1"'
  ; The archives players download stadiums in: "Open with" offers the window program, which adds
  ; every package inside; whatever opens them by default stays so.
  WriteRegStr HKLM "Software\Classes\${ARCHIVE_PROGID}" "" "Stadium packages in an archive"
  WriteRegStr HKLM "Software\Classes\${ARCHIVE_PROGID}\DefaultIcon" "" "$INSTDIR\turfwright_fifa.exe,0"
  WriteRegStr HKLM "Software\Classes\${ARCHIVE_PROGID}\shell\open" "" "Add the stadiums to Turfwright for FIFA 2004"
  WriteRegStr HKLM "Software\Classes\${ARCHIVE_PROGID}\shell\open\command" "" '"$INSTDIR\turfwright_fifa.exe" "%1"'
  !insertmacro OfferForArchive ".zip"
  !insertmacro OfferForArchive ".7z"
  !insertmacro OfferForArchive ".rar"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'  ; SHCNE_ASSOCCHANGED

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Turfwright"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Turfwright"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\turfwright_fifa.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly what the installer put in place: the files it copied (by the list made with the
; installer), the shortcuts and the registry keys. A folder left with anything else in it stays.
Section "Uninstall"
  !insertmacro PutBackGame fifa
  !insertmacro PutBackGame tcm
  !include "${FILELIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\platforms"
  RMDir "$INSTDIR\styles"
  RMDir "$INSTDIR\Locale"
  RMDir "$INSTDIR\translations"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Turfwright\Turfwright for FIFA 2004.lnk"
  Delete "$SMPROGRAMS\Turfwright\Turfwright for Total Club Manager 2004.lnk"
  Delete "$SMPROGRAMS\Turfwright\Uninstall Turfwright.lnk"
  RMDir "$SMPROGRAMS\Turfwright"

  ReadRegStr $0 HKLM "Software\Classes\.sti" ""
  StrCmp $0 "${PROGID}" 0 +2
    DeleteRegKey HKLM "Software\Classes\.sti"
  DeleteRegKey HKLM "Software\Classes\${PROGID}"
  DeleteRegKey HKLM "Software\Classes\${ARCHIVE_PROGID}"
  DeleteRegValue HKLM "Software\Classes\.zip\OpenWithProgids" "${ARCHIVE_PROGID}"
  DeleteRegValue HKLM "Software\Classes\.7z\OpenWithProgids" "${ARCHIVE_PROGID}"
  DeleteRegValue HKLM "Software\Classes\.rar\OpenWithProgids" "${ARCHIVE_PROGID}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Turfwright"
SectionEnd
