; The Windows installer: the five programs for the user who runs it, with
; Start-menu entries for the two desktop programs, the three container kinds
; opening in Vaskview, and an uninstaller that takes all of it away again.
;
; It installs per user (no administrator rights, no elevation prompt): the
; programs go to %LOCALAPPDATA%\Programs\Vask, the shortcuts to the user's
; Start menu and the file types and the uninstall entry under HKCU. Nothing
; outside the user's own profile is touched, so the uninstaller knows it is
; the only one that added what it removes.
;
;   makensis /DVERSION=0.1.0 /DPROGRAMS=<folder of the programs and README.txt>
;            /DOUTFILE=<installer.exe> vask.nsi
; scripts/build-windows runs it.

; The programs are 64-bit only, and so is the installer: it runs where they
; do, and reads and writes the registry's own 64-bit view.
Target amd64-unicode
Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION | PROGRAMS | OUTFILE
  !error "usage: makensis /DVERSION=... /DPROGRAMS=folder /DOUTFILE=installer.exe vask.nsi"
!endif

!define PRODUCT "Vaskview and Vaskmend"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vask"
!define CLASSES "Software\Classes"
; SHCNE_ASSOCCHANGED, SHCNF_IDLIST: Explorer rereads the file types.
!define NOTIFY_ASSOCIATIONS "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vask"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "MIT License"

!include "MUI2.nsh"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first one is the default; the installer follows the user's language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

; A container kind opens in Vaskview: the ProgID Vaskview.KIND with its
; command, and the extension pointing at it.
!macro RegisterKind KIND DESCRIPTION
  WriteRegStr HKCU "${CLASSES}\Vaskview.${KIND}" "" "${DESCRIPTION}"
  WriteRegStr HKCU "${CLASSES}\Vaskview.${KIND}\DefaultIcon" "" '"$INSTDIR\vaskview.exe",0'
  WriteRegStr HKCU "${CLASSES}\Vaskview.${KIND}\shell\open\command" "" '"$INSTDIR\vaskview.exe" --open "%1"'
  WriteRegStr HKCU "${CLASSES}\.${KIND}" "" "Vaskview.${KIND}"
  WriteRegStr HKCU "${CLASSES}\.${KIND}\OpenWithProgids" "Vaskview.${KIND}" ""
!macroend

; Takes back what RegisterKind wrote. The extension keeps whatever another
; program set in it since; its key goes only when nothing is left.
!macro UnregisterKind KIND
  DeleteRegKey HKCU "${CLASSES}\Vaskview.${KIND}"
  DeleteRegValue HKCU "${CLASSES}\.${KIND}\OpenWithProgids" "Vaskview.${KIND}"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.${KIND}\OpenWithProgids"
  ReadRegStr $0 HKCU "${CLASSES}\.${KIND}" ""
  StrCmp $0 "Vaskview.${KIND}" 0 +2
    DeleteRegValue HKCU "${CLASSES}\.${KIND}" ""
  DeleteRegKey /ifempty HKCU "${CLASSES}\.${KIND}"
!macroend

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${PROGRAMS}\vaskview.exe"
  File "${PROGRAMS}\vaskmend.exe"
  File "${PROGRAMS}\vaskview_sjis.exe"
  File "${PROGRAMS}\vaskmend_sjis.exe"
  File "${PROGRAMS}\vask.exe"
  File "${PROGRAMS}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Vaskview.lnk" "$INSTDIR\vaskview.exe"
  CreateShortcut "$SMPROGRAMS\Vaskmend.lnk" "$INSTDIR\vaskmend.exe"

  !insertmacro RegisterKind spr "Sprite container (.spr)"
  !insertmacro RegisterKind gra "Sprite container (.gra)"
  !insertmacro RegisterKind eft "Effect container (.eft)"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\vaskview.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  System::Call "${NOTIFY_ASSOCIATIONS}"
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Vaskview.lnk"
  Delete "$SMPROGRAMS\Vaskmend.lnk"

  !insertmacro UnregisterKind spr
  !insertmacro UnregisterKind gra
  !insertmacro UnregisterKind eft
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; Only the files the installer put there: anything the user saved next to
  ; the programs stays, and so does the folder then.
  Delete "$INSTDIR\vaskview.exe"
  Delete "$INSTDIR\vaskmend.exe"
  Delete "$INSTDIR\vaskview_sjis.exe"
  Delete "$INSTDIR\vaskmend_sjis.exe"
  Delete "$INSTDIR\vask.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  System::Call "${NOTIFY_ASSOCIATIONS}"
SectionEnd
