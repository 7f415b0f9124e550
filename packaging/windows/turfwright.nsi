; The Windows installer: both window programs, the command-line program, the language files and
; the Qt and runtime libraries beside them; Start-menu shortcuts for both editions; the .sti file
; association; an uninstaller. Made by scripts/windows-package, which passes
;   /DSTAGE=<folder with the files>  /DVERSION=<1.0.32>  /DOUTFILE=<installer path>
; The library, the backups and the settings live in the user's own folders: neither the installer
; nor the uninstaller ever touches them.
; A 64-bit installer: the programs are 64-bit, and 64-bit Linux machines may run no 32-bit code
; at all (Wine then cannot start a 32-bit installer).
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "x64.nsh"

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

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Turfwright"
!define PROGID "Turfwright.Stadium"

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
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Turfwright"
SectionEnd
