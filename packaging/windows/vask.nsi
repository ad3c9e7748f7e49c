; The Windows installer: the five programs for the user who runs it, with
; Start-menu entries for the two desktop programs, the three container kinds
; opening in Vaskview with frame 1 as Explorer's thumbnail (vask_thumbnail.dll),
; and an uninstaller that takes all of it away again.
;
; It installs per user (no administrator rights, no elevation prompt): the
; programs go to %LOCALAPPDATA%\Programs\Vask, the shortcuts to the user's
; Start menu and the file types and the uninstall entry under HKCU. Nothing
; outside the user's own profile is touched, so the uninstaller knows it is
; the only one that added what it removes.
;
;
; A second install goes where the first one went (the folder is remembered
; in the uninstall entry); one into another folder (/D=) first removes the
; previous copy with its own uninstaller, so there is only ever one copy and
; one uninstall entry. Whoever owned .spr, .gra and .eft before is written
; down and gets them back on uninstall.
;
; The code-page-932 builds speak Japanese through the system's ANSI code
; page: they get Start-menu entries only where that is 932.
;
;   makensis -INPUTCHARSET UTF8 /DVERSION=<CMake's version> /DPROGRAMS=<folder
;            of the programs and README.txt> /DOUTFILE=<installer.exe> vask.nsi
; scripts/package-windows runs it.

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
!define PUBLISHER "the Vaskview authors"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vask"
!define CLASSES "Software\Classes"
; Explorer's thumbnail handlers are found under this key of an extension.
!define THUMBNAIL_HANDLER "ShellEx\{e357fccd-a995-4576-b01f-234630154e96}"
; vask_thumbnail.dll's classes, one a kind (tools/thumbnail_handler/thumbnail_classes.h).
!define THUMBNAIL_spr "{6330A315-3D01-4922-B238-D074ACBE7FB5}"
!define THUMBNAIL_gra "{548FB661-3582-4A77-A6C7-5C897B20F41D}"
!define THUMBNAIL_eft "{20A73D0A-72C7-4843-8421-160C00390CD0}"
; SHCNE_ASSOCCHANGED, SHCNF_IDLIST: Explorer rereads the file types.
!define NOTIFY_ASSOCIATIONS "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vask"
; Where the previous install went, unless /D= says otherwise.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright © 2026 ${PUBLISHER} (MIT License)"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
; The folder page says what the code-page-932 builds are for.
!define MUI_DIRECTORYPAGE_TEXT_TOP "$(CodePageNote)"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first one is the default; the installer follows the user's language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString CodePageNote ${LANG_ENGLISH} "vaskview_sjis.exe and vaskmend_sjis.exe are built for Japanese \
  Windows (system code page 932); on any other system their texts show as garbled characters, so they \
  get Start-menu entries only where the code page is 932. vaskview.exe and vaskmend.exe work everywhere."
LangString CodePageNote ${LANG_JAPANESE} "vaskview_sjis.exe と vaskmend_sjis.exe は日本語版 Windows \
  (システムのコードページ 932) 用です。ほかのシステムでは文字化けするため、スタートメニューには \
  コードページが 932 のときだけ登録します。vaskview.exe と vaskmend.exe はどのシステムでも使えます。"

; A container kind opens in Vaskview: the ProgID Vaskview.KIND with its
; command, and the extension pointing at it.
!macro RegisterKind KIND DESCRIPTION
  ; The owner before us, once: installing over ourselves keeps the first one.
  ReadRegStr $0 HKCU "${CLASSES}\.${KIND}" ""
  ${If} $0 != "Vaskview.${KIND}"
    ${If} $0 == ""
      DeleteRegValue HKCU "${UNINSTALL_KEY}" "PreviousOwner.${KIND}"
    ${Else}
      WriteRegStr HKCU "${UNINSTALL_KEY}" "PreviousOwner.${KIND}" "$0"
    ${EndIf}
  ${EndIf}
  WriteRegStr HKCU "${CLASSES}\Vaskview.${KIND}" "" "${DESCRIPTION}"
  WriteRegStr HKCU "${CLASSES}\Vaskview.${KIND}\DefaultIcon" "" '"$INSTDIR\vaskview.exe",0'
  WriteRegStr HKCU "${CLASSES}\Vaskview.${KIND}\shell\open\command" "" '"$INSTDIR\vaskview.exe" --open "%1"'
  WriteRegStr HKCU "${CLASSES}\.${KIND}" "" "Vaskview.${KIND}"
  WriteRegStr HKCU "${CLASSES}\.${KIND}\OpenWithProgids" "Vaskview.${KIND}" ""

  ; Frame 1 as Explorer's thumbnail: the kind's class in vask_thumbnail.dll,
  ; and the handler before ours kept as the owner is.
  ReadRegStr $0 HKCU "${CLASSES}\.${KIND}\${THUMBNAIL_HANDLER}" ""
  ${If} $0 != "${THUMBNAIL_${KIND}}"
    ${If} $0 == ""
      DeleteRegValue HKCU "${UNINSTALL_KEY}" "PreviousThumbnails.${KIND}"
    ${Else}
      WriteRegStr HKCU "${UNINSTALL_KEY}" "PreviousThumbnails.${KIND}" "$0"
    ${EndIf}
  ${EndIf}
  WriteRegStr HKCU "${CLASSES}\CLSID\${THUMBNAIL_${KIND}}" "" "Vaskview thumbnails (.${KIND})"
  WriteRegStr HKCU "${CLASSES}\CLSID\${THUMBNAIL_${KIND}}\InprocServer32" "" "$INSTDIR\vask_thumbnail.dll"
  WriteRegStr HKCU "${CLASSES}\CLSID\${THUMBNAIL_${KIND}}\InprocServer32" "ThreadingModel" "Apartment"
  WriteRegStr HKCU "${CLASSES}\.${KIND}\${THUMBNAIL_HANDLER}" "" "${THUMBNAIL_${KIND}}"
!macroend

; Takes back what RegisterKind wrote and gives the extension back to its
; previous owner. The extension keeps whatever another program set in it
; since; its key goes only when nothing is left.
!macro UnregisterKind KIND
  DeleteRegKey HKCU "${CLASSES}\Vaskview.${KIND}"
  DeleteRegKey HKCU "${CLASSES}\CLSID\${THUMBNAIL_${KIND}}"
  DeleteRegKey /ifempty HKCU "${CLASSES}\CLSID"
  ReadRegStr $0 HKCU "${CLASSES}\.${KIND}\${THUMBNAIL_HANDLER}" ""
  ${If} $0 == "${THUMBNAIL_${KIND}}"
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "PreviousThumbnails.${KIND}"
    ${If} $1 == ""
      DeleteRegKey HKCU "${CLASSES}\.${KIND}\${THUMBNAIL_HANDLER}"
    ${Else}
      WriteRegStr HKCU "${CLASSES}\.${KIND}\${THUMBNAIL_HANDLER}" "" "$1"
    ${EndIf}
  ${EndIf}
  DeleteRegKey /ifempty HKCU "${CLASSES}\.${KIND}\ShellEx"
  DeleteRegValue HKCU "${CLASSES}\.${KIND}\OpenWithProgids" "Vaskview.${KIND}"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.${KIND}\OpenWithProgids"
  ReadRegStr $0 HKCU "${CLASSES}\.${KIND}" ""
  ${If} $0 == "Vaskview.${KIND}"
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "PreviousOwner.${KIND}"
    ${If} $1 == ""
      DeleteRegValue HKCU "${CLASSES}\.${KIND}" ""
    ${Else}
      WriteRegStr HKCU "${CLASSES}\.${KIND}" "" "$1"
    ${EndIf}
  ${EndIf}
  DeleteRegKey /ifempty HKCU "${CLASSES}\.${KIND}"
!macroend

; A copy installed in another folder than this one is removed first, by its
; own uninstaller run in place (_?=) and waited for; it takes its files,
; shortcuts, file types and entry with it and gives the file types back.
Function RemoveOtherCopy
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIf} $0 == $INSTDIR
    Return
  ${EndIf}
  ${If} ${FileExists} "$0\uninstall.exe"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    ; Run in place, the uninstaller cannot remove itself.
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}
FunctionEnd

Section "Install"
  SetShellVarContext current
  Call RemoveOtherCopy
  SetOutPath "$INSTDIR"
  File "${PROGRAMS}\vaskview.exe"
  File "${PROGRAMS}\vaskmend.exe"
  File "${PROGRAMS}\vaskview_sjis.exe"
  File "${PROGRAMS}\vaskmend_sjis.exe"
  File "${PROGRAMS}\vask.exe"
  File "${PROGRAMS}\vask_thumbnail.dll"
  File "${PROGRAMS}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Vaskview.lnk" "$INSTDIR\vaskview.exe"
  CreateShortcut "$SMPROGRAMS\Vaskmend.lnk" "$INSTDIR\vaskmend.exe"
  System::Call "kernel32::GetACP() i .r0"
  ${If} $0 == 932
    CreateShortcut "$SMPROGRAMS\Vaskview (code page 932).lnk" "$INSTDIR\vaskview_sjis.exe"
    CreateShortcut "$SMPROGRAMS\Vaskmend (code page 932).lnk" "$INSTDIR\vaskmend_sjis.exe"
  ${Else}
    Delete "$SMPROGRAMS\Vaskview (code page 932).lnk"
    Delete "$SMPROGRAMS\Vaskmend (code page 932).lnk"
  ${EndIf}

  !insertmacro RegisterKind spr "Sprite container (.spr)"
  !insertmacro RegisterKind gra "Sprite container (.gra)"
  !insertmacro RegisterKind eft "Effect container (.eft)"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  ; Kilobytes, as Settings > Apps shows them.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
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
  Delete "$SMPROGRAMS\Vaskview (code page 932).lnk"
  Delete "$SMPROGRAMS\Vaskmend (code page 932).lnk"

  ; The entry holds the previous owners: it goes last.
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
  ; Explorer may hold the handler until it lets go of it: then it goes at
  ; the next start.
  Delete /REBOOTOK "$INSTDIR\vask_thumbnail.dll"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  System::Call "${NOTIFY_ASSOCIATIONS}"
SectionEnd
