; The Windows installer: a per-user install of Plenora.exe, no administrator
; rights. makensis is given these on its command line (packaging/windows/CMakeLists.txt):
;   VERSION, APP_ID, PUBLISHER, PROGRAM (path of Plenora.exe), OUTFILE, and
;   SIGN (a command that signs the file named by its last argument), optional.
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"

Name "Plenora"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Plenora"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Plenora"
VIAddVersionKey /LANG=0 "FileDescription" "Plenora setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}"

!ifdef SIGN
!finalize '${SIGN} "%1"'
!uninstfinalize '${SIGN} "%1"'
!endif

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Plenora"
    SetOutPath "$INSTDIR"
    ; An upgrade writes over the files of the installed version in place.
    File "/oname=Plenora.exe" "${PROGRAM}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateShortcut "$SMPROGRAMS\Plenora.lnk" "$INSTDIR\Plenora.exe"
    Push "$SMPROGRAMS\Plenora.lnk"
    Call SetShortcutAppId

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Plenora"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Plenora.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    SectionGetSize 0 $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Gives the shortcut on the stack the program's application identity, the one
; Plenora.exe sets for itself, so its windows group with the shortcut. NSIS
; has no command for it: IShellLinkW -> IPersistFile::Load, IPropertyStore::
; SetValue(PKEY_AppUserModel_ID) and Commit, IPersistFile::Save.
Function SetShortcutAppId
    Exch $0
    Push $1
    Push $2
    Push $3
    Push $4
    Push $5
    System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r1) i .r5'
    ${If} $5 = 0
        System::Call '$1->0(g "{0000010b-0000-0000-C000-000000000046}", *p .r2) i .r5'
        ${If} $5 = 0
            System::Call '$2->5(w r0, i 2) i .r5'
            System::Call '$1->0(g "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}", *p .r3) i .r5'
            ${If} $5 = 0
                ; PROPERTYKEY {fmtid, pid} and a PROPVARIANT of type VT_LPWSTR (31).
                System::Call '*(g "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", i 5) p .r4'
                System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, w "${APP_ID}", p 0) p .r5'
                System::Call '$3->6(p r4, p r5) i'
                System::Call '$3->7() i'
                System::Call '$2->6(p 0, i 1) i'
                System::Free $4
                System::Free $5
                System::Call '$3->2()'
            ${EndIf}
            System::Call '$2->2()'
        ${EndIf}
        System::Call '$1->2()'
    ${EndIf}
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Removes what the installer wrote and nothing else: the browser profile, the
; window-state file and downloads belong to the user.
Section "Uninstall"
    Delete "$SMPROGRAMS\Plenora.lnk"
    Delete "$INSTDIR\Plenora.exe"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
