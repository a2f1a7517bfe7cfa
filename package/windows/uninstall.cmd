@echo off
rem Unregisters the filter of this folder for 32- and 64-bit programs (see README.txt).
call "%~dp0livevp-register.cmd" unregister %*
exit /b %errorlevel%
