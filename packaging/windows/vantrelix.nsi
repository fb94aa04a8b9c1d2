; The Windows installer, vantrelix-VERSION-setup.exe, made on Debian with
; NSIS. The build passes three definitions:
;   makensis -DVERSION=1.0.0 -DSTAGE=<folder of the files> -DOUTFILE=<setup.exe> vantrelix.nsi
; STAGE holds exactly the files it installs (the portable zip holds the same).
; It installs them into %ProgramFiles%\Vantrelix for every user, puts a
; shortcut in the Start menu and registers its uninstaller in "Apps &
; features". The shortcut starts the program with --user-settings, so each
; user's Vantrel.ini lives in his own %APPDATA%\Vantrelix: the program
; folder is not his to write.

; A 64-bit installer for a 64-bit program: it installs into the 64-bit
; Program Files and writes the 64-bit registry without redirection, and it
; runs where Wine has no 32-bit side.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh

!define NAME "Vantrelix"
!define PUBLISHER "Vantrelix maintainers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrelix"
; The window a running Vantrelix keeps for its tray icon.
!define TRAY_CLASS "VantrelixTrayWindow"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${NAME} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "2026 ${PUBLISHER}"

!define MUI_ICON "${STAGE}\vantrelix.ico"
!define MUI_UNICON "${STAGE}\vantrelix.ico"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The tunnel itself is stunnel's: this last page says where to get it and
; where the tunnel program looks for it.
!define MUI_FINISHPAGE_TITLE "Vantrelix is installed: now install stunnel"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_TEXT "Vantrelix carries your IRC client's connection over SSL with stunnel for Windows (tstunnel.exe), which is not part of this installer. Install it from stunnel.org before you start the tunnel.$\r$\n$\r$\nVantrelix's tunnel program, stunnel-3.8.exe, looks for tstunnel.exe:$\r$\n  1. beside itself, in $INSTDIR;$\r$\n  2. in the folder stunnel's own installer recorded (Software\NSIS_stunnel in the registry), under bin;$\r$\n  3. in %ProgramFiles%\stunnel\bin;$\r$\n  4. in %ProgramFiles(x86)%\stunnel\bin.$\r$\n$\r$\nStart Vantrelix from the Start menu; it keeps your settings in %APPDATA%\Vantrelix."
!define MUI_FINISHPAGE_LINK "Download stunnel from www.stunnel.org"
!define MUI_FINISHPAGE_LINK_LOCATION "https://www.stunnel.org/downloads.html"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Files in use cannot be replaced or removed: a running Vantrelix is asked to
; be ended first. A silent run gives up instead of waiting for an answer.
!macro WaitForVantrelixToEnd
  ${Do}
    FindWindow $0 "${TRAY_CLASS}"
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Vantrelix is running. End it with Exit in its tray menu, then choose Retry." \
      /SD IDCANCEL IDRETRY +2
    Abort "Vantrelix is running."
  ${Loop}
!macroend

Section "Vantrelix"
  !insertmacro WaitForVantrelixToEnd
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\vantrelix.exe"
  File "${STAGE}\stunnel-3.8.exe"
  File "${STAGE}\vantrelix.ico"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\vantrelix.exe" "--user-settings" \
    "$INSTDIR\vantrelix.exe" 0 SW_SHOWNORMAL "" "SSL tunnel for IRC in the notification area"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantrelix.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "https://vantrelix.example.org/"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Only what the installer put there goes. The users' settings folders stay,
; and so does a tstunnel.exe someone put beside the program (the folder with
; it).
Section "Uninstall"
  !insertmacro WaitForVantrelixToEnd
  SetShellVarContext all
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$INSTDIR\vantrelix.exe"
  Delete "$INSTDIR\stunnel-3.8.exe"
  Delete "$INSTDIR\vantrelix.ico"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
