@echo off
rem Registers (register) or unregisters (unregister) both builds of the Ostrel Video Live
rem Processor @LVP_PACKAGE_VERSION@ from this folder, each with the regsvr32 of its own bitness: on a
rem 64-bit Windows the 64-bit tool is in System32 (Sysnative to a 32-bit prompt) and the 32-bit one
rem in SysWOW64; a 32-bit Windows takes only the 32-bit build. install.cmd and uninstall.cmd call
rem it; /nopause leaves out the closing pause.
setlocal
set "MODE=%~1"
set "PAUSE=1"
if /i "%~2"=="/nopause" set "PAUSE=0"
set "HERE=%~dp0"
set "FAILED=0"
if /i "%MODE%"=="register" (
  set "SWITCH="
  set "DONE=Registered"
  set "VERB=register"
) else (
  set "SWITCH=/u"
  set "DONE=Unregistered"
  set "VERB=unregister"
)

set "ARCH=%PROCESSOR_ARCHITECTURE%"
if defined PROCESSOR_ARCHITEW6432 set "ARCH=%PROCESSOR_ARCHITEW6432%"
set "REGSVR64="
set "REGSVR32=%SystemRoot%\System32\regsvr32.exe"
if /i "%ARCH%"=="x86" goto :bitness_known
set "REGSVR32=%SystemRoot%\SysWOW64\regsvr32.exe"
if /i not "%ARCH%"=="AMD64" goto :bitness_known
set "REGSVR64=%SystemRoot%\System32\regsvr32.exe"
if defined PROCESSOR_ARCHITEW6432 set "REGSVR64=%SystemRoot%\Sysnative\regsvr32.exe"
:bitness_known

echo Ostrel Video Live Processor @LVP_PACKAGE_VERSION@ (%ARCH% Windows)
if defined REGSVR64 (
  call :one "%REGSVR64%" "%HERE%x64\livevp.dll" 64
) else (
  echo The 64-bit filter is left alone: this Windows runs no x64 programs.
)
call :one "%REGSVR32%" "%HERE%x86\livevp.dll" 32
if "%FAILED%"=="0" (
  echo Done.
) else (
  echo Not everything was done: run it again from a command prompt started as administrator.
)
if "%PAUSE%"=="1" pause
exit /b %FAILED%

rem :one REGSVR32 MODULE BITS
:one
if exist "%~2" goto :present
echo Missing %~2: unpack the whole package and run it from there.
set "FAILED=1"
goto :eof
:present
"%~1" /s %SWITCH% "%~2"
if errorlevel 1 goto :failed
echo %DONE% the %3-bit filter %~2 with %~1
goto :eof
:failed
echo Could not %VERB% the %3-bit filter %~2 with %~1 (exit code %errorlevel%)
set "FAILED=1"
goto :eof
