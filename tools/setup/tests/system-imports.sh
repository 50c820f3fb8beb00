#!/usr/bin/env bash
# system-imports.sh EXE... — fails when a Windows program imports a DLL that
# Windows does not ship (a C++ runtime, zlib1, a library's DLL). Wine has
# many of those built in, so running the program proves nothing.
set -euo pipefail
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
# Windows' own DLLs the program may import; add one only when it is part of
# every Windows 10 and 11.
system='advapi32 avrt bcrypt comctl32 comdlg32 crypt32 d2d1 d3d11 d3dcompiler_47 dbghelp dwmapi
dwrite dxgi gdi32 gdiplus hid imm32 iphlpapi kernel32 ksuser mfplat mfreadwrite mmdevapi msimg32
mswsock msvcrt ntdll ole32 oleaut32 powrprof propsys psapi secur32 setupapi shcore shell32 shlwapi user32
userenv uxtheme version windowscodecs winhttp wininet winmm ws2_32 wtsapi32'
status=0
for program in "$@"; do
  dlls=$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  [ -n "$dlls" ] || { echo "$program: no imports found (not a PE file?)"; status=1; continue; }
  for dll in $dlls; do
    case " $(echo $system) " in *" ${dll%.dll} "*) continue ;; esac
    case $dll in api-ms-win-*) continue ;; esac
    echo "$(basename "$program") imports $dll, which Windows does not ship"
    status=1
  done
done
[ "$status" -ne 0 ] || echo "only system DLLs imported by: $(for p in "$@"; do basename "$p"; done | tr '\n' ' ')"
exit "$status"
