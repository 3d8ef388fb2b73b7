; The installer of Zembrik (NSIS 3.08 or later), made by scripts/release.sh:
;   makensis -INPUTCHARSET UTF8 -DDEFINES=FILE packaging/Zembrik.nsi
; (packaging/make-installer.sh, called by scripts/release.sh)
; FILE (written by packaging/make-installer.sh, UTF-8) defines VERSION (the
; four numbers of the program's version resource), PUBLISHER, EXE (the
; program to install), ICON, OUTFILE and FINISH, a command that makensis runs
; on the uninstaller and on the installer, with %1 for the file.
;
; It installs for the current user only, without asking for elevation, into
; %LOCALAPPDATA%\Programs\Zembrik: the program and its uninstaller, a
; shortcut in the user's Start menu, and the entry in Settings > Apps. /S
; installs silently. Installing again, over an older or the same version,
; replaces the program in place. While the installed program runs, its file
; cannot be replaced: the installer says so and offers to retry, and in
; silent mode it ends with exit code 2 before changing anything.

!include "${DEFINES}"

Unicode true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; No file times in the installer: two releases of one commit are the same bytes.
SetDateSave off
SetOverwrite on
ManifestSupportedOS all
ShowInstDetails nevershow
ShowUninstDetails nevershow

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Zembrik"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "© ${PUBLISHER}"

; The uninstaller is finished (its time stamp pinned, and signed when a
; certificate is given) before it is packed, the installer once it is made.
!uninstfinalize `${FINISH}` = 0
!finalize `${FINISH}` = 0

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PRODUCT}.exe"
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Windows refuses to open an exe for writing while a process runs it: that is
; how a copy of the program running from the install folder shows. Asked
; before anything is written, so that a refusal changes nothing.
!macro DEFINE_WAIT_UNTIL_CLOSED un
  Function ${un}WaitUntilClosed
    retry:
    ${IfNot} ${FileExists} "$INSTDIR\${PRODUCT}.exe"
      Return
    ${EndIf}
    ClearErrors
    FileOpen $0 "$INSTDIR\${PRODUCT}.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} is running from $INSTDIR.$\r$\n$\r$\nClose it, then choose Retry." \
      /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
  FunctionEnd
!macroend
!insertmacro DEFINE_WAIT_UNTIL_CLOSED ""
!insertmacro DEFINE_WAIT_UNTIL_CLOSED "un."

Function .onInit
  SetShellVarContext current
  Call WaitUntilClosed
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "/oname=${PRODUCT}.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; One shortcut, replaced on every install.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/M=*.exe /S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  SetShellVarContext current
  Call un.WaitUntilClosed
FunctionEnd

; What the installer added, and nothing else. The folder goes only when empty,
; and so do the folder and the registry key above it, which the installer made
; when they were missing.
Section "Uninstall"
  Delete "$INSTDIR\${PRODUCT}.exe"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  RMDir "$LOCALAPPDATA\Programs"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
SectionEnd
