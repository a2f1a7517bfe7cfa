@echo off
rem Registers the filter from this folder for 32- and 64-bit programs (see README.txt).
call "%~dp0livevp-register.cmd" register %*
exit /b %errorlevel%
