; The installer of the Windows program: for all users under Program Files, a Start-menu
; shortcut named by the product, an uninstaller listed in Apps & features; asks for
; administrator rights as installers do. Built by the `dist` target of a Windows build:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.2.3 -DEXE=corvelin.exe -DCLI_EXE=corvelin-cli.exe \
;            -DICON=corvelin.ico -DOUTFILE=corvelin-1.2.3-setup.exe corvelin.nsi
; corvelin-cli.exe, the console program, goes beside the window program (no shortcut: it
; is started from a console).
; A 64-bit installer for the 64-bit program (also runs where no 32-bit layer exists).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!macro _require NAME
  !ifndef ${NAME}
    !error "define ${NAME} on makensis's command line (-D${NAME}=...)"
  !endif
!macroend
!insertmacro _require VERSION
!insertmacro _require EXE
!insertmacro _require CLI_EXE
!insertmacro _require ICON
!insertmacro _require OUTFILE

!define PRODUCT "霽川-印表機一鍵修復"
!define PUBLISHER "霽川"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvelin"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
InstallDir "$PROGRAMFILES64\Corvelin"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1028 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1028 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1028 "FileDescription" "${PRODUCT} 安裝程式"
VIAddVersionKey /LANG=1028 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1028 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1028 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; No "run now" box on the last page: the installer runs as the administrator who typed the
; password, and the program started from it would judge that account's settings.
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "TradChinese"

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "/oname=corvelin.exe" "${EXE}"
  File "/oname=corvelin-cli.exe" "${CLI_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\corvelin.exe" "" "$INSTDIR\corvelin.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\corvelin.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Removes what the installer laid out and what the program writes beside itself (the
; self-check's result file); anything else in the folder is the user's and stays, and
; with it the folder. The backups under each user's APPDATA stay too: they are the only
; way back to settings the tool changed.
Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\corvelin.exe"
  Delete "$INSTDIR\corvelin-cli.exe"
  Delete "$INSTDIR\selftest_result.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
